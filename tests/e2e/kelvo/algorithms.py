"""kelvo --algorithm and --anchored: the searches that match rare lines
first, and the lines matched before any search.

Fixtures show where patience and histogram (which match a line found once
on each side before the lines that repeat) and --anchored part from the
default search, and the usage errors of the new options.

The property checks run every algorithm (default, minimal, patience,
histogram, and patience with anchored texts) over generated code-like
pairs (braces, blank lines, list items, function heads, blocks moved and
repeated): the normal, context and unified listings applied by patch, the
ed script run by ed and the -D output read by unifdef (on whole lines)
give back the files;
the status is the default search's, with -i, -b and -w too; -q agrees with
the status.  One deliberately corrupted run shows that the check can fail.
"""

import random
import subprocess

from harness import Case, Check, must_fail
from kelvo_tools import apply_patch

TRY = "kelvo: Try 'kelvo --help' for more information.\n"

# "u" is the only line found once on each side: patience and histogram
# match it, the default search the two lines "x" instead.
MOVED = {"a": "x\nx\nu\n", "b": "u\nx\nx\n"}
# Histogram: "c" occurs twice on the old side, "x" three times: the rarer
# run is matched first, though the default search keeps the "x" lines.
RARE = {"a": "x\nx\nx\nc\nc\n", "b": "c\nc\nx\nx\nx\n"}
# With anchored "c" the line "c" is never shown as deleted and added.
ANCHOR = {"a": "a\nb\nc\n", "b": "c\na\nb\n"}

CASES = [
    Case("default-keeps-repeated-lines", ["kelvo", "a", "b"], files=MOVED,
         stdout="0a1\n> u\n3d3\n< u\n", status=1),
    Case("minimal-is-minimal", ["kelvo", "--algorithm=minimal", "a", "b"], files=MOVED,
         stdout="0a1\n> u\n3d3\n< u\n", status=1),
    Case("patience-matches-unique-line", ["kelvo", "-u", "--algorithm=patience", "-L", "a",
                                          "-L", "b", "a", "b"], files=MOVED,
         stdout="--- a\n+++ b\n@@ -1,3 +1,3 @@\n-x\n-x\n u\n+x\n+x\n", status=1),
    Case("histogram-matches-unique-line", ["kelvo", "--algorithm=histogram", "a", "b"],
         files=MOVED, stdout="1,2d0\n< x\n< x\n3a2,3\n> x\n> x\n", status=1),
    Case("histogram-matches-rarest-run", ["kelvo", "--algorithm=histogram", "a", "b"],
         files=RARE, stdout="1,3d0\n< x\n< x\n< x\n5a3,5\n> x\n> x\n> x\n", status=1),
    Case("default-on-rarest-run", ["kelvo", "a", "b"], files=RARE,
         stdout="0a1,2\n> c\n> c\n4,5d5\n< c\n< c\n", status=1),
    Case("patience-without-unique-lines", ["kelvo", "--algorithm=patience", "a", "b"],
         files=RARE, stdout="0a1,2\n> c\n> c\n4,5d5\n< c\n< c\n", status=1),
    Case("anchored-line-stays", ["kelvo", "--anchored=c", "a", "b"], files=ANCHOR,
         stdout="1,2d0\n< a\n< b\n3a2,3\n> a\n> b\n", status=1),
    Case("not-anchored", ["kelvo", "--anchored=a", "--anchored=b", "a", "b"], files=ANCHOR,
         stdout="0a1\n> c\n3d3\n< c\n", status=1),
    Case("anchored-repeated-line-not-matched", ["kelvo", "--anchored=x", "a", "b"],
         files=MOVED, stdout="0a1\n> u\n3d3\n< u\n", status=1),
    Case("last-algorithm-counts", ["kelvo", "--algorithm=patience", "--algorithm=default",
                                   "a", "b"], files=MOVED,
         stdout="0a1\n> u\n3d3\n< u\n", status=1),
    Case("identical", ["kelvo", "--algorithm=histogram", "--anchored=x", "a", "a"],
         files=MOVED),
    Case("brief", ["kelvo", "-q", "--algorithm=patience", "a", "b"], files=MOVED,
         stdout="Files a and b differ\n", status=1),
    Case("recursive", ["kelvo", "-r", "--algorithm", "histogram", "d1", "d2"],
         files={"d1/f": MOVED["a"], "d2/f": MOVED["b"], "d1/g": "same\n", "d2/g": "same\n"},
         stdout="kelvo -r --algorithm histogram d1/f d2/f\n1,2d0\n< x\n< x\n3a2,3\n> x\n> x\n",
         status=1),
    Case("side-by-side", ["kelvo", "-y", "-W", "20", "--algorithm=patience", "a", "b"],
         files=MOVED, stdout="x     <\nx     <\nu\tu\n      >\tx\n      >\tx\n", status=1),
    Case("bad-algorithm", ["kelvo", "--algorithm=fast", "a", "b"], files=MOVED,
         stderr="kelvo: invalid argument 'fast' for '--algorithm'\n" + TRY, status=2),
    Case("algorithm-needs-argument", ["kelvo", "a", "b", "--algorithm"], files=MOVED,
         stderr="kelvo: option '--algorithm' requires an argument\n" + TRY, status=2),
    Case("anchored-needs-argument", ["kelvo", "a", "b", "--anchored"], files=MOVED,
         stderr="kelvo: option '--anchored' requires an argument\n" + TRY, status=2),
]

