"""kelvo3 over generated edits of a common file (fixed seeds).

OLDFILE has unique lines in blocks of six; an edit (change, deletion or
insertion) stays inside lines 2 to 4 of its block, so edits of different
blocks never touch.  Each block is left alone, edited in MYFILE only, in
YOURFILE only, edited the same way in both, or edited differently in both
(a conflict).  For every mode option the test builds the text it expects
(which regions are carried in, which are bracketed and how) and checks
the merged file of -m with that option, and the ed script of the option
applied by ed to MYFILE, against it, with the exit status; it also checks
the default listing against the regions it knows.  Without conflicts,
MYFILE and YOURFILE merge with exit 0 into both sets of edits.
"""
import random

from harness import Check
from kelvo3_tools import comparer

BLOCK = 6


def new_lines(rng, tag, least=1):
    new = ["%s%d.%d\n" % (tag, rng.randrange(10**6), i) for i in range(rng.randrange(least, 4))]
    if new and rng.random() < 0.2:
        new[0] = "." + new[0]  # ed's input mode must carry a leading dot
    return new


def pick_range(rng, first, last):
    """Lines a..b-1 of a block to replace (a == b: an insertion point).
    Lines 1 to 3 only, so that edits of neighbouring blocks stay apart;
    the first block may start at the top and the last reach the end."""
    a = rng.randrange(0 if first else 1, BLOCK if last else 4)
    if rng.random() < 0.3:
        point = 0 if first and a == 0 and rng.random() < 0.5 else a + 1
        return point, point
    return a, rng.randrange(a, BLOCK if last else 4) + 1


def listed_region(kind, starts, texts):
    """The default listing of one region (YOURFILE is the common file)."""
    odd = {"my": 0, "same": 1, "yours": 2, "conflict": None}[kind]
    out = ["====%s\n" % ("" if odd is None else odd + 1)]
    suppressed = None if odd is None else (1 if odd == 0 else 0)
    for i in ([0, 2, 1] if odd == 1 else [0, 1, 2]):
        n, first = len(texts[i]), starts[i]
        span = ("%dc" % first if n == 1 else "%da" % (first - 1) if n == 0
                else "%d,%dc" % (first, first + n - 1))
        out.append("%d:%s\n" % (i + 1, span))
        if i != suppressed:
            out += ["  " + line for line in texts[i]]
    return out


def generate(seed, kinds):
    """Returns the three files, the blocks as (kind, head, old lines, my
    lines, your lines, tail), and the default listing."""
    rng = random.Random(seed)
    old, my, yours, listing, blocks = [], [], [], [], []
    count = rng.randrange(3, 12)
    for b in range(count):
        block = ["o%d-%d-%d\n" % (seed, b, i) for i in range(BLOCK)]
        kind = rng.choice(kinds)
        a, z = pick_range(rng, b == 0, b == count - 1)
        least = 1 if a == z else 0  # an insertion inserts something
        mine = theirs = block[a:z]
        if kind == "my":
            mine = new_lines(rng, "m", least)
        elif kind == "yours":
            theirs = new_lines(rng, "y", least)
        elif kind == "same":
            mine = theirs = new_lines(rng, "s", least)
        elif kind == "conflict":
            mine = new_lines(rng, "m", least)
            theirs = new_lines(rng, "y", 1 if least or not mine else 0)
        if kind != "none":
            listing += listed_region(kind, (len(my) + a + 1, len(old) + a + 1, len(yours) + a + 1),
                                     (mine, block[a:z], theirs))
        old += block
        my += block[:a] + mine + block[z:]
        yours += block[:a] + theirs + block[z:]
        blocks.append((kind, block[:a], block[a:z], mine, theirs, block[z:]))
    join = lambda lines: "".join(lines).encode()
    texts = [join(old), join(my), join(yours)]
    # Now and then all three files end in the same line without a newline.
    unterminated = (kind == "none" or z < BLOCK) and rng.random() < 0.3
    if unterminated:
        texts = [t[:-1] for t in texts]
    return texts + [blocks, join(listing), unterminated]


# Mode options: (show_2nd, flagging, overlap_only, simple_only).
MODES = {
    "-A": (True, True, False, False),
    "-e": (False, False, False, False),
    "-E": (False, True, False, False),
    "-3": (False, False, False, True),
    "-x": (False, False, True, False),
    "-X": (False, True, True, False),
}


