"""kelvo's normal listing: commands and ranges, missing final newlines,
hunks that -B and -I hide or keep, the -T, --suppress-blank-empty and -t
variants, and a round trip through patch over generated pairs."""
import random
import subprocess

from harness import Case, Check

NL = b"\\ No newline at end of file\n"
L1000 = b"".join(b"L%d\n" % i for i in range(1, 1001))


def pair(name, old, new, stdout, status=1, opts=()):
    return Case(name, ["kelvo", *opts, "a", "b"], stdout=stdout, status=status,
                files={"a": old, "b": new})


CASES = [
    pair("add_after_5", b"1\n2\n3\n4\n5\n", b"1\n2\n3\n4\n5\nx\ny\n", b"5a6,7\n> x\n> y\n"),
    pair("delete_3_4", b"1\n2\n3\n4\n5\n", b"1\n2\n5\n", b"3,4d2\n< 3\n< 4\n"),
    pair("change_one", b"1\n2\n3\n", b"1\nb\n3\n", b"2c2\n< 2\n---\n> b\n"),
    pair("change_several", b"1\n2\n3\n4\n", b"1\nx\ny\nz\n4\n",
         b"2,3c2,4\n< 2\n< 3\n---\n> x\n> y\n> z\n"),
    pair("add_at_top", b"1\n", b"a\nb\n1\n", b"0a1,2\n> a\n> b\n"),
    pair("delete_at_top", b"a\n1\n", b"1\n", b"1d0\n< a\n"),
    pair("identical", b"1\n2\n", b"1\n2\n", b"", status=0),
    pair("both_empty", b"", b"", b"", status=0),
    pair("from_empty", b"", b"x\n", b"0a1\n> x\n"),
    pair("to_empty", b"x\ny\n", b"", b"1,2d0\n< x\n< y\n"),
    pair("two_hunks_one_line_apart", b"1\n2\n3\n", b"a\n2\nc\n",
         b"1c1\n< 1\n---\n> a\n3c3\n< 3\n---\n> c\n"),
    pair("new_lacks_newline", b"1\n2\n", b"1\n2", b"2c2\n< 2\n---\n> 2\n" + NL),
    pair("old_lacks_newline", b"1\n2", b"1\n2\n", b"2c2\n< 2\n" + NL + b"---\n> 2\n"),
    pair("both_lack_newline", b"a", b"b", b"1c1\n< a\n" + NL + b"---\n> b\n" + NL),
    pair("same_incomplete_last_line", b"x\nz", b"y\nz", b"1c1\n< x\n---\n> y\n"),
    pair("incomplete_line_added", b"1\n", b"1\n2", b"1a2\n> 2\n" + NL),
    pair("incomplete_line_deleted", b"1\n2", b"1\n", b"2d1\n< 2\n" + NL),
    pair("crlf_kept", b"a\r\nb\r\n", b"a\r\nc\r\n", b"2c2\n< b\r\n---\n> c\r\n"),
    pair("lone_dot", b"a\n", b"a\n.\n", b"1a2\n> .\n"),
    pair("line_numbers_after_long_prefix", L1000, L1000.replace(b"L500\n", b"X\n"),
         b"500c500\n< L500\n---\n> X\n"),
    # -B and -I: hunks that vanish and hunks that stay whole.
    pair("blank_added_ignored", b"1\n2\n", b"1\n\n\n2\n", b"", status=0, opts=["-B"]),
    pair("blank_and_text_added", b"1\n2\n", b"1\n\nt\n2\n", b"1a2,3\n> \n> t\n", opts=["-B"]),
    pair("blank_hunk_dropped_other_kept", b"1\n2\n3\n", b"1\n\n2\nx\n",
         b"3c4\n< 3\n---\n> x\n", opts=["-B"]),
    pair("spaces_not_blank_without_Z", b"1\n", b"1\n \t\n", b"1a2\n>  \t\n", opts=["-B"]),
    pair("spaces_blank_with_Z", b"1\n", b"1\n \t\n", b"", status=0, opts=["-B", "-Z"]),
    pair("matching_line_ignored", b"a\nfoo 1\nb\n", b"a\nfoo 2\nb\n", b"", status=0,
         opts=["-I", "foo"]),
    pair("match_anywhere_in_line", b"a\n", b"a\nx foo y\n", b"", status=0, opts=["-Ifoo"]),
    pair("matching_and_other_line_shown", b"a\n", b"a\n#x\ny\n", b"1a2,3\n> #x\n> y\n",
         opts=["-I", "^#"]),
    # Variants of the line prefix.
    pair("initial_tab", b"a\n", b"b\n", b"1c1\n<\ta\n---\n>\tb\n", opts=["-T"]),
    pair("suppress_blank_empty", b"a\n\nb\n", b"a\nb\nc\n",
         b"2d1\n<\n3a3\n> c\n", opts=["--suppress-blank-empty"]),
    pair("empty_line_default", b"a\n\nb\n", b"a\nb\n", b"2d1\n< \n"),
    pair("expand_tabs", b"a\tb\n", b"a\tc\n", b"1c1\n< a       b\n---\n> a       c\n",
         opts=["-t"]),
    pair("tabs_unexpanded", b"a\tb\n", b"a\tc\n", b"1c1\n< a\tb\n---\n> a\tc\n"),
    pair("expand_tabsize_4", b"ab\tc\n", b"x\n", b"1c1\n< ab  c\n---\n> x\n",
         opts=["-t", "--tabsize=4"]),
    pair("expand_carriage_return", b"a\rb\n", b"c\n", b"1c1\n< a\r< b\n---\n> c\n",
         opts=["--expand-tabs"]),
    pair("expand_and_initial_tab", b"\tx\n", b"y\n", b"1c1\n<\t        x\n---\n>\ty\n",
         opts=["-t", "-T"]),
    Case("standard_input", ["kelvo", "-", "b"], stdin=b"a\n", files={"b": b"b\n"},
         stdout=b"1c1\n< a\n---\n> b\n", status=1),
]


