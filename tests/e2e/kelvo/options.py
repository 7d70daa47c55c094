"""kelvo's command line: help and version texts, usage errors and their
statuses, failing standard output, and the program name in diagnostics."""

import os
import random
import shlex
import subprocess

from harness import Case, Check, Skipped

TRY = b"kelvo: Try 'kelvo --help' for more information.\n"

# The option rows in help order ("" prints an empty line).
ROWS = [
    "    --normal                  output a normal kelvo (the default)",
    "-q, --brief                   report only when files differ",
    "-s, --report-identical-files  report when two files are the same",
    "-c, -C NUM, --context[=NUM]   output NUM (default 3) lines of copied context",
    "-u, -U NUM, --unified[=NUM]   output NUM (default 3) lines of unified context",
    "-e, --ed                      output an ed script",
    "-n, --rcs                     output an RCS format kelvo",
    "-y, --side-by-side            output in two columns",
    "-W, --width=NUM               output at most NUM (default 130) print columns\n"
    "                                (-y at a terminal: the terminal's width)",
    "    --left-column             output only the left column of common lines",
    "    --suppress-common-lines   do not output common lines",
    "",
    "-p, --show-c-function         show which C function each change is in",
    "-F, --show-function-line=RE   show the most recent line matching RE",
    "    --label LABEL             use LABEL instead of file name\n"
    "                                (can be repeated)",
    "",
    "-t, --expand-tabs             expand tabs to spaces in output",
    "-T, --initial-tab             make tabs line up by prepending a tab",
    "    --tabsize=NUM             tab stops every NUM (default 8) print columns",
    "    --suppress-blank-empty    suppress space or tab before empty output lines",
    "-l, --paginate                pass output through 'pr' to paginate it",
    "    --color[=WHEN]            color the output: WHEN is 'never' (default),\n"
    "                                'always', or 'auto' (bare --color: when the\n"
    "                                output is a terminal)",
    "    --palette=PALETTE         colors KEY=SGR:..., overriding TESSARY_COLORS\n"
    "                                KEYs: hd header, hk hunk, de deleted, ad added,\n"
    "                                ch changed, cx context, fn function, dw and aw\n"
    "                                changed words (old, new), gu gutter, mo and mn\n"
    "                                moved lines (old, new), ao and an the alternate\n"
    "                                moved blocks, dm dimmed moved lines",
    "    --color-moved[=MODE]      color moved lines: MODE is 'no' (default),\n"
    "                                'plain', 'blocks', 'zebra' (bare --color-moved)\n"
    "                                or 'dimmed-zebra'",
    "    --color-moved-ws=WS       white space ignored when matching moved lines:\n"
    "                                ignore-all-space, ignore-space-change,\n"
    "                                allow-indentation-change (comma-separated)",
    "",
    "-r, --recursive                 recursively compare any subdirectories found",
    "    --no-dereference            don't follow symbolic links",
    "-N, --new-file                  treat absent files as empty",
    "    --unidirectional-new-file   treat absent first files as empty",
    "    --ignore-file-name-case     ignore case when comparing file names",
    "    --no-ignore-file-name-case  consider case when comparing file names",
    "-x, --exclude=PAT               exclude files that match PAT",
    "-X, --exclude-from=FILE         exclude files that match any pattern in FILE",
    "-S, --starting-file=FILE        start with FILE when comparing directories",
    "    --from-file=FILE1           compare FILE1 to all operands;\n"
    "                                  FILE1 can be a directory",
    "    --to-file=FILE2             compare all operands to FILE2;\n"
    "                                  FILE2 can be a directory",
    "",
    "-i, --ignore-case               ignore case differences in file contents",
    "-E, --ignore-tab-expansion      ignore changes due to tab expansion",
    "-Z, --ignore-trailing-space     ignore white space at line end",
    "-b, --ignore-space-change       ignore changes in the amount of white space",
    "-w, --ignore-all-space          ignore all white space",
    "-B, --ignore-blank-lines        ignore changes where lines are all blank",
    "-I, --ignore-matching-lines=RE  ignore changes where all lines match RE",
    "",
    "-a, --text                      treat all files as text",
    "    --strip-trailing-cr         strip trailing carriage return on input",
    "",
    "-D, --ifdef=NAME                output merged file with '#ifdef NAME' kelvos",
    "    --GTYPE-group-format=GFMT   format GTYPE input groups with GFMT",
    "    --line-format=LFMT          format all input lines with LFMT",
    "    --LTYPE-line-format=LFMT    format LTYPE input lines with LFMT",
    "  These format options provide fine-grained control over the output\n"
    "    of kelvo, generalizing -D/--ifdef.",
    "  LTYPE is 'old', 'new', or 'unchanged'.  GTYPE is LTYPE or 'changed'.",
    "  GFMT (only) may contain:\n"
    "    %<  lines from FILE1\n"
    "    %>  lines from FILE2\n"
    "    %=  lines common to FILE1 and FILE2\n"
    "    %[-][WIDTH][.[PREC]]{doxX}LETTER  printf-style spec for LETTER\n"
    "      LETTERs are as follows for new group, lower case for old group:\n"
    "        F  first line number\n"
    "        L  last line number\n"
    "        N  number of lines = L-F+1\n"
    "        E  F-1\n"
    "        M  L+1\n"
    "    %(A=B?T:E)  if A equals B then T else E",
    "  LFMT (only) may contain:\n"
    "    %L  contents of line\n"
    "    %l  contents of line, excluding any trailing newline\n"
    "    %[-][WIDTH][.[PREC]]{doxX}n  printf-style spec for input line number",
    "  Both GFMT and LFMT may contain:\n"
    "    %%  %\n"
    "    %c'C'  the single character C\n"
    "    %c'\\OOO'  the character with octal code OOO\n"
    "    C    the character C (other characters represent themselves)",
    "",
    "-d, --minimal            try hard to find a smaller set of changes",
    "    --algorithm=ALG      search with ALG: 'default', 'minimal' (as -d),\n"
    "                           'patience' or 'histogram' (rare lines first)",
    "    --anchored=TEXT      match first the lines that begin with TEXT and\n"
    "                           occur once in each file",
    "    --horizon-lines=NUM  keep NUM lines of the common prefix and suffix",
    "    --speed-large-files  assume large files and many scattered small changes",
    "    --indent-heuristic   place blocks of changes where a reader expects them",
    "    --no-indent-heuristic\n"
    "                         place them as low as they go (the default)",
    "",
    "    --help               display this help and exit",
    "-v, --version            output version information and exit",
    "",
    "FILES are 'FILE1 FILE2' or 'DIR1 DIR2' or 'DIR FILE...' or 'FILE... DIR'.",
    "If --from-file or --to-file is given, there are no restrictions on FILE(s).",
    "If a FILE is '-', read standard input.",
    "Exit status is 0 if inputs are the same, 1 if different, 2 if trouble.",
    "",
    "For reading, 'kelvo -u --algorithm=histogram --indent-heuristic --color'",
    "is usually best; the default listing is the stable one for scripts.",
]

