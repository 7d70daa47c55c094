"""kelvo's colour: --color=WHEN (through a pipe and a pseudo-terminal, with
TERM and NO_COLOR), the exact sequences of each listing style, the emphasis
of changed words, --palette and TESSARY_COLORS, the styles that stay plain,
the pager, and two whole-suite checks: every kelvo table gives the same
results with --color=never, and stripping the sequences from a coloured
listing of generated pairs gives the plain listing."""
import importlib
import os
import random
import re
import sys

from harness import Case, Check, File, Skipped, must_fail, run_on_terminal, utf8_locale

TRY = "kelvo: Try 'kelvo --help' for more information.\n"
ESCAPE = re.compile(rb"\x1b\[[0-9;]*m")


def sgr(code):
    return lambda text: "\x1b[%sm%s\x1b[m" % (code, text)


hd, hk, de, ad, ch, fn, dw, aw, gu = (sgr(c) for c in (
    "1", "36", "31", "32", "33", "35", "1;7;31", "1;7;32", "1;34"))

PAIR = {"a": "one two three\nsame\nalpha beta\nx\n",
        "b": "one 2 three\nsame\nalpha beta gamma\ny\nnew\n"}
FUNC = {"f1": "int main()\n{\n  return 0;\n}\n", "f2": "int main()\n{\n  return 1;\n}\n"}
ALWAYS = ["kelvo", "--color=always"]

NORMAL = (hk("1c1") + "\n" + de("< one ") + dw("two") + de(" three") + "\n" +
          hk("---") + "\n" + ad("> one ") + aw("2") + ad(" three") + "\n" +
          hk("3,4c3,5") + "\n" + de("< alpha beta") + "\n" + de("< x") + "\n" +
          hk("---") + "\n" + ad("> alpha beta") + aw(" gamma") + "\n" +
          ad("> y") + "\n" + ad("> new") + "\n")

UNIFIED = (hd("--- A") + "\n" + hd("+++ B") + "\n" + hk("@@ -1,4 +1,5 @@") + "\n" +
           de("-one ") + dw("two") + de(" three") + "\n" +
           ad("+one ") + aw("2") + ad(" three") + "\n" + " same\n" +
           de("-alpha beta") + "\n" + de("-x") + "\n" +
           ad("+alpha beta") + aw(" gamma") + "\n" + ad("+y") + "\n" + ad("+new") + "\n")

UNIFIED_FUNCTION = (hd("--- A") + "\n" + hd("+++ B") + "\n" +
                    hk("@@ -2,3 +2,3 @@") + fn(" int main()") + "\n" + " {\n" +
                    de("-  return ") + dw("0") + de(";") + "\n" +
                    ad("+  return ") + aw("1") + ad(";") + "\n" + " }\n")

CONTEXT_FUNCTION = (hd("*** A") + "\n" + hd("--- B") + "\n" +
                    hk("***************") + fn(" int main()") + "\n" +
                    hk("*** 2,4 ****") + "\n" + "  {\n" +
                    ch("!   return ") + dw("0") + ch(";") + "\n" + "  }\n" +
                    hk("--- 2,4 ----") + "\n" + "  {\n" +
                    ch("!   return ") + aw("1") + ch(";") + "\n" + "  }\n")

# Deleted and added lines of a context listing, and the marker of a
# missing newline, which stays plain.
CONTEXT_ONE_SIDED = (hd("*** A") + "\n" + hd("--- B") + "\n" + hk("***************") + "\n" +
                     hk("*** 1,2 ****") + "\n" + de("- gone") + "\n" + "  kept\n" +
                     hk("--- 1,2 ----") + "\n" + "  kept\n" + ad("+ come") + "\n" +
                     "\\ No newline at end of file\n")

