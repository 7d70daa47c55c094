"""kelvo3: command line, operands, the common-file choice and the checks
made before any comparer starts."""
import os

from harness import Case, Check, Dir, File
from kelvo3_tools import comparer, lines

CMP = "--kelvo-program=./cmp.py"
THREE = {"cmp.py": comparer(), "my": lines("m"), "old": lines("o"), "yours": lines("y")}
HINT = "kelvo3: Try 'kelvo3 --help' for more information.\n"

HELP = """Usage: kelvo3 [OPTION]... MYFILE OLDFILE YOURFILE
Compare three files line by line.

Mandatory arguments to long options are mandatory for short options too.
  -A, --show-all              output all changes, bracketing conflicts

  -e, --ed                    output ed script incorporating changes
                                from OLDFILE to YOURFILE into MYFILE
  -E, --show-overlap          like -e, but bracket conflicts
  -3, --easy-only             like -e, but incorporate only nonoverlapping changes
  -x, --overlap-only          like -e, but incorporate only overlapping changes
  -X                          like -x, but bracket conflicts
  -i                          append 'w' and 'q' commands to ed scripts

  -m, --merge                 output actual merged file, according to
                                -A if no other options are given

  -a, --text                  treat all files as text
      --strip-trailing-cr     strip trailing carriage return on input
      --algorithm=ALG         compare with ALG: 'default', 'minimal',
                                'patience' or 'histogram'
      --anchored=TEXT         match first the lines that begin with TEXT
                                and occur once in each file
      --indent-heuristic      place sliding blocks by their indentation
      --no-indent-heuristic   place them as low as they go (the default)
  -T, --initial-tab           make tabs line up by prepending a tab
      --kelvo-program=PROGRAM  use PROGRAM to compare files
  -L, --label=LABEL           use LABEL instead of file name
                                (can be repeated up to three times)

      --help                  display this help and exit
  -v, --version               output version information and exit

The default output format is a somewhat human-readable representation of
the changes.

The -e, -E, -x, -X (and corresponding long) options cause an ed script
to be output instead of the default.

Finally, the -m (--merge) option causes kelvo3 to do the merge internally
and output the actual merged file.  For unusual input, this is more
robust than using ed.

If a FILE is '-', read standard input.
Exit status is 0 if successful, 1 if conflicts, 2 if trouble.

Report bugs to: bugs@tessary.example.org
tessary home page: <https://tessary.example.org/>
General help using tessary: <https://tessary.example.org/help/>
"""

VERSION = """kelvo3 (tessary) 1.0
Copyright (C) 2026 the tessary authors
License MIT: you may use, copy, change and pass on this program freely,
provided this notice travels with it.
It comes with no warranty of any kind, to the extent permitted by law.

Written by the kelvo3 team.
"""


def usage_error(name, args, message):
    return Case(name, ["kelvo3"] + args, stderr="kelvo3: " + message + "\n" + HINT, status=2)


def runs(name, args, expected_log, stdin=None):
    """The comparer's argument vectors, one line per run, in run order."""
    def check(ctx):
        ctx.write("cmp.py", comparer())
        for n, data in (("my", lines("m")), ("old", lines("o")), ("yours", lines("y"))):
            ctx.write(n, data)
        status, _, err = ctx.run(["kelvo3", CMP] + args, stdin=stdin)
        assert status in (0, 1) and err == b"", (status, err)
        assert ctx.read("argv.log").decode() == expected_log, ctx.read("argv.log")
    return Check(name, check)


def no_child(name, args, stderr, files):
    """Stops with the given diagnostic before any comparer starts."""
    def check(ctx):
        ctx.write("cmp.py", comparer())
        for path, data in files.items():
            ctx.write(path, data)
        status, out, err = ctx.run(["kelvo3", CMP] + args)
        assert (status, out, err) == (2, b"", stderr.encode()), (status, out, err)
        assert not os.path.exists(ctx.path("argv.log")), "a comparer was started"
    return Check(name, check)


def full_output(ctx):
    status, out, err = ctx.run(["sh", "-c", "kelvo3 --help > /dev/full"])
    assert (status, out, err) == (2, b"", b"kelvo3: standard output: No space left on device\n"), \
        (status, err)