TRAILER = ("\nReport bugs to: bugs@tessary.example.org\n"
           "tessary home page: <https://tessary.example.org/>\n"
           "General help using tessary: <https://tessary.example.org/help/>\n")


def layout(row):
    """Inner lines gain two blanks; the last one too unless it starts with
    a letter."""
    if not row:
        return "\n"
    lines = row.split("\n")
    out = "".join("  " + line + "\n" for line in lines[:-1])
    last = lines[-1]
    return out + ("  " if last[:1] in (" ", "-") else "") + last + "\n"


def help_text(name="kelvo"):
    return ("Usage: %s [OPTION]... FILES\n" % name
            + "Compare FILES line by line.\n\n"
            + "Mandatory arguments to long options are mandatory for short options too.\n"
            + "".join(layout(r) for r in ROWS) + TRAILER).encode()


HELP = help_text()

VERSION = (b"kelvo (tessary) 1.0\n"
           b"Copyright (C) 2026 the tessary authors\n"
           b"License MIT: you may use, copy, change and pass on this program freely,\n"
           b"provided this notice travels with it.\n"
           b"It comes with no warranty of any kind, to the extent permitted by law.\n"
           b"\n"
           b"Written by the tessary front-end team, the tessary input team, "
           b"the tessary engine team,\n"
           b"the tessary output team, and the tessary listings team.\n")


def check_help_margins(ctx):
    status, out, err = ctx.run(["kelvo", "--help"])
    assert (status, err) == (0, b""), (status, err)
    lines = out.decode().split("\n")
    assert "FILES are 'FILE1 FILE2' or 'DIR1 DIR2' or 'DIR FILE...' or 'FILE... DIR'." in lines
    assert "  -q, --brief                   report only when files differ" in lines
    assert "      --normal                  output a normal kelvo (the default)" in lines
    assert " " * 34 + "(can be repeated)" in lines, "the --label row keeps 32 + 2 blanks"
    assert " " * 36 + "FILE1 can be a directory" in lines
    for line in lines:
        if line.lstrip().startswith("-"):
            assert line.startswith("  "), line


