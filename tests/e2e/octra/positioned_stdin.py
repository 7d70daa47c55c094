"""octra with standard input a regular file already positioned past its
start: comparison and skips start from that position, and the same file
on both sides is the same object only at the same position."""

import os
import subprocess

from harness import Check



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


HELLO = b"hello\nworld\n"

CASES = [
    positioned("from-the-position", ["-", "b"], b"XXhello\nwurld\n", 2,
               (1, b"- b differ: char 8, line 2\n", b""), {"b": HELLO}),
    positioned("equal-from-the-position", ["-", "b"], b"XXhello\nworld\n", 2,
               (0, b"", b""), {"b": HELLO}),
    # The skip moves on from where standard input stands.
    positioned("skip-from-the-position", ["-i", "1", "-", "b"], b"XXhello\nwurld\n", 2,
               (1, b"- b differ: char 7, line 2\n", b""), {"b": HELLO}),
    # The same file at the same position needs no reading; at another
    # position it is compared, here as a prefix of itself.
    positioned("same-object-same-position", ["-", "in"], b"abab", 0, (0, b"", b""), {}),
    positioned("same-object-other-position", ["-", "in"], b"abab", 2,
               (1, b"", b"octra: EOF on -\n"), {}),
]
