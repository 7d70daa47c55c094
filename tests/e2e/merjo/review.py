"""merjo -o: standard output closed by the caller, odd bytes in a
command line, and an empty TMPDIR."""
import os
import re
import subprocess

import harness
from harness import File

from merjo_tools import FAKE_KELVO, HELP_TEXT, editor, merge_check

A = b"a\nb\nc\n"
B = b"a\nB\nc\n"
LISTING = b"i1,1\na a\nc1,1\nb|B\ni1,1\nc c\n"
SAME = b"i3,3\na a\nb b\nc c\n"


def closed_stdout(name, listing, b, stdin, stderr, out):
    """merjo run with descriptor 1 closed: the display cannot be written,
    which is trouble (status 2), and none of it lands in the output file."""
    def fn(ctx):
        harness.make_files(ctx.workdir, {"a": A, "b": b, "kelvo": File(FAKE_KELVO, 0o755),
                                         "kelvo.listing": listing,
                                         "kelvo.status": b"0\n" if b == A else b"1\n"})
        proc = subprocess.run(["merjo", "--kelvo-program=./kelvo", "-o", "out", "a", "b"],
                              executable=os.path.join(ctx.bindir, "merjo"), input=stdin,
                              capture_output=True, cwd=ctx.workdir, env=ctx.env(), timeout=60,
                              preexec_fn=lambda: os.close(1))
        assert (proc.returncode, proc.stdout, proc.stderr) == (2, b"", stderr), proc
        assert ctx.read("out") == out, ctx.read("out")
    return harness.Check(name, fn)


CASES = [
    closed_stdout("closed-stdout-identical", SAME, A, b"",
                  b"merjo: standard output: Bad file descriptor\n", A),
    closed_stdout("closed-stdout-at-prompt", LISTING, B, b"r\n",
                  b"merjo: write failed: Bad file descriptor\n", b"a\n"),
    # A null byte after "e" is not one of the letters that may follow it.
    merge_check("e-then-null-byte", ["merjo", "--kelvo-program=./kelvo", "-o", "out", "a", "b"],
                stdin=b"e\0\nr\n",
                files={"a": A, "b": B, "kelvo": File(FAKE_KELVO, 0o755), "kelvo.listing": LISTING},
                stdout=b"a a\nb|B\n%%c c\n", stderr=HELP_TEXT, status=1, out=B),
]


def empty_tmpdir(ctx):
    """An empty TMPDIR counts as unset: the temporary file is made in
    /var/tmp (not in the root directory) and removed at the end."""
    harness.make_files(ctx.workdir, {"a": A, "b": B, "kelvo": File(FAKE_KELVO, 0o755),
                                     "kelvo.listing": LISTING,
                                     "ed.sh": editor('echo "$1" > name.log\necho new > "$1"\n')})
    status, out, err = ctx.run(["merjo", "--kelvo-program=./kelvo", "-o", "out", "a", "b"],
                               stdin=b"e\n", env={"TMPDIR": "", "EDITOR": "./ed.sh"})
    assert (status, out, err) == (1, b"a a\nb|B\n%c c\n", b""), (status, out, err)
    assert ctx.read("out") == b"a\nnew\nc\n", ctx.read("out")
    name = ctx.read("name.log").decode().rstrip("\n")
    assert re.fullmatch(r"/var/tmp//merjo[^/]{6}", name), name
    assert not os.path.exists(name), name + " left behind"


CASES.append(harness.Check("empty-tmpdir", empty_tmpdir))