CASES = [
    Case("help", ["kelvo3", "--help"], stdout=HELP),
    Case("help_ends_parsing", ["kelvo3", "-e", "-A", "--help", "x"], stdout=HELP),
    Case("version", ["kelvo3", "--version"], stdout=VERSION),
    Case("version_short", ["kelvo3", "-v"], stdout=VERSION),
    Check("help_full_output", full_output),
    usage_error("no_operands", [], "missing operand after 'kelvo3'"),
    usage_error("two_operands", ["a", "b"], "missing operand after 'b'"),
    # The last word as typed, before options are moved ahead of operands.
    usage_error("two_operands_then_option", ["a", "b", "-e"], "missing operand after '-e'"),
    usage_error("four_operands", ["a", "b", "c", "d", "e"], "extra operand 'd'"),
    usage_error("bad_option", ["-q", "a", "b", "c"], "invalid option -- 'q'"),
    usage_error("bad_long_option", ["--bogus", "a", "b", "c"], "unrecognized option '--bogus'"),
    usage_error("label_needs_argument", ["-A", "a", "b", "c", "-L"],
                "option requires an argument -- 'L'"),
    usage_error("two_mode_options", ["-e", "-A", "a", "b", "c"], "incompatible options"),
    usage_error("mode_option_twice", ["-x", "-x", "a", "b", "c"], "incompatible options"),
    usage_error("easy_and_show_overlap", ["-3", "--show-overlap", "a", "b", "c"],
                "incompatible options"),
    usage_error("merge_and_final_write", ["-m", "-i", "a", "b", "c"], "incompatible options"),
    usage_error("label_without_brackets", ["-L", "x", "a", "b", "c"], "incompatible options"),
    usage_error("label_with_plain_ed", ["-e", "-L", "x", "a", "b", "c"], "incompatible options"),
    usage_error("label_with_merge_ed", ["-m", "-e", "-L", "x", "a", "b", "c"],
                "incompatible options"),
    usage_error("fourth_label", ["-A", "-L", "1", "-L", "2", "-L", "3", "-L", "4", "a", "b", "c"],
                "too many file label options"),
    # Checked after the options, before the operands.
    usage_error("incompatible_before_operands", ["-e", "-E"], "incompatible options"),
    Case("two_stdin_old_yours", ["kelvo3", "a", "-", "-"],
         stderr="kelvo3: '-' specified for more than one input file\n", status=2),
    Case("bad_algorithm", ["kelvo3", "--algorithm=fast", "a", "b", "c"],
         stderr="kelvo3: invalid argument 'fast' for '--algorithm'\n" + HINT, status=2),
    Case("two_stdin_my_yours", ["kelvo3", "-m", "-", "b", "-"],
         stderr="kelvo3: '-' specified for more than one input file\n", status=2),
    Case("two_stdin_my_old", ["kelvo3", "-", "-", "c"],
         stderr="kelvo3: '-' specified for more than one input file\n", status=2),
    no_child("directory_operand", ["my", "d", "yours"], "kelvo3: d: Is a directory\n",
             {"my": lines("m"), "d": Dir(), "yours": lines("y")}),
    no_child("missing_operand_file", ["-m", "my", "old", "gone"],
             "kelvo3: gone: No such file or directory\n", {"my": lines("m"), "old": lines("o")}),
    no_child("first_bad_operand_wins", ["nope", "d", "gone"],
             "kelvo3: nope: No such file or directory\n", {"d": Dir()}),
    # The common file and the order of the runs: the slot-1 run comes first.
    runs("runs_listing", ["my", "old", "yours"],
         "--horizon-lines=100 -- old yours\n--horizon-lines=100 -- my yours\n"),
    runs("runs_ed", ["-e", "my", "old", "yours"],
         "--horizon-lines=100 -- yours old\n--horizon-lines=100 -- my old\n"),
    runs("runs_merge", ["-m", "my", "old", "yours"],
         "--horizon-lines=100 -- yours old\n--horizon-lines=100 -- my old\n"),
    runs("runs_merge_old_stdin", ["-m", "my", "-", "yours"],
         "--horizon-lines=100 -- - yours\n--horizon-lines=100 -- my yours\n", stdin=lines("o")),
    runs("runs_listing_yours_stdin", ["my", "old", "-"],
         "--horizon-lines=100 -- - old\n--horizon-lines=100 -- my old\n", stdin=lines("y")),
    runs("runs_pass_options", ["-a", "--strip-trailing-cr", "-T", "-i", "my", "old", "yours"],
         "-a --strip-trailing-cr --horizon-lines=100 -- old yours\n"
         "-a --strip-trailing-cr --horizon-lines=100 -- my yours\n"),
    runs("runs_pass_search_options",
         ["--algorithm=patience", "--anchored", "int ", "--indent-heuristic", "--anchored=}",
          "--no-indent-heuristic", "--algorithm", "histogram", "my", "old", "yours"],
         "--algorithm patience --anchored int  --indent-heuristic --anchored } "
         "--no-indent-heuristic --algorithm histogram --horizon-lines=100 -- old yours\n"
         "--algorithm patience --anchored int  --indent-heuristic --anchored } "
         "--no-indent-heuristic --algorithm histogram --horizon-lines=100 -- my yours\n"),
    runs("runs_options_after_operands", ["my", "old", "yours", "--ed"],
         "--horizon-lines=100 -- yours old\n--horizon-lines=100 -- my old\n"),
    runs("runs_abbreviated", ["--show-a", "--lab=M", "my", "old", "yours"],
         "--horizon-lines=100 -- yours old\n--horizon-lines=100 -- my old\n"),
]
