"""octra's command line: the help and version texts, --help ending the
parsing, and usage errors with their statuses."""

from harness import Case, Check

TRY = b"octra: Try 'octra --help' for more information.\n"
AB = {"a": b"hello\nworld\n", "b": b"hello\nwurld\n"}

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


CASES = [
    Case("help", ["octra", "--help"], stdout=HELP),
    Case("help-ends-parsing", ["octra", "-l", "--help", "-s", "a", "b", "c", "d", "e"],
         stdout=HELP),
    Case("options-before-help-are-checked", ["octra", "-l", "-s", "--help"],
         stderr=b"octra: options -l and -s are incompatible\n" + TRY, status=2),
    Check("version", check_version),
    Case("no-operand", ["octra"], stderr=b"octra: missing operand after 'octra'\n" + TRY,
         status=2),
    Case("no-operand-after-option", ["octra", "-l"],
         stderr=b"octra: missing operand after '-l'\n" + TRY, status=2),
    Case("extra-operand", ["octra", "a", "b", "1", "2", "five"],
         stderr=b"octra: extra operand 'five'\n" + TRY, status=2, files=AB),
    Case("l-and-s", ["octra", "-l", "-s", "a", "b"],
         stderr=b"octra: options -l and -s are incompatible\n" + TRY, status=2, files=AB),
    Case("unknown-option", ["octra", "-z", "a", "b"],
         stderr=b"octra: invalid option -- 'z'\n" + TRY, status=2, files=AB),
]