SIDE = (ch("one ") + dw("two") + ch(" three") + " " + gu("|") + "\t" +
        ch("one ") + aw("2") + ch(" three") + "\n" +
        "same\t\tsame\n" +
        ch("alpha beta") + "    " + gu("|") + "\t" + ch("alpha beta") + aw(" ga") + "\n" +
        ch("x") + "\t      " + gu("|") + "\t" + ch("y") + "\n" +
        "\t      " + gu(">") + "\t" + ad("new") + "\n")

ONE_SIDED = {"l1": "left\nsame\n", "l2": "same\nright\n"}
SIDE_ONE_SIDED = (de("left") + "\t      " + gu("<") + "\n" + "same\t\tsame\n" +
                  "\t      " + gu(">") + "\t" + ad("right") + "\n")
LEFT_COLUMN = (de("left") + "\t      " + gu("<") + "\n" + "same\t      " + gu("(") + "\n" +
               "\t      " + gu(">") + "\t" + ad("right") + "\n")

# Words of multibyte text: "naïve" is one word, emphasised whole; a
# column cut inside the row never splits a character.
UTF8 = {"u1": "café naïve noir\n", "u2": "café naive noir\n"}

LONG_OLD = "x " * 2100 + "end\n"
LONG_NEW = "x " * 2100 + "END\n"

TREE = {"d1/f": "1\n", "d2/f": "2\n", "d1/only": "o\n"}

STYLE_CASES = [
    Case("normal", ALWAYS + ["a", "b"], files=PAIR, stdout=NORMAL, status=1),
    Case("unified", ALWAYS + ["-u", "-L", "A", "-L", "B", "a", "b"], files=PAIR,
         stdout=UNIFIED, status=1),
    Case("unified-function", ALWAYS + ["-U1", "-p", "-L", "A", "-L", "B", "f1", "f2"],
         files=FUNC, stdout=UNIFIED_FUNCTION, status=1),
    Case("context-function", ALWAYS + ["-C1", "-p", "-L", "A", "-L", "B", "f1", "f2"],
         files=FUNC, stdout=CONTEXT_FUNCTION, status=1),
    Case("context-one-sided", ALWAYS + ["-c", "-L", "A", "-L", "B", "c1", "c2"],
         files={"c1": "gone\nkept\n", "c2": "kept\ncome"}, stdout=CONTEXT_ONE_SIDED, status=1),
    Case("side-by-side", ALWAYS + ["-y", "-W", "30", "a", "b"], files=PAIR, stdout=SIDE,
         status=1),
    Case("side-by-side-one-sided", ALWAYS + ["-y", "-W", "30", "l1", "l2"], files=ONE_SIDED,
         stdout=SIDE_ONE_SIDED, status=1),
    Case("side-by-side-left-column", ALWAYS + ["-y", "--left-column", "-W", "30", "l1", "l2"],
         files=ONE_SIDED, stdout=LEFT_COLUMN, status=1),
    Case("side-by-side-newline-marks", ALWAYS + ["-y", "-W", "20", "n1", "n2"],
         files={"n1": "a\nb\n", "n2": "a\nb"},
         stdout="a\ta\n" + ch("b") + "     " + gu("/") + "\t" + ch("b") + "\n", status=1),
    Case("side-by-side-multibyte", ALWAYS + ["-y", "-W", "40", "u1", "u2"], files=UTF8,
         env={"LC_ALL": utf8_locale() or "C.UTF-8"}, status=1,
         stdout=ch("café ") + dw("naïve") + ch(" noir") + "\t   " + gu("|") + "\t" +
         ch("café ") + aw("naive") + ch(" noir") + "\n"),
    Case("unified-multibyte", ALWAYS + ["-u", "-L", "A", "-L", "B", "u1", "u2"], files=UTF8,
         status=1,
         stdout=hd("--- A") + "\n" + hd("+++ B") + "\n" + hk("@@ -1 +1 @@") + "\n" +
         de("-café ") + dw("naïve") + de(" noir") + "\n" +
         ad("+café ") + aw("naive") + ad(" noir") + "\n"),
    Case("unlike-lines-whole", ALWAYS + ["w1", "w2"],
         files={"w1": "completely different\n", "w2": "nothing alike here\n"}, status=1,
         stdout=hk("1c1") + "\n" + de("< completely different") + "\n" + hk("---") + "\n" +
         ad("> nothing alike here") + "\n"),
    Case("long-lines-whole", ALWAYS + ["g1", "g2"], files={"g1": LONG_OLD, "g2": LONG_NEW},
         status=1,
         stdout=hk("1c1") + "\n" + de("< " + LONG_OLD[:-1]) + "\n" + hk("---") + "\n" +
         ad("> " + LONG_NEW[:-1]) + "\n"),
    Case("tab-expansion-keeps-columns", ALWAYS + ["-t", "t1", "t2"],
         files={"t1": "a\tbb\tc\n", "t2": "a\tbx\tc\n"}, status=1,
         stdout=hk("1c1") + "\n" + de("< a       ") + dw("bb") + de("      c") + "\n" +
         hk("---") + "\n" + ad("> a       ") + aw("bx") + ad("      c") + "\n"),
    Case("directory-header", ALWAYS + ["-r", "--palette", "hd=4", "d1", "d2"], files=TREE,
         status=1,
         stdout=sgr("4")("kelvo -r d1/f d2/f") + "\n" + hk("1c1") + "\n" + de("< 1") + "\n" +
         hk("---") + "\n" + ad("> 2") + "\n" + "Only in d1: only\n"),
    Case("directory-header-never", ["kelvo", "--color=never", "-r", "d1", "d2"], files=TREE,
         status=1, stdout="kelvo -r d1/f d2/f\n1c1\n< 1\n---\n> 2\nOnly in d1: only\n"),
]

