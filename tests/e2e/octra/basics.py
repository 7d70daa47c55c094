"""octra: operands, skips, limits, report kinds and exit statuses."""

import os
import subprocess

from harness import ANY, Case, Check, File, Fifo

TRY = b"octra: Try 'octra --help' for more information.\n"

HELLO = {"a": b"hello\nworld\n", "b": b"hello\nwurld\n"}
PREFIX = {"short": b"hello\n", "long": b"hello\nworld\n"}
# Two 100-byte files differing at bytes 3 and 50.
HUNDRED_A = bytes(range(65, 65 + 50)) * 2
HUNDRED_B = bytearray(HUNDRED_A)
HUNDRED_B[2] = ord("x")
HUNDRED_B[49] = ord("y")
HUNDRED = {"a": HUNDRED_A, "b": bytes(HUNDRED_B)}


CASES = [
    # Reports of the first difference, C locale: the untranslated "char" wording.
    Case("first-mismatch", ["octra", "a", "b"], stdout=b"a b differ: char 8, line 2\n",
         status=1, files=HELLO),
    Case("first-mismatch-print-bytes", ["octra", "-b", "a", "b"],
         stdout=b"a b differ: byte 8, line 2 is 157 o 165 u\n", status=1, files=HELLO),
    Case("print-chars-is-print-bytes", ["octra", "-c", "a", "b"],
         stdout=b"a b differ: byte 8, line 2 is 157 o 165 u\n", status=1, files=HELLO),
    Case("print-bytes-a-b", ["octra", "-b", "x", "y"],
         stdout=b"x y differ: byte 1, line 1 is 141 a 142 b\n", status=1,
         files={"x": b"a", "y": b"b"}),
    Case("utf8-locale-says-byte", ["octra", "a", "b"], stdout=b"a b differ: byte 8, line 2\n",
         status=1, files=HELLO, env={"LC_ALL": "C.UTF-8"}),
    Case("equal", ["octra", "a", "b"], files={"a": b"same\n", "b": b"same\n"}),
    Case("prefix-file", ["octra", "short", "long"], stderr=b"octra: EOF on short\n", status=1,
         files=PREFIX),
    Case("prefix-file-second", ["octra", "long", "short"], stderr=b"octra: EOF on short\n",
         status=1, files=PREFIX),
    Case("prefix-file-silent", ["octra", "-s", "short", "long"], status=1, files=PREFIX),
    Case("prefix-file-verbose", ["octra", "-l", "long", "short"],
         stderr=b"octra: EOF on short\n", status=1, files=PREFIX),
    Case("verbose-two-differences", ["octra", "-l", "a", "b"],
         stdout=b"  3 103 170\n 50 162 171\n", status=1, files=HUNDRED),
    Case("verbose-print-bytes", ["octra", "-l", "-b", "a", "b"],
         stdout=b"  3 103 C    170 x\n 50 162 r    171 y\n", status=1, files=HUNDRED),
    Case("verbose-then-eof", ["octra", "-l", "x", "y"], stdout=b"1 141 142\n",
         stderr=b"octra: EOF on y\n", status=1, files={"x": b"ac", "y": b"b"}),
    Case("verbose-repeated", ["octra", "-l", "-l", "a", "b"], stdout=ANY, status=1, files=HUNDRED),
    Case("verbose-limited-width", ["octra", "-l", "-n", "5", "a", "b"], stdout=b"3 103 170\n",
         status=1, files=HUNDRED),

    # Skips and limits.
    Case("skip-both", ["octra", "-i", "4", "a", "b"], files={"a": b"xxxxsame", "b": b"yyyysame"}),
    Case("skip-pair", ["octra", "-i", "2:4", "a", "b"], files={"a": b"xxsame", "b": b"yyyysame"}),
    Case("skip-operands", ["octra", "a", "b", "2", "4"], files={"a": b"xxsame", "b": b"yyyysame"}),
    Case("skip-larger-wins", ["octra", "-i", "5", "a", "b", "7"],
         files={"a": b"1234567same", "b": b"12345same"}),
    Case("skip-kB", ["octra", "-i", "1kB", "a", "b"],
         files={"a": b"a" * 1000 + b"tail", "b": b"b" * 1000 + b"tail"}),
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

    # Operands and option conflicts.
    Case("same-name", ["octra", "a", "a"], files={"a": b"x"}),
    Case("same-name-missing", ["octra", "nope", "nope"],
         stderr=b"octra: nope: No such file or directory\n", status=2),
    Case("same-name-different-skips", ["octra", "a", "a", "1", "2"],
         stdout=b"a a differ: char 1, line 1\n", status=1, files={"a": b"abc"}),
    Case("stdin-default", ["octra", "a"], stdin=b"hello\nwurld\n",
         stdout=b"a - differ: char 8, line 2\n", status=1, files=HELLO),
    Case("stdin-first", ["octra", "-", "a"], stdin=b"hello\nworld\n", files=HELLO),
    Case("no-operand", ["octra"], stderr=b"octra: missing operand after 'octra'\n" + TRY,
         status=2),
    Case("no-operand-after-option", ["octra", "-l"],
         stderr=b"octra: missing operand after '-l'\n" + TRY, status=2),
    Case("extra-operand", ["octra", "a", "b", "1", "2", "five"],
         stderr=b"octra: extra operand 'five'\n" + TRY, status=2, files=HELLO),
    Case("l-and-s", ["octra", "-l", "-s", "a", "b"],
         stderr=b"octra: options -l and -s are incompatible\n" + TRY, status=2, files=HELLO),
    Case("unknown-option", ["octra", "-z", "a", "b"],
         stderr=b"octra: invalid option -- 'z'\n" + TRY, status=2, files=HELLO),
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
]