def expected(blocks, mode, unterminated):
    """The text MYFILE becomes under a mode option, and the exit status."""
    show_2nd, flagging, overlap_only, simple_only = MODES[mode]
    out, status = [], 0
    for kind, head, old, mine, theirs, tail in blocks:
        out += head
        if kind == "yours" and not overlap_only:
            out += theirs
        elif kind == "same" and show_2nd:
            out += ["<<<<<<< old\n"] + old + ["=======\n"] + theirs + [">>>>>>> yours\n"]
            status = 1
        elif kind == "conflict" and not simple_only and flagging:
            out += ["<<<<<<< my\n"] + mine
            if show_2nd:
                out += ["||||||| old\n"] + old
            out += ["=======\n"] + theirs + [">>>>>>> yours\n"]
            status = 1
        elif kind == "conflict" and not simple_only:
            out += theirs
        else:
            out += mine
        out += tail
    text = "".join(out).encode()
    return (text[:-1] if unterminated else text), status


def apply_ed(ctx, script, name="edited"):
    ctx.write(name, ctx.read("my"))
    status, out, err = ctx.run(["ed", "-s", name], stdin=script)
    assert (status, out, err) == (0, b"", b""), ("ed failed", status, out, err, script)
    return ctx.read(name)


def expect(what, got, want):
    if got != want:
        raise AssertionError("%s:\n--- expected\n%s--- got\n%s" % (what, want.decode(), got.decode()))


def trials(ctx, program, kinds, seeds):
    args = ["kelvo3"] + (["--kelvo-program=./cmp.py"] if program == "standin" else [])
    if program == "standin":
        ctx.write("cmp.py", comparer())
    for seed in seeds:
        old, my, yours, blocks, listing, unterminated = generate(seed, kinds)
        for name, data in (("old", old), ("my", my), ("yours", yours)):
            ctx.write(name, data)
        status, out, err = ctx.run(args + ["my", "old", "yours"])
        expect("seed %d: listing" % seed, out, listing)
        assert (status, err) == (0, b""), (seed, status, err)
        for mode in MODES:
            want, want_status = expected(blocks, mode, unterminated)
            status, out, err = ctx.run(args + ["-m", mode, "my", "old", "yours"])
            expect("seed %d: -m %s" % (seed, mode), out, want)
            assert (status, err) == (want_status, b""), (seed, mode, status, err)
            if unterminated:
                continue  # ed would add the missing newline
            status, script, err = ctx.run(args + [mode, "-i", "my", "old", "yours"])
            assert (status, err) == (want_status, b""), (seed, mode, status, err)
            expect("seed %d: ed with %s" % (seed, mode), apply_ed(ctx, script), want)
        status, out, err = ctx.run(args + ["-m", "my", "old", "yours"])
        expect("seed %d: -m alone" % seed, out, expected(blocks, "-A", unterminated)[0])
        if "conflict" not in kinds and "same" not in kinds:
            # Both sides' edits, and exit 0.
            assert status == 0 and out == expected(blocks, "-e", unterminated)[0]


def disjoint(program):
    return lambda ctx: trials(ctx, program, ("none", "my", "yours"), range(1, 21))


def overlapping(program):
    return lambda ctx: trials(ctx, program, ("none", "my", "yours", "same", "conflict"),
                              range(101, 131))


def corrupted(ctx):
    """The reference check can fail: an ed script missing its last change
    command does not give the expected text."""
    ctx.write("cmp.py", comparer())
    old, my, yours, blocks, _, unterminated = generate(3, ("yours",))
    assert not unterminated
    for name, data in (("old", old), ("my", my), ("yours", yours)):
        ctx.write(name, data)
    _, script, _ = ctx.run(["kelvo3", "--kelvo-program=./cmp.py", "-e", "my", "old", "yours"])
    want = expected(blocks, "-e", False)[0]
    expect("intact", apply_ed(ctx, script + b"w\nq\n"), want)
    commands = script.split(b"\n.\n")
    assert len(commands) > 2, script
    broken = b"\n.\n".join(commands[:-2] + [commands[-1]]) + b"w\nq\n"
    try:
        expect("corrupted", apply_ed(ctx, broken), want)
    except AssertionError:
        return
    raise AssertionError("a broken ed script went unnoticed")


CASES = [
    Check("disjoint_standin", disjoint("standin")),
    Check("overlapping_standin", overlapping("standin")),
    # The same edits with the real kelvo (found on PATH) as the comparer.
    Check("disjoint_kelvo", disjoint("kelvo")),
    Check("overlapping_kelvo", overlapping("kelvo")),
    Check("corrupted_script_is_caught", corrupted),
]