# Changed lines pair by likeness: an added comment line takes no partner,
# and each old line goes with the new line most like it.
LIKE = {"k1": "foo = compute(1)\nbar = compute(2)\n",
        "k2": "// a new comment\nfoo = compute(10)\nbar = compute(20)\n"}
LIKE_OLD = [de("foo = compute(") + dw("1") + de(")"), de("bar = compute(") + dw("2") + de(")")]
LIKE_NEW = [ad("// a new comment"), ad("foo = compute(") + aw("10") + ad(")"),
            ad("bar = compute(") + aw("20") + ad(")")]


def marked(mark, painted, key):
    """A painted line with its mark written inside its first stretch."""
    return painted.replace("\x1b[%sm" % key, "\x1b[%sm%s" % (key, mark), 1)


LIKENESS_CASES = [
    Case("likeness-normal", ALWAYS + ["k1", "k2"], files=LIKE, status=1,
         stdout=hk("1,2c1,3") + "\n" + "".join(marked("< ", x, "31") + "\n" for x in LIKE_OLD) +
         hk("---") + "\n" + "".join(marked("> ", x, "32") + "\n" for x in LIKE_NEW)),
    Case("likeness-unified", ALWAYS + ["-u", "-L", "A", "-L", "B", "k1", "k2"], files=LIKE,
         status=1,
         stdout=hd("--- A") + "\n" + hd("+++ B") + "\n" + hk("@@ -1,2 +1,3 @@") + "\n" +
         "".join(marked("-", x, "31") + "\n" for x in LIKE_OLD) +
         "".join(marked("+", x, "32") + "\n" for x in LIKE_NEW)),
    Case("likeness-context", ALWAYS + ["-c", "-L", "A", "-L", "B", "k1", "k2"], files=LIKE,
         status=1,
         stdout=hd("*** A") + "\n" + hd("--- B") + "\n" + hk("***************") + "\n" +
         hk("*** 1,2 ****") + "\n" +
         ch("! foo = compute(") + dw("1") + ch(")") + "\n" +
         ch("! bar = compute(") + dw("2") + ch(")") + "\n" + hk("--- 1,3 ----") + "\n" +
         ch("! // a new comment") + "\n" + ch("! foo = compute(") + aw("10") + ch(")") + "\n" +
         ch("! bar = compute(") + aw("20") + ch(")") + "\n"),
    # Side by side, a row shows the lines at the same place of the change:
    # none of these rows holds two partners, so each is coloured whole.
    Case("likeness-side-by-side", ALWAYS + ["-y", "-W", "60", "k1", "k2"], files=LIKE,
         status=1,
         stdout=ch("foo = compute(1)") + "\t     " + gu("|") + "\t" + ch("// a new comment") +
         "\n" + ch("bar = compute(2)") + "\t     " + gu("|") + "\t" + ch("foo = compute(10)") +
         "\n\t\t\t     " + gu(">") + "\t" + ad("bar = compute(20)") + "\n"),
    Case("likeness-side-by-side-partners", ALWAYS + ["-y", "-W", "60", "k2", "k1"],
         files={"k1": "x = f(1)\ny = g(2)\n", "k2": "x = f(7)\ny = g(8)\n"}, status=1,
         stdout=ch("x = f(") + dw("7") + ch(")") + "\t\t     " + gu("|") + "\t" +
         ch("x = f(") + aw("1") + ch(")") + "\n" + ch("y = g(") + dw("8") + ch(")") +
         "\t\t     " + gu("|") + "\t" + ch("y = g(") + aw("2") + ch(")") + "\n"),
]

