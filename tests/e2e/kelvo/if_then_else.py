"""kelvo -D NAME and the group and line formats: the merged text.

The property checks run unifdef (a real client of -D output) and the
one-sided "%L" line formats over generated pairs, each with one
deliberately corrupted run to show that the check can fail.
"""
import locale
import random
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