ALGORITHMS = {
    "default": ["--algorithm=default"],
    "minimal": ["--algorithm=minimal"],
    "patience": ["--algorithm=patience"],
    "histogram": ["--algorithm=histogram"],
    "anchored": ["--algorithm=patience", "--anchored=int ", "--anchored=}"],
}

CODE = ["{", "}", "", "", "  return 0;", "  i++;", "- item", "- other item", "  if (x) {",
        "  }", "// a comment", "#include <x.h>"]


def code_line(rng):
    if rng.random() < 0.8:
        return rng.choice(CODE)
    return "int f%d(void)" % rng.randrange(12) if rng.random() < 0.5 else \
        "  call(%d);" % rng.randrange(30)


def code_pair(rng):
    """Code-like old and new texts: random lines, then blocks inserted,
    deleted, moved and repeated."""
    old = [code_line(rng) for _ in range(rng.randrange(0, 40))]
    new = list(old)
    for _ in range(rng.randrange(0, 6)):
        at = rng.randrange(len(new) + 1)
        op = rng.randrange(4)
        if op == 0:
            del new[at:at + rng.randrange(1, 5)]
        elif op == 1:
            new[at:at] = [code_line(rng) for _ in range(rng.randrange(1, 5))]
        elif op == 2:
            block = new[at:at + rng.randrange(1, 6)]
            del new[at:at + len(block)]
            to = rng.randrange(len(new) + 1)
            new[to:to] = block
        else:
            new[at:at] = new[at:at + rng.randrange(1, 4)]

    def text(lines):
        data = "".join(line + "\n" for line in lines).encode()
        return data[:-1] if data and rng.random() < 0.1 else data
    return text(old), text(new)


def generated(seed, count):
    rng = random.Random(seed)
    return [(b"", b""), (b"", b"{\n"), (b"}\n", b"")] + [code_pair(rng) for _ in range(count)]


def run_ed(ctx, old, script):
    ctx.write("e_old", old)
    subprocess.run(["ed", "-s", ctx.path("e_old")], input=script + b"w\nq\n",
                   capture_output=True, check=False)
    return ctx.read("e_old")


def unifdef(ctx, option, merged):
    ctx.write("merged", merged)
    proc = subprocess.run(["unifdef", option, ctx.path("merged")], capture_output=True)
    assert proc.returncode in (0, 1), (proc.returncode, proc.stderr)
    return proc.stdout


def whole_lines(text):
    return not text or text.endswith(b"\n")


def check_pair(ctx, options, old, new, corrupt=False):
    ctx.write("old", old)
    ctx.write("new", new)
    run = lambda extra: ctx.run(["kelvo"] + extra + ["old", "new"])
    want, _, _ = run([])
    for extra in ([], ["-i"], ["-b"], ["-w"]):
        status, _, err = run(options + extra)
        expected = want if not extra else run(extra)[0]
        assert (status, err) == (expected, b""), (options + extra, status, expected, err)
        brief, out, _ = run(options + extra + ["-q"])
        assert brief == status and out == (b"Files old and new differ\n" if status else b""), \
            (options + extra, brief, out)
    for style in (["-u"], ["-c"], [], ["-U", "0"]):
        _, listing, _ = run(options + style)
        if corrupt and listing:
            listing = listing.replace(b"\n+", b"\n ", 1).replace(b"\n>", b"\n<", 1)
        assert apply_patch(ctx, old, listing) == new, (options + style, listing)
    if not (whole_lines(old) and whole_lines(new)):
        return  # ed scripts and unifdef read whole lines only
    _, script, _ = run(options + ["-e"])
    assert run_ed(ctx, old, script) == new, (options, "-e", script)
    _, merged, _ = run(options + ["-D", "NAME"])
    assert unifdef(ctx, "-DNAME", merged) == new and unifdef(ctx, "-UNAME", merged) == old, \
        (options, "-D", merged)


def property_check(options, seed):
    def fn(ctx):
        for old, new in generated(seed, 7):
            check_pair(ctx, options, old, new)
    return fn


def corrupted(ctx):
    old = b"x\nx\nu\n"
    new = b"u\nx\nx\n"
    check_pair(ctx, ["--algorithm=patience"], old, new, corrupt=True)


CASES += [Check("rebuilds-" + name, property_check(options, 20270103 + k))
          for k, (name, options) in enumerate(ALGORITHMS.items())]
CASES += [Check("rebuild-check-can-fail", must_fail(corrupted))]