# What the ignore options ignore is never emphasised: case under -i, the
# amount of white space and white space at the end under -b, all white
# space under -w, a carriage return before the newline under
# --strip-trailing-cr.  Without them the same pairs emphasise it.
IGNORED = {"i1": "Foo Bar x\n", "i2": "foo bar y\n",
           "b1": "a  b x\nq x  \n", "b2": "a b y\nq y\n",
           "w1": "f(a, b) x\n", "w2": "f(a,b)  y\n",
           "r1": "a x\r\nk\r\n", "r2": "a y\nk\n"}

IGNORE_CASES = [
    Case("ignore-case-words", ALWAYS + ["-i", "i1", "i2"], files=IGNORED, status=1,
         stdout=hk("1c1") + "\n" + de("< Foo Bar ") + dw("x") + "\n" + hk("---") + "\n" +
         ad("> foo bar ") + aw("y") + "\n"),
    Case("case-words-without-i", ALWAYS + ["i1", "i2"], files=IGNORED, status=1,
         stdout=hk("1c1") + "\n" + de("< Foo Bar x") + "\n" + hk("---") + "\n" +
         ad("> foo bar y") + "\n"),
    Case("ignore-space-change-words", ALWAYS + ["-b", "b1", "b2"], files=IGNORED, status=1,
         stdout=hk("1,2c1,2") + "\n" + de("< a  b ") + dw("x") + "\n" + de("< q ") + dw("x") +
         de("  ") + "\n" + hk("---") + "\n" + ad("> a b ") + aw("y") + "\n" + ad("> q ") +
         aw("y") + "\n"),
    Case("space-change-words-without-b", ALWAYS + ["b1", "b2"], files=IGNORED, status=1,
         stdout=hk("1,2c1,2") + "\n" + de("< a") + dw("  ") + de("b ") + dw("x") + "\n" +
         de("< q ") + dw("x  ") + "\n" + hk("---") + "\n" + ad("> a") + aw(" ") + ad("b ") +
         aw("y") + "\n" + ad("> q ") + aw("y") + "\n"),
    Case("ignore-all-space-words", ALWAYS + ["-w", "w1", "w2"], files=IGNORED, status=1,
         stdout=hk("1c1") + "\n" + de("< f(a, b) ") + dw("x") + "\n" + hk("---") + "\n" +
         ad("> f(a,b)  ") + aw("y") + "\n"),
    Case("strip-trailing-cr-words", ALWAYS + ["--strip-trailing-cr", "r1", "r2"],
         files=IGNORED, status=1,
         stdout=hk("1c1") + "\n" + de("< a ") + dw("x") + "\n" + hk("---") + "\n" +
         ad("> a ") + aw("y") + "\n"),
    Case("carriage-return-words-without-strip", ALWAYS + ["r1", "r2"], files=IGNORED,
         status=1,
         stdout=hk("1,2c1,2") + "\n" + de("< a ") + dw("x\r") + "\n" + de("< k") + dw("\r") +
         "\n" + hk("---") + "\n" + ad("> a ") + aw("y") + "\n" + ad("> k") + "\n"),
]