def check_full_stdout(ctx):
    for args in ("kelvo --help", "kelvo --version", "kelvo -s a a"):
        ctx.write("a", b"x\n")
        status, out, err = ctx.run(["sh", "-c", args + " >/dev/full"])
        assert status == 2, (args, status)
        assert err in (b"kelvo: write failed\n",
                       b"kelvo: standard output: No space left on device\n"), (args, err)


def check_closed_stdout(ctx):
    status, out, err = ctx.run(["sh", "-c", "kelvo --version >&-"])
    assert status == 2, status
    assert err in (b"kelvo: write failed\n",
                   b"kelvo: standard output: Bad file descriptor\n"), err
    # The report of identical files fails as well.
    ctx.write("a", b"x\n")
    status, out, err = ctx.run(["sh", "-c", "kelvo -s a a >&-"])
    assert status == 2, status


def check_program_path(ctx):
    import os
    os.mkdir(ctx.path("bin"))
    os.symlink(os.path.join(ctx.bindir, "kelvo"), ctx.path("bin", "kelvo"))
    status, out, err = ctx.run(["./bin/kelvo", "a", "b"])
    assert status == 2, status
    assert err == (b"./bin/kelvo: a: No such file or directory\n"
                   b"./bin/kelvo: b: No such file or directory\n"), err
    status, out, err = ctx.run(["./bin/kelvo", "--help"])
    assert out == help_text("./bin/kelvo"), out
    status, out, err = ctx.run(["./bin/kelvo", "--version"])
    assert out.startswith(b"kelvo (tessary) 1.0\n"), out


def check_ambiguous(ctx):
    status, out, err = ctx.run(["kelvo", "--suppress", "a", "b"])
    assert status == 2, status
    lines = err.split(b"\n")
    assert lines[0].startswith(b"kelvo: option '--suppress' is ambiguous; possibilities:"), err
    assert b"'--suppress-common-lines'" in lines[0] and b"'--suppress-blank-empty'" in lines[0]
    assert lines[1:] == TRY.split(b"\n"), err


def check_paginate_with_ignored_sigchld(ctx):
    # An ignored SIGCHLD survives exec; -l must restore it to wait for pr.
    ctx.write("a", b"a\n")
    ctx.write("b", b"b\n")
    status, out, err = ctx.run(["sh", "-c", "trap '' CHLD; exec kelvo -l a b"])
    assert (status, err) == (1, b""), (status, err)
    assert b"kelvo -l a b" in out and b"\n1c1\n< a\n---\n> b\n" in out, out


def header_words(out, tail):
    """The option words of a directory pair's header line, read back by a
    POSIX shell's rules."""
    end = out.index(tail)
    words = shlex.split(out[:end].decode("latin-1"), posix=True)
    assert words[0] == "kelvo", words
    return words[1:]


def check_switch_string_round_trip(ctx):
    ctx.write("d1/x", b"1\n")
    ctx.write("d2/x", b"2\n")
    tail = b" d1/x d2/x\n1c1\n"
    alphabet = "ab-_.,:/=~#{}[]*?!$&'\"()<>;|^`\\ \t\n%+@"
    rng = random.Random(7)
    for trial in range(60):
        words = []
        for _ in range(rng.randint(1, 4)):
            # "zz" keeps the pattern from excluding the entry x.
            word = "zz" + "".join(rng.choice(alphabet) for _ in range(rng.randint(0, 6)))
            words += ["-x", word]
        for lone in ("{", "}", "~", "#", "", "a{", "}}"):
            if rng.random() < 0.15:
                words += ["-F", lone]
        args = ["kelvo"] + words + ["-r", "--", "d1", "d2"]
        status, out, err = ctx.run(args)
        assert (status, err) == (1, b""), (args, status, err)
        assert header_words(out, tail) == words + ["-r", "--"], (args, out)
    # The check itself rejects a header whose quoting went wrong.
    status, out, err = ctx.run(["kelvo", "-x", "zz'a b", "-r", "d1", "d2"])
    assert header_words(out, tail) == ["-x", "zz'a b", "-r"], out
    broken = out.replace(b"'\\''", b"'", 1)
    try:
        assert header_words(broken, tail) == ["-x", "zz'a b", "-r"]
    except (AssertionError, ValueError):
        pass
    else:
        raise AssertionError("a corrupted header passed the check")


