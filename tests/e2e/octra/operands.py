"""octra's operands: the same name twice, standard input by default, by
name, named as both inputs and already positioned past its start (the
comparison and skips start from that position, and the same file on both
sides is the same object only at the same position), and operands that are
missing, directories or unreadable."""

import os
import subprocess

from harness import Case, Check, File

HELLO = {"a": b"hello\nworld\n", "b": b"hello\nwurld\n"}
HELLO_TEXT = b"hello\nworld\n"


def check_stdin_as_both_inputs(ctx):
    """Standard input named twice is one descriptor: it is closed once, so
    the comparison's answer stands instead of a bogus close failure."""
    ctx.write("in", b"aaa")
    status, out, err = ctx.run(["sh", "-c", "exec octra - - 0 1 < in"])
    assert (status, out, err) == (1, b"", b"octra: EOF on -\n"), (status, out, err)


def positioned(name, args, data, offset, want, files):
    """Runs octra with standard input open on a file holding data,
    positioned at offset; want is (status, stdout, stderr)."""
    def check(ctx):
        for path, content in files.items():
            ctx.write(path, content)
        ctx.write("in", data)
        with open(ctx.path("in"), "rb") as stdin:
            os.lseek(stdin.fileno(), offset, os.SEEK_SET)
            proc = subprocess.run(["octra"] + args, executable=os.path.join(ctx.bindir, "octra"),
                                  cwd=ctx.workdir, env=ctx.env(), stdin=stdin,
                                  capture_output=True, timeout=60)
        got = (proc.returncode, proc.stdout, proc.stderr)
        assert got == want, got
    return Check(name, check)


CASES = [
    Case("same-name", ["octra", "a", "a"], files={"a": b"x"}),
    Case("same-name-missing", ["octra", "nope", "nope"],
         stderr=b"octra: nope: No such file or directory\n", status=2),
    Case("same-name-different-skips", ["octra", "a", "a", "1", "2"],
         stdout=b"a a differ: char 1, line 1\n", status=1, files={"a": b"abc"}),
    Case("stdin-default", ["octra", "a"], stdin=b"hello\nwurld\n",
         stdout=b"a - differ: char 8, line 2\n", status=1, files=HELLO),
    Case("stdin-first", ["octra", "-", "a"], stdin=b"hello\nworld\n", files=HELLO),
    Case("missing-silent", ["octra", "-s", "missing", "a"], status=2, files=HELLO),
    Case("missing-loud", ["octra", "missing", "a"],
         stderr=b"octra: missing: No such file or directory\n", status=2, files=HELLO),
    Case("directory", ["octra", "d", "a"], stderr=b"octra: d: Is a directory\n", status=2,
         files={"d/x": b"", **HELLO}),
    Case("unreadable", ["octra", "secret", "a"],
         stderr=b"octra: secret: Permission denied\n", status=2, unprivileged=True,
         files={"secret": File(b"x", mode=0o600), **HELLO}),
    Case("unreadable-silent", ["octra", "-s", "secret", "a"], status=2, unprivileged=True,
         files={"secret": File(b"x", mode=0o600), **HELLO}),
    Case("silent-different-sizes", ["octra", "-s", "a", "b"],
         files={"a": b"1234567890", "b": b"12345678901234567890"}, status=1),
    Case("silent-different-sizes-limited", ["octra", "-s", "-n", "5", "a", "b"],
         files={"a": b"1234567890", "b": b"12345678901234567890"}),
    Check("stdin-as-both-inputs", check_stdin_as_both_inputs),
    # Standard input positioned past its start.
    positioned("positioned-from-the-position", ["-", "b"], b"XXhello\nwurld\n", 2,
               (1, b"- b differ: char 8, line 2\n", b""), {"b": HELLO_TEXT}),
    positioned("positioned-equal-from-the-position", ["-", "b"], b"XXhello\nworld\n", 2,
               (0, b"", b""), {"b": HELLO_TEXT}),
    # The skip moves on from where standard input stands.
    positioned("positioned-skip-from-the-position", ["-i", "1", "-", "b"], b"XXhello\nwurld\n", 2,
               (1, b"- b differ: char 7, line 2\n", b""), {"b": HELLO_TEXT}),
    # The same file at the same position needs no reading; at another
    # position it is compared, here as a prefix of itself.
    positioned("positioned-same-object-same-position", ["-", "in"], b"abab", 0, (0, b"", b""), {}),
    positioned("positioned-same-object-other-position", ["-", "in"], b"abab", 2,
               (1, b"", b"octra: EOF on -\n"), {}),
]