PLAIN_NORMAL = "1c1\n< one two three\n---\n> one 2 three\n3,4c3,5\n< alpha beta\n< x\n" \
               "---\n> alpha beta gamma\n> y\n> new\n"

PALETTE_CASES = [
    Case("palette-option", ALWAYS + ["--palette=de=35:ad=1;32:dw=4:aw=7", "a", "b"],
         files=PAIR, status=1,
         stdout=NORMAL.replace("\x1b[31m", "\x1b[35m").replace("\x1b[32m", "\x1b[1;32m")
         .replace("\x1b[1;7;31m", "\x1b[4m").replace("\x1b[1;7;32m", "\x1b[7m")),
    Case("palette-variable", ALWAYS + ["a", "b"], files=PAIR, status=1,
         env={"TESSARY_COLORS": "hk=4"},
         stdout=NORMAL.replace("\x1b[36m", "\x1b[4m")),
    Case("palette-option-wins", ALWAYS + ["--palette", "hk=7", "a", "b"], files=PAIR,
         status=1, env={"TESSARY_COLORS": "hk=4:de=35"},
         stdout=NORMAL.replace("\x1b[36m", "\x1b[7m").replace("\x1b[31m", "\x1b[35m")),
    Case("palette-empty-value-uncolors", ALWAYS + ["--palette=hk=:dw=:aw=", "a", "b"],
         files=PAIR, status=1,
         stdout=NORMAL.replace(hk("1c1"), "1c1").replace(hk("3,4c3,5"), "3,4c3,5")
         .replace(hk("---"), "---").replace(dw("two"), "two").replace(aw("2"), "2")
         .replace(aw(" gamma"), " gamma")),
    Case("palette-bad-entries-ignored", ALWAYS + ["--palette=zz=1:de=3x:ad:hk=1=2::=5:"
                                                  "de=" + "1" * 33, "a", "b"],
         files=PAIR, stdout=NORMAL, status=1, env={"TESSARY_COLORS": "garbage"},
         stderr="".join("kelvo: ignoring palette entry '%s'\n" % e for e in (
             "garbage", "zz=1", "de=3x", "ad", "hk=1=2", "=5", "de=" + "1" * 33))),
    Case("palette-entry-not-sgr-numbers", ALWAYS + ["--palette=de=red:de=1;31;;:ad=;1:hk=1;;2:"
                                                    "dw=1 :aw=-1", "a", "b"],
         files=PAIR, stdout=NORMAL, status=1,
         stderr="".join("kelvo: ignoring palette entry '%s'\n" % e for e in (
             "de=red", "de=1;31;;", "ad=;1", "hk=1;;2", "dw=1 ", "aw=-1"))),
    Case("palette-good-entries-kept-beside-bad", ALWAYS + ["--palette=zz=1:hk=4:de=red", "a",
                                                           "b"],
         files=PAIR, stdout=NORMAL.replace("\x1b[36m", "\x1b[4m"), status=1,
         stderr="kelvo: ignoring palette entry 'zz=1'\n"
                "kelvo: ignoring palette entry 'de=red'\n"),
    Case("palette-variable-bad-entry", ALWAYS + ["a", "b"], files=PAIR, status=1,
         env={"TESSARY_COLORS": "hk=4:de=red"}, stdout=NORMAL.replace("\x1b[36m", "\x1b[4m"),
         stderr="kelvo: ignoring palette entry 'de=red'\n"),
    Case("palette-bad-entry-same-files", ALWAYS + ["--palette=de=red", "a", "a"], files=PAIR,
         stderr="kelvo: ignoring palette entry 'de=red'\n"),
    # Without colour the palette is not read: scripts see no warning.
    Case("palette-bad-entry-without-color", ["kelvo", "--palette=de=red", "a", "b"],
         files=PAIR, env={"TESSARY_COLORS": "zz=1"}, stdout=PLAIN_NORMAL, status=1),
    Case("palette-context-and-gutter", ALWAYS + ["-y", "-W", "30", "--palette=cx=2:gu=",
                                                 "l1", "l2"], files=ONE_SIDED, status=1,
         stdout=de("left") + "\t      <\n" + sgr("2")("same") + "\t\t" + sgr("2")("same") +
         "\n\t      >\t" + ad("right") + "\n"),
    Case("palette-unified-context-lines", ALWAYS + ["-u", "--palette=cx=2", "-L", "A", "-L",
                                                    "B", "a", "b"], files=PAIR, status=1,
         stdout=UNIFIED.replace(" same\n", sgr("2")(" same") + "\n")),
    Case("palette-without-color", ["kelvo", "--palette=de=35", "a", "b"], files=PAIR,
         stdout=PLAIN_NORMAL, status=1),
]

