"""octra: the help and version texts, standard input named as both
inputs, and skips too large to seek to."""

from harness import Case, Check

HELP = b"""Usage: octra [OPTION]... FILE1 [FILE2 [SKIP1 [SKIP2]]]
Compare two files byte by byte.

The optional SKIP1 and SKIP2 specify the number of bytes to skip
at the beginning of each file (zero by default).

Mandatory arguments to long options are mandatory for short options too.
  -b, --print-bytes          print differing bytes
  -i, --ignore-initial=SKIP         skip first SKIP bytes of both inputs
  -i, --ignore-initial=SKIP1:SKIP2  skip first SKIP1 bytes of FILE1 and
                                      first SKIP2 bytes of FILE2
  -l, --verbose              output byte numbers and differing byte values
  -n, --bytes=LIMIT          compare at most LIMIT bytes
  -s, --quiet, --silent      suppress all normal output
      --help                 display this help and exit
  -v, --version              output version information and exit

SKIP values may be followed by the following multiplicative suffixes:
kB 1000, K 1024, MB 1,000,000, M 1,048,576,
GB 1,000,000,000, G 1,073,741,824, and so on for T, P, E, Z, Y.

If a FILE is '-' or missing, read standard input.
Exit status is 0 if inputs are the same, 1 if different, 2 if trouble.

Report bugs to: bugs@tessary.example.org
tessary home page: <https://tessary.example.org/>
General help using tessary: <https://tessary.example.org/help/>
"""


def check_version(ctx):
    status, out, err = ctx.run(["octra", "--version"])
    lines = out.split(b"\n")
    assert status == 0 and err == b"", (status, err)
    assert lines[0].startswith(b"octra (tessary) "), lines[0]
    assert out.endswith(b"\n\nWritten by the octra team and the tessary support team.\n"), out
    assert ctx.run(["octra", "-v"]) == (status, out, err)


def check_stdin_as_both_inputs(ctx):
    """Standard input named twice is one descriptor: it is closed once, so
    the comparison's answer stands instead of a bogus close failure."""
    ctx.write("in", b"aaa")
    status, out, err = ctx.run(["sh", "-c", "exec octra - - 0 1 < in"])
    assert (status, out, err) == (1, b"", b"octra: EOF on -\n"), (status, out, err)


CASES = [
    Case("help", ["octra", "--help"], stdout=HELP),
    Case("help-ends-parsing", ["octra", "-l", "--help", "-s", "a", "b", "c", "d", "e"],
         stdout=HELP),
    Case("options-before-help-are-checked", ["octra", "-l", "-s", "--help"],
         stderr=b"octra: options -l and -s are incompatible\n"
                b"octra: Try 'octra --help' for more information.\n", status=2),
    # A file system may refuse to seek that far: the remaining sizes are
    # then unknown, and status mode must not call the files different.
    Case("silent-skip-beyond-seek-limit", ["octra", "-s", "-i", "9223372036854775807", "a", "b"],
         files={"a": b"abc", "b": b"abcdef"}),
    Case("skip-beyond-seek-limit", ["octra", "-i", "9223372036854775807", "a", "b"],
         files={"a": b"abc", "b": b"abcdef"}),
    Check("version", check_version),
    Check("stdin-as-both-inputs", check_stdin_as_both_inputs),
]