def po_entry(msgid, msgstr):
    quote = lambda t: '"' + t.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'
    return "msgid %s\nmsgstr %s\n\n" % (quote(msgid), quote(msgstr))


FILES_ROW = next(row for row in ROWS if row.startswith("FILES are"))


def check_translated_catalog(ctx):
    """Help rows, report lines and file-type names are looked up when
    printed; the margin rule applies to the translated row."""
    localedir = os.environ.get("TESSARY_TEST_LOCALEDIR", "")
    if not os.path.isabs(localedir):
        raise Skipped("no locale directory for test catalogs")
    lang = "xx_KELVO"
    target = os.path.join(localedir, lang, "LC_MESSAGES")
    os.makedirs(target, exist_ok=True)
    po = ctx.path("kelvo.po")
    with open(po, "w") as f:
        f.write('msgid ""\nmsgstr "Content-Type: text/plain; charset=UTF-8\\n"\n\n')
        f.write(po_entry(ROWS[1], "brief row, now a sentence"))
        f.write(po_entry(FILES_ROW, " files row, now indented\nand two lines"))
        f.write(po_entry("Files %s and %s are identical\n", "Same: %s %s\n"))
        f.write(po_entry("regular file", "ordinary file"))
    subprocess.run(["msgfmt", "-o", os.path.join(target, "tessary.mo"), po], check=True)
    env = {"LC_ALL": "C.UTF-8", "LANGUAGE": lang}
    status, out, err = ctx.run(["kelvo", "--help"], env=env)
    lines = out.decode().split("\n")
    assert status == 0 and "brief row, now a sentence" in lines, out
    assert "   files row, now indented" in lines and "and two lines" in lines, out
    ctx.write("f", b"1\n")
    ctx.write("d/f/x", b"")
    status, out, err = ctx.run(["kelvo", "-s", "f", "f"], env=env)
    assert (status, out) == (0, b"Same: f f\n"), (status, out)
    status, out, err = ctx.run(["kelvo", "f", "d"], env=env)
    assert out == b"File f is a ordinary file while file d/f is a directory\n", out


def usage(name, args, message, **kw):
    return Case(name, ["kelvo"] + args, stderr=b"kelvo: " + message + b"\n" + TRY, status=2, **kw)


def fatal(name, args, message, **kw):
    return Case(name, ["kelvo"] + args, stderr=b"kelvo: " + message + b"\n", status=2, **kw)


AB = {"a": b"a\n", "b": b"b\n"}