WHEN_CASES = [
    Case("never", ["kelvo", "--color=never", "a", "b"], files=PAIR, stdout=PLAIN_NORMAL,
         status=1),
    Case("default-is-never", ["kelvo", "a", "b"], files=PAIR, stdout=PLAIN_NORMAL, status=1,
         env={"TERM": "xterm"}),
    Case("auto-through-a-pipe", ["kelvo", "--color=auto", "a", "b"], files=PAIR,
         stdout=PLAIN_NORMAL, status=1, env={"TERM": "xterm"}),
    Case("bare-through-a-pipe", ["kelvo", "--color", "a", "b"], files=PAIR,
         stdout=PLAIN_NORMAL, status=1, env={"TERM": "xterm"}),
    Case("always-despite-no-color", ["kelvo", "--color=always", "a", "b"], files=PAIR,
         stdout=NORMAL, status=1, env={"NO_COLOR": "1", "TERM": "dumb"}),
    Case("last-color-wins", ["kelvo", "--color=always", "--color=never", "a", "b"],
         files=PAIR, stdout=PLAIN_NORMAL, status=1),
    Case("abbreviated", ["kelvo", "--col=always", "a", "b"], files=PAIR, stdout=NORMAL,
         status=1),
    Case("bad-when", ["kelvo", "--color=sometimes", "a", "b"], files=PAIR,
         stderr="kelvo: invalid argument 'sometimes' for '--color'\n" + TRY, status=2),
    Case("empty-when", ["kelvo", "--color=", "a", "b"], files=PAIR,
         stderr="kelvo: invalid argument '' for '--color'\n" + TRY, status=2),
    Case("palette-needs-argument", ["kelvo", "a", "b", "--palette"], files=PAIR,
         stderr="kelvo: option '--palette' requires an argument\n" + TRY, status=2),
]


TERMINAL_ROWS = [
    # (name, words, environment, coloured)
    ("auto", ["--color=auto"], {"TERM": "xterm"}, True),
    ("bare", ["--color"], {"TERM": "xterm"}, True),
    ("auto-no-color", ["--color=auto"], {"TERM": "xterm", "NO_COLOR": "1"}, False),
    ("auto-empty-no-color", ["--color=auto"], {"TERM": "xterm", "NO_COLOR": ""}, True),
    ("auto-dumb-terminal", ["--color=auto"], {"TERM": "dumb"}, False),
    ("auto-without-term", ["--color=auto"], {"TERM": None}, False),
    ("auto-empty-term", ["--color=auto"], {"TERM": ""}, False),
    ("never", ["--color=never"], {"TERM": "xterm"}, False),
    ("no-option", [], {"TERM": "xterm"}, False),
]


