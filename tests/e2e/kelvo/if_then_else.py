"""kelvo -D NAME and the group and line formats: the merged text.

The property checks run unifdef (a real client of -D output) and the
one-sided "%L" line formats over generated pairs, each with one
deliberately corrupted run to show that the check can fail.

The reference interpreter: random group and line formats built from every
directive of the language (%< %> %= %% %l %L, group letters of both cases,
printf flags, widths and precisions with d o x X, character literals with
octal escapes, nested conditionals with numbers and letters, and malformed
pieces of all of these) are run on generated pairs, with and without -B
(whose ignorable blank lines join the common groups), in the C locale and
en_US.UTF-8 (where the single-quote flag groups thousands).  The reference
interprets the formats as the rules read, writing numbers through the
platform's own printf (ctypes), and cuts the pair into groups by the
change list of the program's normal listing.
"""

import ctypes
import ctypes.util
import locale
import random
import re
import subprocess

from harness import Case, Check

ABC = {"old": "a\nb\nc\n", "new": "a\nx\nc\n"}
# Deletes a, keeps b c, adds X Y Z.
GROUPS = {"old": "a\nb\nc\n", "new": "b\nc\nX\nY\nZ\n"}
UNIFIED_LIKE = ["--old-line-format=-%l\n", "--new-line-format=+%l\n",
                "--unchanged-line-format= %l\n"]

