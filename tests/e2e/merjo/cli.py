"""merjo's command line: help, version, usage errors, and the argument
vector handed to the comparer it becomes without -o (a stand-in that
prints its arguments shows it)."""
import os
import subprocess

from harness import Case, Check, File

HELP = """Usage: merjo [OPTION]... FILE1 FILE2
Side-by-side merge of differences between FILE1 and FILE2.

Mandatory arguments to long options are mandatory for short options too.
  -o, --output=FILE            operate interactively, sending output to FILE

  -i, --ignore-case            consider upper- and lower-case to be the same
  -E, --ignore-tab-expansion   ignore changes due to tab expansion
  -Z, --ignore-trailing-space  ignore white space at line end
  -b, --ignore-space-change    ignore changes in the amount of white space
  -W, --ignore-all-space       ignore all white space
  -B, --ignore-blank-lines     ignore changes whose lines are all blank
  -I, --ignore-matching-lines=RE  ignore changes all whose lines match RE
      --strip-trailing-cr      strip trailing carriage return on input
  -a, --text                   treat all files as text

  -w, --width=NUM              output at most NUM (default 130) print columns
                                 (at a terminal: the terminal's width)
  -l, --left-column            output only the left column of common lines
  -s, --suppress-common-lines  do not output common lines

  -t, --expand-tabs            expand tabs to spaces in output
      --tabsize=NUM            tab stops at every NUM (default 8) print columns
      --color[=WHEN]           color the output: WHEN is 'never' (default),
                                 'always', or 'auto' (bare --color: when the
                                 output is a terminal)
      --palette=PALETTE        colors KEY=SGR:..., overriding TESSARY_COLORS
                                 (the KEYs of 'kelvo --help')
      --color-moved[=MODE]     color moved lines (the MODEs of 'kelvo --help')
      --color-moved-ws=WS      white space ignored when matching moved lines

  -d, --minimal                try hard to find a smaller set of changes
  -H, --speed-large-files      assume large files, many scattered small changes
      --algorithm=ALG          compare with ALG: 'default', 'minimal',
                                 'patience' or 'histogram'
      --anchored=TEXT          match first the lines that begin with TEXT
                                 and occur once in each file
      --indent-heuristic       place sliding blocks by their indentation
      --no-indent-heuristic    place them as low as they go (the default)
      --kelvo-program=PROGRAM   use PROGRAM to compare files

      --help                   display this help and exit
  -v, --version                output version information and exit

If a FILE is '-', read standard input.
Exit status is 0 if inputs are the same, 1 if different, 2 if trouble.

Report bugs to: bugs@tessary.example.org
tessary home page: <https://tessary.example.org/>
General help using tessary: <https://tessary.example.org/help/>
"""

VERSION = """merjo (tessary) 1.0
Copyright (C) 2026 the tessary authors
License MIT: you may use, copy, change and pass on this program freely,
provided this notice travels with it.
It comes with no warranty of any kind, to the extent permitted by law.

Written by the merjo team.
"""

TRY = "merjo: Try 'merjo --help' for more information.\n"

# Prints each argument (argv[0] included) in angle brackets, exits 1.
ECHO = {"echo": File("#!/bin/sh\nprintf '<%s>' \"$0\" \"$@\"\necho\nexit 1\n", 0o755)}


def passed(*words):
    return "<./echo>" + "".join("<%s>" % w for w in words) + "\n"


PASS_THROUGH = [
    ("suppress", ["-s"], ["--suppress-common-lines", "-y"]),
    ("crossed-letters", ["-w", "80", "-W"], ["-W", "80", "-w", "-y"]),
    ("every-short", ["-a", "-b", "-B", "-d", "-E", "-H", "-i", "-I", "^#", "-l", "-t", "-Z"],
     ["-a", "-b", "-B", "-d", "-E", "-H", "-i", "-I", "^#", "--left-column", "-t", "-Z", "-y"]),
    ("every-long", ["--text", "--ignore-space-change", "--ignore-blank-lines", "--minimal",
                    "--ignore-tab-expansion", "--speed-large-files", "--ignore-case",
                    "--ignore-matching-lines=x", "--left-column", "--expand-tabs",
                    "--width=70", "--ignore-all-space", "--ignore-trailing-space",
                    "--strip-trailing-cr", "--tabsize", "4", "--suppress-common-lines"],
     ["-a", "-b", "-B", "-d", "-E", "-H", "-i", "-I", "x", "--left-column", "-t", "-W", "70",
      "-w", "-Z", "--strip-trailing-cr", "--tabsize", "4", "--suppress-common-lines", "-y"]),
    ("search", ["--algorithm=patience", "--anchored", "int ", "--indent-heuristic",
                "--no-indent-heuristic", "--algorithm", "histogram"],
     ["--algorithm", "patience", "--anchored", "int ", "--indent-heuristic",
      "--no-indent-heuristic", "--algorithm", "histogram", "-y"]),
    ("values-unexamined", ["-w", "nonsense", "--tabsize=-3"],
     ["-W", "nonsense", "--tabsize", "-3", "-y"]),
]

CASES = [
    Case("help", ["merjo", "--help"], stdout=HELP),
    Case("help-stops-parsing", ["merjo", "--help", "--bogus"], stdout=HELP),
    Case("version", ["merjo", "-v"], stdout=VERSION),
    Case("version-long", ["merjo", "--version", "a"], stdout=VERSION),
    Case("no-operands", ["merjo"], stderr="merjo: missing operand after 'merjo'\n" + TRY, status=2),
    Case("one-operand", ["merjo", "-s", "a"], stderr="merjo: missing operand after 'a'\n" + TRY,
         status=2),
    Case("extra-operand", ["merjo", "a", "b", "c", "d"],
         stderr="merjo: extra operand 'c'\n" + TRY, status=2),
    Case("bad-option-before-help", ["merjo", "--bogus", "--help"],
         stderr="merjo: unrecognized option '--bogus'\n" + TRY, status=2),
    Case("bad-letter", ["merjo", "-x", "a", "b"],
         stderr="merjo: invalid option -- 'x'\n" + TRY, status=2),
    Case("missing-argument", ["merjo", "a", "b", "-o"],
         stderr="merjo: option requires an argument -- 'o'\n" + TRY, status=2),
    Case("exec-failure", ["merjo", "--kelvo-program=./nosuch", "a", "b"],
         stderr="merjo: ./nosuch: No such file or directory\n", status=2),
    Case("dash-dash-operands", ["merjo", "--kelvo-program=./echo", "--", "-s", "b"],
         stdout=passed("-y", "--", "-s", "b"), status=1, files=ECHO),
    Case("comparer-status-is-merjo-status", ["merjo", "--kelvo-program=./zero", "a", "b"],
         stdout="same\n", files={"zero": File("#!/bin/sh\necho same\n", 0o755)}),
] + [
    Case("passes-" + name, ["merjo", "--kelvo-program=./echo"] + opts + ["a", "b"],
         stdout=passed(*(want + ["--", "a", "b"])), status=1, files=ECHO)
    for name, opts, want in PASS_THROUGH
]


def help_to_full_device(ctx):
    with open("/dev/full", "wb") as full:
        proc = subprocess.run(["merjo", "--help"], executable=os.path.join(ctx.bindir, "merjo"), stdout=full,
                              stderr=subprocess.PIPE, env=ctx.env())
    assert proc.returncode == 2, proc.returncode
    assert proc.stderr == b"merjo: standard output: No space left on device\n", proc.stderr


CASES.append(Check("help-to-full-device", help_to_full_device))