def terminal_check(words, env, coloured):
    def check(ctx):
        status, got = run_on_terminal(ctx, "kelvo", ["kelvo"] + words + ["a", "b"], env=env)
        assert status == 1, status
        want = (NORMAL if coloured else PLAIN_NORMAL).encode()
        assert got == want, got
    return check


TERMINAL_CASES = [Check("terminal-" + name, terminal_check(words, env, coloured), files=PAIR)
                  for name, words, env, coloured in TERMINAL_ROWS]


def check_scripts_stay_plain(ctx):
    for style in (["-e"], ["-f"], ["-n"], ["-D", "X"], ["--line-format=%L"], ["-q"]):
        plain = ctx.run(["kelvo"] + style + ["a", "b"])
        coloured = ctx.run(["kelvo", "--color=always"] + style + ["a", "b"])
        assert plain == coloured, (style, coloured)
        assert plain[0] == 1, (style, plain)


def pr_body(text):
    """pr's output without its page-header lines, which carry the time."""
    return b"\n".join(line for line in text.split(b"\n")
                      if not re.match(rb"\d{4}-\d\d-\d\d \d\d:\d\d ", line))


def check_pager_passes_sequences(ctx):
    status, plain, _ = ctx.run(["kelvo", "-l", "-u", "-L", "A", "-L", "B", "a", "b"])
    status2, coloured, err = ctx.run(["kelvo", "-l", "--color=always", "-u", "-L", "A",
                                      "-L", "B", "a", "b"])
    assert (status, status2, err) == (1, 1, b""), (status, status2, err)
    assert UNIFIED.encode() in coloured, coloured
    assert pr_body(ESCAPE.sub(b"", coloured)) == pr_body(plain)
    # The page header names the options without the colour words.
    assert b"kelvo -l -u -L A -L B A B " in coloured, coloured


def check_header_leaves_out_colour_words(ctx):
    # Operands before the options, a separate palette argument, and a label
    # that looks like a colour option: only the colour words go (the
    # labels name the pair).
    status, out, err = ctx.run(["kelvo", "d1", "d2", "--palette", "hd=4", "-r", "-L",
                                "--color", "-L", "x", "--color=never"])
    assert (status, err) == (1, b""), (status, err)
    assert out.startswith(b"kelvo -r -L --color -L x --color x\n1c1\n"), out


# ----------------------------------------------------- the whole suite

def table_with_option(table, option="--color=never", everywhere=False):
    """The rows of another kelvo table again, with --color=never added to
    each run of kelvo: the option must change no byte and no status.  One
    row per table, so the tables run in parallel.  The sanitizer tree runs
    the tables once (the plain path is the same code)."""
    def check(ctx):
        if not everywhere and os.environ.get("TESSARY_SANITIZED", "").upper() in ("ON", "1",
                                                                                  "TRUE"):
            raise Skipped("under the sanitizers")
        import harness
        module = importlib.import_module("kelvo." + table)
        failures = []
        os.environ["TESSARY_E2E_KELVO_OPTIONS"] = option
        try:
            for row in getattr(module, "CASES", []):
                try:
                    ok, report = harness.run_case(row, ctx.bindir)
                except Skipped:
                    continue
                if not ok:
                    failures.append("FAIL %s\n%s" % (row.name, report))
        finally:
            del os.environ["TESSARY_E2E_KELVO_OPTIONS"]
        assert not failures, "".join(failures)[:6000]
    return check


