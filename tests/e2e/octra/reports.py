"""octra's reports: the first difference (with and without the bytes, in
the C and a UTF-8 locale, translated), every difference under -l, a file
that is a prefix of the other, -s, and the exit statuses; output that is
discarded or cannot be written; the printable form of every byte."""

import os
import subprocess

from harness import Case, Check, Skipped

HELLO = {"a": b"hello\nworld\n", "b": b"hello\nwurld\n"}
PREFIX = {"short": b"hello\n", "long": b"hello\nworld\n"}
# Two 100-byte files differing at bytes 3 and 50.
HUNDRED_A = bytes(range(65, 65 + 50)) * 2
HUNDRED_B = bytearray(HUNDRED_A)
HUNDRED_B[2] = ord("x")
HUNDRED_B[49] = ord("y")
HUNDRED = {"a": HUNDRED_A, "b": bytes(HUNDRED_B)}


def check_discarded_output(ctx):
    """With standard output on the null device, -l stops at the first
    difference and writes nothing, not even the end-of-file notice."""
    ctx.write("a", b"xbc")
    ctx.write("b", b"ybcdef")
    proc = subprocess.run([os.path.join(ctx.bindir, "octra"), "-l", "a", "b"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=ctx.env(),
                          cwd=ctx.workdir)
    assert proc.returncode == 1 and proc.stderr == b"", (proc.returncode, proc.stderr)


def check_full_output(ctx):
    """A report that cannot be written is trouble, not a difference: the
    short report waits in the stream's buffer, so the failure shows when
    standard output is closed, with the system's error text."""
    ctx.write("a", b"x")
    ctx.write("b", b"y")
    status, out, err = ctx.run(["sh", "-c", "exec octra a b > /dev/full"])
    assert (status, out, err) == (2, b"", b"octra: standard output: No space left on device\n"), \
        (status, out, err)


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
        raise Skipped("no locale directory for test catalogs")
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
    Case("verbose-repeated", ["octra", "-l", "-l", "a", "b"],
         stdout=b"  3 103 170\n 50 162 171\n", status=1, files=HUNDRED),
    Case("verbose-limited-width", ["octra", "-l", "-n", "5", "a", "b"], stdout=b"3 103 170\n",
         status=1, files=HUNDRED),

    Check("discarded-output", check_discarded_output),
    Check("full-output", check_full_output),
    Check("sprintc-all-bytes", check_sprintc_forms),
    Check("translated-catalog", check_translated_catalog),
]