CASES = [
    Case("help", ["kelvo", "--help"], stdout=HELP),
    Case("help-abbreviated", ["kelvo", "--he"], stdout=HELP),
    Case("help-ignores-later-options", ["kelvo", "--help", "-c", "-u", "x"], stdout=HELP),
    usage("options-before-help-are-checked", ["-c", "-u", "--help"],
          b"conflicting output style options"),
    Case("version", ["kelvo", "--version"], stdout=VERSION),
    Case("version-short", ["kelvo", "-v", "missing"], stdout=VERSION),
    Check("help-margins", check_help_margins),
    Check("full-stdout", check_full_stdout),
    Check("closed-stdout", check_closed_stdout),
    Check("program-path", check_program_path),
    Check("translated-catalog", check_translated_catalog),
    Check("paginate-ignored-sigchld", check_paginate_with_ignored_sigchld),
    Check("switch-string-round-trip", check_switch_string_round_trip),
    Case("switch-string-empty-word", ["kelvo", "-S", "", "-r", "d1", "d2"], status=1,
         files={"d1/x": b"1\n", "d2/x": b"2\n"},
         stdout=b"kelvo -S '' -r d1/x d2/x\n1c1\n< 1\n---\n> 2\n"),

    usage("no-operands", [], b"missing operand after 'kelvo'"),
    usage("one-operand", ["a"], b"missing operand after 'a'"),
    usage("one-operand-after-option", ["a", "-q"], b"missing operand after '-q'"),
    usage("three-operands", ["a", "b", "c"], b"extra operand 'c'"),
    usage("unknown-option", ["--bogus", "a", "b"], b"unrecognized option '--bogus'"),
    usage("unknown-short", ["-k", "a", "b"], b"invalid option -- 'k'"),
    usage("missing-argument", ["a", "b", "-W"], b"option requires an argument -- 'W'"),
    Check("ambiguous", check_ambiguous),
    Case("abbreviated", ["kelvo", "--ignore-c", "--rep", "a", "a"],
         stdout=b"Files a and a are identical\n", files=AB),
    usage("posixly-correct", ["a", "b", "-u"], b"extra operand '-u'", env={"POSIXLY_CORRECT": "1"}),
    Case("options-after-operands", ["kelvo", "a", "b", "-s"], stdout=b"Files a and b are identical\n",
         files={"a": b"1\n", "b": b"1\n"}),
    Case("double-dash", ["kelvo", "-s", "--", "-a", "-a"], stdout=b"Files -a and -a are identical\n",
         files={"-a": b"1\n"}),
    usage("style-conflict", ["-c", "-u", "a", "b"], b"conflicting output style options"),
    usage("style-conflict-ed-rcs", ["-e", "-n", "a", "b"], b"conflicting output style options"),
    usage("style-conflict-ifdef-side", ["--line-format=x", "-y", "a", "b"],
          b"conflicting output style options"),
    usage("bad-context", ["-C", "3x", "a", "b"], b"invalid context length '3x'"),
    usage("bad-unified", ["--unified=-", "a", "b"], b"invalid context length '-'"),
    usage("bad-width", ["-W", "0", "a", "b"], b"invalid width '0'"),
    usage("bad-width-suffix", ["--width=8x", "a", "b"], b"invalid width '8x'"),
    usage("bad-tabsize", ["--tabsize=0", "a", "b"], b"invalid tabsize '0'"),
    usage("bad-horizon", ["--horizon-lines=1k", "a", "b"], b"invalid horizon length '1k'"),
    fatal("width-conflict", ["-W", "80", "-W", "90", "a", "b"], b"conflicting width options"),
    fatal("tabsize-conflict", ["--tabsize=2", "--tabsize=4", "a", "b"],
          b"conflicting tabsize options"),
    fatal("third-label", ["-L", "x", "-L", "y", "-L", "z", "a", "b"],
          b"too many file label options"),
    Case("same-width-twice", ["kelvo", "-W", "80", "-W", "80", "a", "a"], files=AB),
    # Widths and tab sizes too large to use as given still conflict when
    # they differ, and agree when they are the same.
    fatal("huge-widths-conflict", ["-W", "3000000000000000000", "-W", "4000000000000000000",
                                   "a", "a"], b"conflicting width options", files=AB),
    fatal("huge-tabsizes-conflict", ["--tabsize=3000000000000000000",
                                     "--tabsize=4000000000000000000", "a", "a"],
          b"conflicting tabsize options", files=AB),
    Case("huge-width-twice", ["kelvo", "-W", "3000000000000000000", "-W", "3000000000000000000",
                              "--tabsize=3000000000000000000", "--tabsize=3000000000000000000",
                              "a", "a"], files=AB),
    Case("conflicting-starting-file", ["kelvo", "-S", "a", "-S", "b", "a", "b"],
         stderr=b"kelvo: conflicting -S option value 'b'\n" + TRY, status=2),
    Case("conflicting-from-file", ["kelvo", "--from-file=a", "--from-file=b"],
         stderr=b"kelvo: conflicting --from-file option value 'b'\n" + TRY, status=2),
    Case("conflicting-line-format", ["kelvo", "--line-format=L", "--new-line-format=M", "a"],
         stderr=b"kelvo: conflicting --new-line-format option value 'M'\n" + TRY, status=2),
    Case("conflicting-group-format", ["kelvo", "-D", "X", "--new-group-format=N", "a"],
         stderr=b"kelvo: conflicting --new-group-format option value 'N'\n" + TRY, status=2),
    fatal("from-and-to-file", ["--from-file=a", "--to-file=b", "c"],
          b"--from-file and --to-file both specified"),
    fatal("exclude-from-missing", ["-X", "nonesuch", "a", "b"],
          b"nonesuch: No such file or directory"),
    # A bad pattern is reported and dropped; the run goes on.
    Case("bad-pattern-dropped", ["kelvo", "-q", "-I", "a\\(", "a", "a"],
         stderr=b"kelvo: a\\(: Unmatched ( or \\(\n", files=AB),
    Case("bad-function-pattern-dropped", ["kelvo", "-F", "[", "a", "a"],
         stderr=b"kelvo: [: Invalid regular expression\n", files=AB),
]