OTHER_TABLES = sorted(entry[:-3] for entry in os.listdir(os.path.dirname(__file__))
                      if entry.endswith(".py") and not entry.startswith("_") and
                      entry not in ("color.py", "color_moved.py", "walk_shapes.py"))


# ------------------------------------------- stripping gives the plain listing

WORDS = ["alpha", "beta", "gamma", "x", "42", "foo_bar", "(a, b)", "  ", "\t", "caf\u00e9",
         "na\u00efve", "\u4e2d\u6587", "=", ";", "\r", "\b", "a\tb", "end."]


def random_line(rng):
    return "".join(rng.choice(WORDS) + rng.choice(["", " ", "  "])
                   for _ in range(rng.randint(0, 7)))


def random_pair(rng):
    old = [random_line(rng) for _ in range(rng.randint(0, 12))]
    new = []
    for line in old:
        r = rng.random()
        if r < 0.55:
            new.append(line)
        elif r < 0.8:
            words = line.split(" ")
            if words:
                words[rng.randrange(len(words))] = rng.choice(WORDS)
            new.append(" ".join(words))
        elif r < 0.9:
            new.append(random_line(rng))
        if rng.random() < 0.1:
            new.append(random_line(rng))
    a = "\n".join(old) + ("\n" if old and rng.random() < 0.8 else "")
    b = "\n".join(new) + ("\n" if new and rng.random() < 0.8 else "")
    return a.encode(), b.encode()


STYLES = [[], ["-u"], ["-c"], ["-U1", "-p"], ["-C0"], ["-y"], ["-y", "-W", "37"],
          ["-y", "-t", "-W", "50"], ["-y", "--left-column"], ["-y", "--suppress-common-lines"],
          ["-u", "-t"], ["-c", "-T"], ["-t"], ["-T", "--suppress-blank-empty"],
          ["-u", "-b", "-B"], ["-y", "-i"]]


def strip_property(corrupt):
    def check(ctx):
        rng = random.Random(16)
        coloured_runs = 0
        for n in range(24):
            a, b = random_pair(rng)
            ctx.write("a", a)
            ctx.write("b", b)
            for style in STYLES:
                locale = (utf8_locale() or "C") if n % 2 else "C"
                env = {"LC_ALL": locale}
                args = style + ["-L", "A", "-L", "B", "a", "b"]
                p_status, plain, p_err = ctx.run(["kelvo"] + args, env=env)
                c_status, coloured, c_err = ctx.run(["kelvo", "--color=always"] + args, env=env)
                if corrupt and b"\x1b[" in coloured:
                    coloured = coloured.replace(b"\x1b[m", b"\x1b[m ", 1)
                coloured_runs += b"\x1b[" in coloured
                assert (p_status, p_err) == (c_status, c_err), (style, a, b)
                assert ESCAPE.sub(b"", coloured) == plain, (style, a, b, coloured)
                # No line leaves a colour open.
                for line in coloured.split(b"\n"):
                    codes = ESCAPE.findall(line)
                    assert not codes or codes[-1] == b"\x1b[m", (style, a, b, line)
        assert coloured_runs > 200, coloured_runs
    return check


CASES = STYLE_CASES + LIKENESS_CASES + IGNORE_CASES + PALETTE_CASES + WHEN_CASES + TERMINAL_CASES + [
    Check("scripts-stay-plain", check_scripts_stay_plain, files=PAIR),
    Check("pager-passes-sequences", check_pager_passes_sequences, files=PAIR),
    Check("header-leaves-out-colour-words", check_header_leaves_out_colour_words, files=TREE),
    Check("strip-gives-plain-listing", strip_property(False)),
    Check("strip-check-catches-a-corrupted-listing", must_fail(strip_property(True))),
    # The same run with an option that does change listings must fail.
    Check("never-check-catches-a-changing-option",
          must_fail(table_with_option("normal", "--color=always", everywhere=True))),
] + [Check("never-changes-" + table, table_with_option(table)) for table in OTHER_TABLES]
