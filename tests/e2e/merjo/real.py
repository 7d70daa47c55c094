"""merjo with the real comparer: the side-by-side listing it becomes, and
-o reading the real merge-assist listing, over fixed cases and generated
pairs (every hunk answered "r" gives FILE2, "l" gives FILE1)."""
import random

from harness import Case, Check, File

from merjo_tools import editor, merge_check

T7 = "\t" * 7
A, B = b"1\n2\n3\n", b"1\nX\n3\n"
ROW1, ROW3 = "1\t\t\t\t\t\t\t\t1\n", "3\t\t\t\t\t\t\t\t3\n"
ROW2 = "2" + T7 + "      |\tX\n"

CASES = [
    Case("side-by-side", ["merjo", "a", "b"], files={"a": A, "b": B}, stdout=ROW1 + ROW2 + ROW3,
         status=1),
    Case("suppress-common", ["merjo", "-s", "a", "b"], files={"a": A, "b": B}, stdout=ROW2,
         status=1),
    # -W ignores all white space, -w sets the width: columns of 5 at 0 and 8.
    Case("crossed-letters", ["merjo", "-w", "20", "-W", "a", "b"],
         files={"a": b"a b\n", "b": b"ab\n"}, stdout="a b\tab\n"),
    Case("same", ["merjo", "a", "b"], files={"a": A, "b": A}, stdout=ROW1 + "2" + T7 + "\t2\n" + ROW3),
    merge_check("merge-right", ["merjo", "-o", "out", "a", "b"], stdin=b"r\n",
                files={"a": A, "b": B}, stdout=ROW1 + ROW2 + "%" + ROW3, status=1, out=B),
    merge_check("merge-identical", ["merjo", "-o", "out", "a", "b"], files={"a": A, "b": A},
                stdout=ROW1 + "2" + T7 + "\t2\n" + ROW3, status=0, out=A),
    merge_check("merge-ed", ["merjo", "-o", "out", "a", "b"], stdin=b"ed\n",
                env={"EDITOR": "./ed.sh"}, files={"a": A, "b": B, "ed.sh": editor("")},
                stdout=ROW1 + ROW2 + "%" + ROW3, status=1,
                out=b"1\n--- a 2\n2\n+++ b 2\nX\n3\n"),
    merge_check("merge-left-column-blank-lines", ["merjo", "-o", "out", "-l", "-B", "a", "b"],
                stdin=b"r\n", files={"a": b"p\nq\nold\n", "b": b"p\n\nq\nnew\n"},
                stdout="p" + T7 + "      (\nq" + T7 + "      (\nold" + T7 + "      |\tnew\n%",
                status=1, out=b"p\nq\nnew\n"),
    merge_check("merge-binary", ["merjo", "-o", "out", "a", "b"],
                files={"a": b"x\0y\n", "b": b"x\0z\n"}, stdout="Binary files a and b differ\n",
                stderr="merjo: subsidiary program 'kelvo' failed (exit status 2)\n", status=2,
                out=b""),
]

WORDS = [b"a\n", b"b\n", b"c\n", b"i1,1\n", b"c1,1\n", b" x\n", b"\n", b"\t\ty\n", b"%\n"]


def pairs(seed, count):
    rng = random.Random(seed)
    for _ in range(count):
        old = [rng.choice(WORDS) for _ in range(rng.randrange(0, 40))]
        new = list(old)
        for _ in range(rng.randrange(0, 8)):
            at = rng.randrange(0, len(new) + 1)
            if rng.randrange(2):
                new.insert(at, rng.choice(WORDS))
            elif at < len(new):
                del new[at]
        old, new = b"".join(old), b"".join(new)
        if rng.randrange(4) == 0 and old:
            old = old[:-1]
        if rng.randrange(4) == 0 and new:
            new = new[:-1]
        yield old, new


def merge_pairs(ctx, answer, program="kelvo"):
    """Merges every generated pair answering answer; returns the failures."""
    failures = []
    for n, (old, new) in enumerate(pairs(11, 60)):
        ctx.write("a", old)
        ctx.write("b", new)
        status, _, err = ctx.run(["merjo", "--kelvo-program=" + program, "-o", "out", "a", "b"],
                                 stdin=answer * 100)
        want = new if answer == b"r\n" else old
        if (status, err) != ((0 if old == new else 1), b"") or ctx.read("out") != want:
            failures.append((n, old, new, status, err, ctx.read("out")))
    return failures


def answer_all(answer):
    def fn(ctx):
        failures = merge_pairs(ctx, answer)
        assert not failures, failures[:3]
    return fn


def miscounted_listing_is_caught(ctx):
    # The first hunk's FILE1 count gains a digit: the merge goes wrong.
    ctx.write("bad", File(b"#!/bin/sh\nkelvo \"$@\" | sed '0,/^c/s/^c/c1/'\n", 0o755))
    assert merge_pairs(ctx, b"r\n", program="./bad"), "a miscounted listing went unnoticed"


CASES += [
    Check("pairs-right-give-file2", answer_all(b"r\n")),
    Check("pairs-left-give-file1", answer_all(b"l\n")),
    Check("miscounted-listing-is-caught", miscounted_listing_is_caught),
]


def default_editor_reads_on(ctx):
    """EDITOR unset runs ed; with standard input a file, ed reads its
    commands from where merjo's own reading stopped."""
    import os
    import subprocess
    ctx.write("a", A)
    ctx.write("b", B)
    ctx.write("cmds", b"e\na\nnew text\n.\nw\nq\n")
    os.mkdir(ctx.path("tmp"))
    env = ctx.env({"TMPDIR": ctx.path("tmp")})
    env.pop("EDITOR", None)
    with open(ctx.path("cmds"), "rb") as cmds:
        proc = subprocess.run(["merjo", "-o", "out", "a", "b"], stdin=cmds, cwd=ctx.workdir,
                              executable=os.path.join(ctx.bindir, "merjo"), env=env,
                              capture_output=True, timeout=60)
    assert (proc.returncode, proc.stderr) == (1, b""), (proc.returncode, proc.stderr)
    assert proc.stdout == (ROW1 + ROW2 + "%0\n9\n" + ROW3).encode(), proc.stdout
    assert ctx.read("out") == b"1\nnew text\n3\n", ctx.read("out")
    assert os.listdir(ctx.path("tmp")) == []


CASES.append(Check("default-editor-reads-on", default_editor_reads_on))