# ---------------------------------------------------------------- round trip

WORDS = [b"a", b"b", b"c", b"", b".", b"\tx", b"x y", b"a\r", b"}", b"."]


def gen_file(rng):
    n = rng.choice([0, 1, 2, 5, 12, 30])
    lines = [rng.choice(WORDS) for _ in range(n)]
    return lines


def mutate(rng, lines):
    lines = list(lines)
    for _ in range(rng.randint(0, 4)):
        op = rng.randrange(5)
        pos = rng.randint(0, len(lines))
        if op == 0 and lines:
            del lines[pos:pos + rng.randint(1, 3)]
        elif op == 1:
            lines[pos:pos] = [rng.choice(WORDS) for _ in range(rng.randint(1, 3))]
        elif op == 2 and len(lines) > 3:
            # move a block elsewhere
            start = rng.randrange(len(lines) - 2)
            block = lines[start:start + 2]
            del lines[start:start + 2]
            dest = rng.randint(0, len(lines))
            lines[dest:dest] = block
        elif op == 3 and lines:
            # repeat a block
            start = rng.randrange(len(lines))
            lines[start:start] = lines[start:start + 3]
        elif op == 4 and lines:
            lines[rng.randrange(len(lines))] = rng.choice(WORDS)
    return lines


def join(rng, lines):
    crlf = rng.random() < 0.15
    text = b"".join(line + (b"\r\n" if crlf else b"\n") for line in lines)
    if text and rng.random() < 0.25:
        text = text[:-1]  # missing final newline (a CRLF pair keeps its CR)
    return text


def patch_gives(ctx, old, listing, new):
    """Whether patch turns old into new with the listing."""
    ctx.write("p_old", old)
    ctx.write("p_listing", listing)
    proc = subprocess.run(["patch", "-s", "-f", "--normal", "-o", ctx.path("p_out"),
                           ctx.path("p_old"), ctx.path("p_listing")],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=ctx.workdir)
    return proc.returncode == 0 and ctx.read("p_out") == new


def round_trip(ctx):
    rng = random.Random(20261220)
    corrupted_checked = False
    for i in range(300):
        old_lines = gen_file(rng)
        new_lines = mutate(rng, old_lines) if rng.random() < 0.9 else list(old_lines)
        old, new = join(rng, old_lines), join(rng, new_lines)
        ctx.write("a", old)
        ctx.write("b", new)
        status, out, err = ctx.run(["kelvo", "a", "b"])
        where = "pair %d: %r -> %r\nlisting:\n%r\nstderr %r" % (i, old, new, out, err)
        assert err == b"", where
        assert status == (0 if old == new else 1), where
        assert (out == b"") == (old == new), where
        if old != new:
            assert patch_gives(ctx, old, out, new), where
            if not corrupted_checked and b"\n> " in out:
                # The check must be able to fail: alter one added line.
                bad = out.replace(b"\n> ", b"\n> #", 1)
                assert not patch_gives(ctx, old, bad, new), "corrupted listing passed"
                corrupted_checked = True
    assert corrupted_checked


CASES.append(Check("patch_round_trip", round_trip))