CASES = [
    Case("ifdef_foo", ["kelvo", "-D", "FOO", "old", "new"], files=ABC, status=1,
         stdout="a\n#ifndef FOO\nb\n#else /* FOO */\nx\n#endif /* FOO */\nc\n"),
    Case("ifdef_one_sided_groups", ["kelvo", "--ifdef=FOO", "old", "new"], files=GROUPS,
         status=1,
         stdout="#ifndef FOO\na\n#endif /* ! FOO */\nb\nc\n#ifdef FOO\nX\nY\nZ\n"
                "#endif /* FOO */\n"),
    Case("ifdef_identical", ["kelvo", "-D", "FOO", "a", "b"],
         files={"a": "p\nq\n", "b": "p\nq\n"}, status=0, stdout="p\nq\n"),
    Case("ifdef_empty", ["kelvo", "-D", "FOO", "a", "b"], files={"a": "", "b": ""}, status=0),
    Case("unchanged_group_empty_identical", ["kelvo", "--unchanged-group-format=", "a", "b"],
         files={"a": "p\nq\n", "b": "p\nq\n"}, status=0, stdout=""),
    Case("unchanged_lines_empty", ["kelvo", "--unchanged-line-format=", "old", "new"], files=ABC,
         status=1, stdout="b\nx\n"),
    Case("unchanged_lines_empty_identical", ["kelvo", "--unchanged-line-format=", "a", "b"],
         files={"a": "p\n", "b": "p\n"}, status=0, stdout=""),
    Case("unified_like_line_formats", ["kelvo"] + UNIFIED_LIKE + ["old", "new"], files=ABC,
         status=1, stdout=" a\n-b\n+x\n c\n"),
    # Backslash and n in a format are two ordinary characters.
    Case("backslash_n_is_text", ["kelvo", "--line-format=%l\\n", "old", "new"], files=ABC,
         status=1, stdout="a\\nb\\nx\\nc\\n"),
    # Line numbers of a line in its own file; %dN is not a line directive.
    Case("line_numbers", ["kelvo", "--old-line-format=%dn<%l\n", "--new-line-format=%dn>%l\n",
                          "--unchanged-line-format=%dn=%dN\n", "old", "new"], files=GROUPS,
         status=1, stdout="1<a\n2=%dN\n3=%dN\n3>X\n4>Y\n5>Z\n"),
    Case("printf_widths", ["kelvo", "--line-format=[%3dn|%-3dn|%03dn|%.2xn|%4.3on|%Xn|%'dn]\n",
                           "a", "b"], files={"a": "".join("l\n" for _ in range(12)), "b": "l\n" * 12},
         status=0,
         stdout="".join("[%3d|%-3d|%03d|%.2x|%4.3o|%X|%d]\n" % ((n,) * 7) for n in range(1, 13))),
    Case("group_conditional", ["kelvo", "--old-group-format=%(N=0?none:%dN added)\n",
                               "--new-group-format=%(N=0?none:%dN added)\n", "old", "new"],
         files=GROUPS, status=1, stdout="none\nb\nc\n3 added\n"),
    Case("group_letters", ["kelvo", "--changed-group-format=%de %df %dl %dm %dn|%dE %dF %dL %dM %dN\n",
                           "--unchanged-group-format=", "old", "new"],
         files={"old": "a\nb\nc\nd\n", "new": "a\nx\ny\nz\nd\n"}, status=1,
         stdout="1 2 3 4 2|1 2 4 5 3\n"),
    Case("group_letters_hex", ["kelvo", "--changed-group-format=%-4xf|%4XF|%.3dn\n",
                               "--unchanged-group-format=", "old", "new"],
         files={"old": "l\n" * 30 + "a\n", "new": "l\n" * 30 + "b\n"}, status=1,
         stdout="1f  |  1F|001\n"),
    Case("char_literals", ["kelvo", "--changed-group-format=%c'\\101'%c'\\0'%c'x'%c':'\n",
                           "--unchanged-group-format=", "old", "new"], files=ABC, status=1,
         stdout="A\0x:\n"),
    Case("malformed_directives", ["kelvo",
                                  "--changed-group-format=%c'\\1234'|%c''|%q|%dZ|%(X=1?a:b)|%",
                                  "--unchanged-group-format=", "old", "new"], files=ABC,
         status=1, stdout="%c'\\1234'|%c''|%q|%dZ|%(X=1?a:b)|%"),
    Case("nested_conditional", ["kelvo",
                                "--changed-group-format=%(n=1?%(N=1?one:%c')'):x)%(0=1?y:z)\n",
                                "--unchanged-group-format=", "old", "new"], files=ABC, status=1,
         stdout="onez\n"),
    # Last lines without a newline: completed by "%l\n", kept by "%L".
    Case("incomplete_last_line", ["kelvo", "-D", "N", "old", "new"],
         files={"old": "a\nb", "new": "a\nc"}, status=1,
         stdout="a\n#ifndef N\nb\n#else /* N */\nc\n#endif /* N */\n"),
    Case("incomplete_last_line_expanded", ["kelvo", "-t", "-D", "N", "old", "new"],
         files={"old": "a\tz\nb", "new": "a\tz\nc"}, status=1,
         stdout="a       z\n#ifndef N\nb\n#else /* N */\nc\n#endif /* N */\n"),
    Case("incomplete_last_line_verbatim", ["kelvo", "--line-format=%L", "old", "new"],
         files={"old": "a\nb", "new": "a\nc"}, status=1, stdout="a\nbc"),
    Case("expand_tabs_line_format", ["kelvo", "-t", "--line-format=>%l<\n", "a", "b"],
         files={"a": "x\ty\n", "b": "x\ty\n"}, status=0, stdout=">x       y<\n"),
    # An ignorable insertion is part of the common group; "%=" writes the
    # old side only.
    Case("ignored_blank_lines_vanish", ["kelvo", "-B", "-D", "N", "old", "new"],
         files={"old": "a\nb\n", "new": "a\n\n\nb\n"}, status=0, stdout="a\nb\n"),
]


def check_thousands_separator(ctx):
    """The single-quote flag groups digits as the locale says."""
    try:
        locale.setlocale(locale.LC_NUMERIC, "en_US.UTF-8")
    except locale.Error:
        return  # locale not installed here
    finally:
        locale.setlocale(locale.LC_NUMERIC, "C")
    ctx.write("a", "l\n" * 1233 + "a\n")
    ctx.write("b", "l\n" * 1233 + "b\n")
    status, out, err = ctx.run(["kelvo", "--changed-group-format=%'dF|%'8dl\n",
                                "--unchanged-group-format=", "a", "b"],
                               env={"LC_ALL": "en_US.UTF-8"})
    assert (status, out, err) == (1, b"1,234|   1,234\n", b""), (status, out, err)