def check_discarded_output(ctx):
    """With standard output on the null device, -l stops at the first
    difference and writes nothing, not even the end-of-file notice."""
    ctx.write("a", b"xbc")
    ctx.write("b", b"ybcdef")
    proc = subprocess.run([os.path.join(ctx.bindir, "octra"), "-l", "a", "b"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=ctx.env(),
                          cwd=ctx.workdir)
    assert proc.returncode == 1 and proc.stderr == b"", (proc.returncode, proc.stderr)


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


def check_full_output(ctx):
    """A report that cannot be written is trouble, not a difference."""
    ctx.write("a", b"x")
    ctx.write("b", b"y")
    proc = subprocess.run(["sh", "-c", "exec \"$0\" a b > /dev/full",
                           os.path.join(ctx.bindir, "octra")],
                          stderr=subprocess.PIPE, env=ctx.env(), cwd=ctx.workdir)
    assert proc.returncode == 2, proc.returncode
    assert proc.stderr.endswith(b": write failed\n") or b"standard output" in proc.stderr, \
        proc.stderr


def check_sprintc_forms(ctx):
    """Every byte's printable form in the C locale, through -b."""
    def form(c):
        s = ""
        if 32 <= c < 127:
            return chr(c)
        if c >= 128:
            s, c = "M-", c - 128
        if c < 32:
            return s + "^" + chr(c + 64)
        if c == 127:
            return s + "^?"
        return s + chr(c)

    for c in range(256):
        other = (c + 1) % 256
        ctx.write("a", bytes([c]))
        ctx.write("b", bytes([other]))
        status, out, _ = ctx.run(["octra", "-b", "a", "b"])
        want = "a b differ: byte 1, line 1 is %3o %s %3o %s\n" % (c, form(c), other, form(other))
        assert status == 1 and out == want.encode("latin-1"), (c, out, want)


def check_translated_catalog(ctx):
    """A catalog for the messages locale makes octra use the translated
    first-difference wording."""
    localedir = os.environ.get("TESSARY_TEST_LOCALEDIR", "")
    lang = "xx_OCTRA"
    target = os.path.join(localedir, lang, "LC_MESSAGES")
    if not os.path.isabs(localedir):
        print("skipped: no locale directory for test catalogs")
        return
    os.makedirs(target, exist_ok=True)
    po = ctx.path("octra.po")
    with open(po, "w") as f:
        f.write('msgid ""\nmsgstr "Content-Type: text/plain; charset=UTF-8\\n"\n\n'
                'msgid "%s %s differ: byte %s, line %s\\n"\n'
                'msgstr "%s %s differ (translated): byte %s, line %s\\n"\n')
    subprocess.run(["msgfmt", "-o", os.path.join(target, "tessary.mo"), po], check=True)
    ctx.write("a", b"hello\nworld\n")
    ctx.write("b", b"hello\nwurld\n")
    status, out, _ = ctx.run(["octra", "a", "b"], env={"LC_ALL": "C.UTF-8", "LANGUAGE": lang})
    assert (status, out) == (1, b"a b differ (translated): byte 8, line 2\n"), (status, out)


CASES += [
    Check("discarded-output", check_discarded_output),
    Check("pipe-skip", check_pipe_skip),
    Check("full-output", check_full_output),
    Check("sprintc-all-bytes", check_sprintc_forms),
    Check("translated-catalog", check_translated_catalog),
]
