"""kelvo's group and line formats against a reference interpreter.

Random group and line formats built from every directive of the language
(%< %> %= %% %l %L, group letters of both cases, printf flags, widths and
precisions with d o x X, character literals with octal escapes, nested
conditionals with numbers and letters, and malformed pieces of all of
these) are run on generated pairs, with and without -B (whose ignorable
blank lines join the common groups), in the C locale and en_US.UTF-8 (where
the single-quote flag groups thousands).  The reference below interprets
the formats as the rules read, writing numbers through the platform's own
printf (ctypes), and cuts the pair into groups by the change list of the
program's normal listing.
"""
import ctypes
import ctypes.util
import locale
import random
import re

from harness import Check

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


def random_pair(rng):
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
            old, new = random_pair(rng)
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


CASES = [
    Check("formats_match_reference_c_locale", check_c_locale),
    Check("formats_match_reference_thousands_locale", check_thousands_locale),
]
