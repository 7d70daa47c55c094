"""octra's skips and limits: -i with one or two values and as operands,
the multiplicative suffixes, bad and overflowing values, skips on a pipe
and skips too large to seek to, and -n."""

from harness import Case, Check

TRY = b"octra: Try 'octra --help' for more information.\n"
HELLO = {"a": b"hello\nworld\n", "b": b"hello\nwurld\n"}


def check_pipe_skip(ctx):
    """A skip on a pipe reads and drops the bytes; a pipe shorter than the
    skip starts the comparison at its end."""
    ctx.write("a", b"abcdef")
    ctx.write("empty", b"")
    status, out, err = ctx.run(["octra", "-i", "3", "-", "a"], stdin=b"XYZdef")
    assert (status, out, err) == (0, b"", b""), (status, out, err)
    status, out, err = ctx.run(["octra", "-i", "10:0", "-", "empty"], stdin=b"short")
    assert (status, out, err) == (0, b"", b""), (status, out, err)
    status, out, err = ctx.run(["octra", "-i", "10:0", "-", "a"], stdin=b"short")
    assert (status, out, err) == (1, b"", b"octra: EOF on -\n"), (status, out, err)


CASES = [
    Case("skip-both", ["octra", "-i", "4", "a", "b"], files={"a": b"xxxxsame", "b": b"yyyysame"}),
    Case("skip-pair", ["octra", "-i", "2:4", "a", "b"], files={"a": b"xxsame", "b": b"yyyysame"}),
    Case("skip-operands", ["octra", "a", "b", "2", "4"], files={"a": b"xxsame", "b": b"yyyysame"}),
    Case("skip-larger-wins", ["octra", "-i", "5", "a", "b", "7"],
         files={"a": b"1234567same", "b": b"12345same"}),
    # kB is 1000: bytes 1000 to 1023 are compared (a skip of 1024 would
    # pass over their difference); K and KiB are 1024.
    Case("skip-kB", ["octra", "-i", "1kB", "a", "b"],
         files={"a": b"a" * 1000 + b"c" * 24 + b"tail", "b": b"b" * 1000 + b"d" * 24 + b"tail"},
         stdout=b"a b differ: char 1, line 1\n", status=1),
    Case("skip-K", ["octra", "-i", "1K", "a", "b"],
         files={"a": b"a" * 1024 + b"tail", "b": b"b" * 1024 + b"tail"}),
    Case("skip-KiB", ["octra", "-i", "1KiB", "a", "b"],
         files={"a": b"a" * 1024 + b"tail", "b": b"b" * 1024 + b"tail"}),
    Case("skip-k-alone", ["octra", "-i", "k", "a", "b"],
         files={"a": b"a" * 1024 + b"tail", "b": b"b" * 1024 + b"tail"}),
    Case("skip-hex", ["octra", "-i", "0x10", "a", "b"],
         files={"a": b"a" * 16 + b"tail", "b": b"b" * 16 + b"tail"}),
    Case("skip-octal", ["octra", "-i", "010", "a", "b"],
         files={"a": b"a" * 8 + b"tail", "b": b"b" * 8 + b"tail"}),
    Case("skip-MB-past-end", ["octra", "-i", "1MB", "a", "b"], files=HELLO),
    Case("skip-first-byte-is-counted-from-one", ["octra", "-i", "2", "a", "b"],
         stdout=b"a b differ: char 6, line 2\n", status=1, files=HELLO),
    Case("skip-bad-suffix", ["octra", "-i", "10:x", "a", "b"],
         stderr=b"octra: invalid --ignore-initial value 'x'\n" + TRY, status=2, files=HELLO),
    Case("skip-bad-first", ["octra", "-i", "1Q", "a", "b"],
         stderr=b"octra: invalid --ignore-initial value '1Q'\n" + TRY, status=2, files=HELLO),
    Case("skip-negative", ["octra", "-i", "-1", "a", "b"],
         stderr=b"octra: invalid --ignore-initial value '-1'\n" + TRY, status=2, files=HELLO),
    Case("skip-too-large", ["octra", "-i", "9223372036854775808", "a", "b"],
         stderr=b"octra: invalid --ignore-initial value '9223372036854775808'\n" + TRY,
         status=2, files=HELLO),
    Case("skip-operand-colon", ["octra", "a", "b", "1:2"],
         stderr=b"octra: invalid --ignore-initial value '1:2'\n" + TRY, status=2, files=HELLO),
    Case("limit-smallest-wins", ["octra", "-n", "8", "-n", "4", "a", "b"], files=HELLO),
    Case("limit-zero", ["octra", "-n", "0", "a", "b"], files={"a": b"x", "b": b"y"}),
    Case("limit-suffix", ["octra", "-n", "1K", "a", "b"], files=HELLO,
         stdout=b"a b differ: char 8, line 2\n", status=1),
    Case("limit-bad", ["octra", "-n", "4x", "a", "b"],
         stderr=b"octra: invalid --bytes value '4x'\n" + TRY, status=2, files=HELLO),
    Case("limit-overflow", ["octra", "-n", "99999999999999999999", "a", "b"],
         stderr=b"octra: invalid --bytes value '99999999999999999999'\n" + TRY, status=2,
         files=HELLO),
    Case("limit-shorter-than-difference-silent", ["octra", "-s", "-n", "5", "a", "b"],
         files={"a": b"12345x", "b": b"12345yyyyyy"}),

    # A file system may refuse to seek that far: the remaining sizes are
    # then unknown, and status mode must not call the files different.
    Case("silent-skip-beyond-seek-limit", ["octra", "-s", "-i", "9223372036854775807", "a", "b"],
         files={"a": b"abc", "b": b"abcdef"}),
    Case("skip-beyond-seek-limit", ["octra", "-i", "9223372036854775807", "a", "b"],
         files={"a": b"abc", "b": b"abcdef"}),
    # A skip past one file's end with the largest limit: nothing is left
    # to compare in place, and no offset or length computation overflows.
    Case("largest-limit-skip-past-end", ["octra", "-n", "9223372036854775807", "a", "b", "10"],
         files={"a": b"abc", "b": b"abcdef"}, stderr=b"octra: EOF on a\n", status=1),
    Case("largest-limit-skip-past-end-list", ["octra", "-l", "-n", "9223372036854775807", "a", "b",
                                              "0", "10"],
         files={"a": b"abcdef", "b": b"abc"}, stderr=b"octra: EOF on b\n", status=1),
    Case("largest-limit-skip-past-end-silent", ["octra", "-s", "-n", "9223372036854775807", "a",
                                                "b", "10", "10"],
         files={"a": b"abc", "b": b"abcdef"}),
    Check("pipe-skip", check_pipe_skip),
]