def random_pair(rng):
    """Two files of short lines without '#', sharing most of their lines."""
    words = ["alpha", "beta", "gamma", "", "delta", "x y", "eps\tilon"]
    base = [rng.choice(words) for _ in range(rng.randint(0, 25))]
    new = list(base)
    for _ in range(rng.randint(0, 6)):
        op = rng.randint(0, 2)
        pos = rng.randint(0, len(new))
        if op == 0 and pos < len(new):
            del new[pos]
        elif op == 1:
            new.insert(pos, rng.choice(words) + str(rng.randint(0, 3)))
        elif pos < len(new):
            new[pos] = rng.choice(words)
    return base, new


def text(lines, final_newline=True):
    if not lines:
        return ""
    return "\n".join(lines) + ("\n" if final_newline else "")


def unifdef(ctx, option, name):
    proc = subprocess.run(["unifdef", option, ctx.path(name)], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    assert proc.returncode in (0, 1), (proc.returncode, proc.stderr)
    return proc.stdout


def ifdef_round_trips(ctx, old, new, corrupt=False):
    status, out, err = ctx.run(["kelvo", "-D", "NAME", "old", "new"])
    assert status in (0, 1) and err == b"", (status, err)
    if corrupt:
        # Turn the sense of the first conditional around.
        if b"#ifndef NAME\n" in out:
            out = out.replace(b"#ifndef NAME\n", b"#ifdef NAME\n", 1)
        else:
            out = out.replace(b"#ifdef NAME\n", b"#ifndef NAME\n", 1)
    ctx.write("merged", out)
    return unifdef(ctx, "-DNAME", "merged") == new and unifdef(ctx, "-UNAME", "merged") == old


def one_sided_round_trips(ctx, old, new, corrupt=False):
    status, old_out, _ = ctx.run(["kelvo", "--old-line-format=%L", "--new-line-format=",
                                  "--unchanged-line-format=%L", "old", "new"])
    status2, new_out, _ = ctx.run(["kelvo", "--old-line-format=", "--new-line-format=%L",
                                   "--unchanged-line-format=%L", "old", "new"])
    if corrupt:
        new_out = new_out[:-1] if new_out else b"z"
    return status in (0, 1) and status2 == status and old_out == old and new_out == new


def generated_pairs(seed, count, final_newlines):
    rng = random.Random(seed)
    for _ in range(count):
        base, new = random_pair(rng)
        newline0 = final_newlines or rng.random() < 0.7
        newline1 = final_newlines or rng.random() < 0.7
        yield text(base, newline0).encode(), text(new, newline1).encode()


def check_unifdef(ctx):
    corrupted_seen = False
    for i, (old, new) in enumerate(generated_pairs(1717, 120, True)):
        ctx.write("old", old)
        ctx.write("new", new)
        assert ifdef_round_trips(ctx, old, new), (old, new)
        if i == 7 and old != new:
            # The same check on a damaged listing must fail.
            assert not ifdef_round_trips(ctx, old, new, corrupt=True), (old, new)
            corrupted_seen = True
    assert corrupted_seen


def check_one_sided_line_formats(ctx):
    for i, (old, new) in enumerate(generated_pairs(2929, 120, False)):
        ctx.write("old", old)
        ctx.write("new", new)
        assert one_sided_round_trips(ctx, old, new), (old, new)
        if i == 3:
            assert not one_sided_round_trips(ctx, old, new, corrupt=True), (old, new)


CASES += [
    Check("thousands_separator", check_thousands_separator),
    Check("unifdef_round_trip", check_unifdef),
    Check("one_sided_line_formats_round_trip", check_one_sided_line_formats),
]


LIBC = ctypes.CDLL(ctypes.util.find_library("c"))
PERCENT = ord("%")
DIGITS = b"0123456789"


def c_printf(spec, value):
    buf = ctypes.create_string_buffer(256)
    n = LIBC.snprintf(buf, len(buf), spec, ctypes.c_long(value))
    assert 0 <= n < len(buf), spec
    return buf.raw[:n]


class Formats:
    """groups: the four group formats; lines: the three line formats;
    a group is (lines of its file, begin, end) with 0-based indexes."""

    def __init__(self, groups, lines, expand, tabsize, damage=False):
        self.groups, self.lines = groups, lines
        self.expand, self.tabsize, self.damage = expand, tabsize, damage

    def expanded(self, text):
        if not self.expand:
            return text
        out, col = bytearray(), 0
        for c in text:
            if c == 9:
                n = self.tabsize - col % self.tabsize
                out += b" " * n
                col += n
            elif c == 13:
                out.append(c)
                col = 0
            elif c == 8:
                if col:
                    out.append(c)
                    col -= 1
            else:
                out.append(c)
                col += 32 <= c < 127
        return bytes(out)

    @staticmethod
    def letter(groups, c):
        _, begin, end = groups[1] if 65 <= c <= 90 else groups[0]
        return {"e": begin, "f": begin + 1, "l": end, "m": end + 1,
                "n": end - begin}.get(chr(c).lower(), -1)

    def literal(self, f, i):
        """After the opening quote: (position after it, value) or None."""
        if i >= len(f) or f[i] == 39:
            return None
        if f[i] == 92:
            j = i + 1
            while j < len(f) and f[j] != 39:
                if f[j] not in b"01234567" or j - i > 3:
                    return None
                j += 1
            if j >= len(f) or j == i + 1:
                return None
            value = int(f[i + 1:j], 8) % (128 if self.damage else 256)
            return j + 1, value
        return (i + 2, f[i]) if f[i + 1:i + 2] == b"'" else None

    def printf_spec(self, f, i, out, number, groups):
        j = i + 1
        if f[j:j + 1] in (b"-", b"'", b"0"):
            while f[j:j + 1] in (b"-", b"'", b"0"):
                j += 1
        while f[j:j + 1] and f[j] in DIGITS:
            j += 1
        if f[j:j + 1] == b".":
            j += 1
            while f[j:j + 1] and f[j] in DIGITS:
                j += 1
        conversion = f[j:j + 1]
        if conversion == b"c":
            found = self.literal(f, j + 2) if f[j + 1:j + 2] == b"'" else None
            if found and out is not None:
                out.append(bytes([found[1]]))
            return found and found[0]
        if conversion and conversion in b"doxX" and j + 1 < len(f):
            if number is not None:
                value = number if f[j + 1] == ord("n") else -1
            else:
                value = self.letter(groups, f[j + 1])
            if value < 0:
                return None
            if out is not None:
                out.append(c_printf(f[i:j] + b"l" + conversion, value))
            return j + 2
        return None

    def line_format(self, out, f, group):
        if out is None:
            return
        lines, begin, end = group
        for n in range(begin, end):
            line, i = lines[n], 0
            while i < len(f):
                nxt = f[i + 1:i + 2]
                if f[i] != PERCENT:
                    out.append(f[i:i + 1])
                    i += 1
                elif nxt == b"%":
                    out.append(b"%")
                    i += 2
                elif nxt in (b"l", b"L"):
                    out.append(self.expanded(line[:-1] if nxt == b"l" and line.endswith(b"\n")
                                             else line))
                    i += 2
                else:
                    after = self.printf_spec(f, i, out, n + 1, None)
                    if after is None:
                        out.append(b"%")
                    i = after or i + 1

    def operand(self, f, i, groups):
        if f[i:i + 1] and f[i] in DIGITS:
            j = i
            while f[j:j + 1] and f[j] in DIGITS:
                j += 1
            value = int(f[i:j])
            return None if value >= 1 << 63 else (j, value)
        value = self.letter(groups, f[i]) if i < len(f) else -1
        return None if value < 0 else (i + 1, value)

    def conditional(self, out, f, i, groups):
        a = self.operand(f, i, groups)
        if not a or f[a[0]:a[0] + 1] != b"=":
            return None
        b = self.operand(f, a[0] + 1, groups)
        if not b or f[b[0]:b[0] + 1] != b"?":
            return None
        taken = a[1] == b[1]
        i = self.group_format(out if taken else None, f, b[0] + 1, b":", groups)
        if i < len(f):
            i = self.group_format(None if taken else out, f, i + 1, b")", groups)
            if i < len(f):
                i += 1
        return i

    def group_format(self, out, f, i, stop, groups):
        while i < len(f) and f[i:i + 1] != stop:
            if f[i] != PERCENT:
                if out is not None:
                    out.append(f[i:i + 1])
                i += 1
                continue
            nxt = f[i + 1:i + 2]
            after = i + 2
            if nxt == b"%":
                if out is not None:
                    out.append(b"%")
            elif nxt == b"(":
                after = self.conditional(out, f, i + 2, groups)
            elif nxt in (b"<", b"=", b">"):
                index = {b"<": 1, b"=": 0, b">": 2}[nxt]
                self.line_format(out, self.lines[index], groups[index == 2])
            else:
                after = self.printf_spec(f, i, out, None, groups)
            if after is None:
                if out is not None:
                    out.append(b"%")
                after = i + 1
            i = after
        return i


HUNK = re.compile(rb"(\d+)(?:,(\d+))?([acd])(\d+)(?:,(\d+))?")


def listing(formats, old, new, normal):
    out, n0, n1 = [], 0, 0
    for line in normal.split(b"\n"):
        m = HUNK.fullmatch(line)
        if not m:
            continue
        a1, cmd, b1 = int(m.group(1)), m.group(3), int(m.group(4))
        a2, b2 = int(m.group(2) or a1), int(m.group(5) or b1)
        f0, e0 = (a1, a1) if cmd == b"a" else (a1 - 1, a2)
        f1, e1 = (b1, b1) if cmd == b"d" else (b1 - 1, b2)
        kind = {b"d": 1, b"a": 2, b"c": 3}[cmd]
        if n0 < f0 or n1 < f1:
            formats.group_format(out, formats.groups[0], 0, None, [(old, n0, f0), (new, n1, f1)])
        formats.group_format(out, formats.groups[kind], 0, None, [(old, f0, e0), (new, f1, e1)])
        n0, n1 = e0, e1
    if n0 < len(old) or n1 < len(new):
        formats.group_format(out, formats.groups[0], 0, None,
                             [(old, n0, len(old)), (new, n1, len(new))])
    return b"".join(out)


PIECES = [b"x", b"text ", b":", b")", b"(", b"?", b"=", b"'", b"\\", b"%", b"%%", b"%<", b"%>",
          b"%=", b"%l", b"%L", b"\n", b"%c'", b"%c'a'", b"%c':'", b"%c')'", b"%c'\\101'",
          b"%c'\\0'", b"%c'\\12'", b"%c'\\1234'", b"%c''", b"%c'\\'", b"%c'\\8'", b"%c'\\377'",
          b"%c'\\777'", b"%cx", b"%q", b"%5", b"%-", b"%.", b"%0"]
OPERANDS = [b"0", b"1", b"2", b"10", b"007", b"n", b"N", b"e", b"F", b"m", b"L", b"z", b"",
            b"99999999999999999999", b"9223372036854775807"]


def random_spec(rng, group):
    f = b"%"
    if rng.random() < 0.4:
        f += b"".join(rng.choice([b"-", b"'", b"0"]) for _ in range(rng.randint(1, 3)))
    if rng.random() < 0.4:
        f += str(rng.randint(0, 12)).encode()
    if rng.random() < 0.3:
        f += b"." + (str(rng.randint(0, 6)).encode() if rng.random() < 0.7 else b"")
    if rng.random() < 0.1:
        f += b"-"
    f += rng.choice([b"d", b"o", b"x", b"X", b"d", b"i"])
    return f + bytes([rng.choice(b"efLmnNEFlMz" if group else b"nnnnNf%")])


def random_format(rng, group, depth=0, most=8):
    out = b""
    for _ in range(rng.randint(0, most)):
        r = rng.random()
        if r < 0.25:
            out += random_spec(rng, group)
        elif r < 0.35 and group and depth < 3:
            out += b"%(" + rng.choice(OPERANDS) + rng.choice([b"=", b"=", b"!"])
            out += rng.choice(OPERANDS) + rng.choice([b"?", b"?", b":"])
            out += random_format(rng, True, depth + 1, 3)
            out += (b":" + random_format(rng, True, depth + 1, 3)) * (rng.random() < 0.9)
            out += b")" * (rng.random() < 0.9)
        else:
            out += rng.choice(PIECES)
    return out


WORDS = [b"alpha", b"beta", b"gamma", b"", b"delta", b"x\ty", b"a\tb\tc", b"tab\t", b"\r\tz",
         b"q\bw"]


def format_pair(rng):
    base = [rng.choice(WORDS) for _ in range(rng.randint(0, 12))]
    if rng.random() < 0.15:
        base = [b"p"] * 1200 + base  # numbers with a thousands separator
    new = list(base)
    for _ in range(rng.randint(0, 4)):
        pos, op = rng.randint(0, len(new)), rng.randint(0, 2)
        if op == 0 and pos < len(new):
            del new[pos]
        elif op == 1:
            new.insert(pos, rng.choice(WORDS) + b"1")
        elif pos < len(new):
            new[pos] = rng.choice(WORDS) + b"2"
    old_lines = [w + b"\n" for w in base]
    new_lines = [w + b"\n" for w in new]
    for lines in (old_lines, new_lines):
        if lines and rng.random() < 0.3:
            lines[-1] = lines[-1][:-1] or b"!"
    return old_lines, new_lines


GROUP_OPTIONS = [b"--unchanged-group-format=", b"--old-group-format=", b"--new-group-format=",
                 b"--changed-group-format="]
LINE_OPTIONS = [b"--unchanged-line-format=", b"--old-line-format=", b"--new-line-format="]


def check_formats(ctx, locale_name, seed, count, damage=False):
    rng = random.Random(seed)
    mismatches = 0
    locale.setlocale(locale.LC_ALL, locale_name)
    try:
        for _ in range(count):
            old, new = format_pair(rng)
            ctx.write("old", b"".join(old))
            ctx.write("new", b"".join(new))
            groups = [rng.choice([b"%=", b"%<", b"%>", b"%<%>", b""]) if rng.random() < 0.2
                      else random_format(rng, True) for _ in range(4)]
            lines = [rng.choice([b"%l\n", b"%L", b""]) if rng.random() < 0.25
                     else random_format(rng, False) for _ in range(3)]
            expand, tabsize = rng.random() < 0.3, rng.choice([8, 8, 3, 1])
            args = [o + g for o, g in zip(GROUP_OPTIONS, groups)]
            args += [o + f for o, f in zip(LINE_OPTIONS, lines)]
            common = ["-a"] + ["-B"] * (rng.random() < 0.25)
            args += [b"-t"] * expand + [b"--tabsize=%d" % tabsize] + common + ["old", "new"]
            status, out, err = ctx.run(["kelvo"] + args, env={"LC_ALL": locale_name})
            normal_status, normal, _ = ctx.run(["kelvo"] + common + ["old", "new"],
                                               env={"LC_ALL": locale_name})
            want = listing(Formats(groups, lines, expand, tabsize, damage), old, new, normal)
            if damage:
                mismatches += out != want
                continue
            assert (status, err) == (normal_status, b""), (args, status, err)
            assert out == want, (args, old, new, out, want)
    finally:
        locale.setlocale(locale.LC_ALL, "C")
    return mismatches


def check_c_locale(ctx):
    check_formats(ctx, "C", 7331, 300)
    # The comparison can fail: a reference that takes octal escapes
    # modulo 128 disagrees on some of the same runs.
    assert check_formats(ctx, "C", 7331, 100, damage=True) > 0


def check_thousands_locale(ctx):
    try:
        locale.setlocale(locale.LC_ALL, "en_US.UTF-8")
    except locale.Error:
        return  # not installed here
    finally:
        locale.setlocale(locale.LC_ALL, "C")
    check_formats(ctx, "en_US.UTF-8", 8442, 200)


CASES += [
    Check("formats_match_reference_c_locale", check_c_locale),
    Check("formats_match_reference_thousands_locale", check_thousands_locale),
]
