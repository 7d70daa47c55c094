"""kelvo3: failures of the comparer child and of the listing it writes.

Each row names a stand-in comparer (a small shell script written by the
row) with --kelvo-program.  A script prints a prepared listing for the run
whose first file is yours (the first run with -m and -e) and another for
the run whose first file is my.
"""
from harness import Case, File
from kelvo3_tools import lines

PLAIN = {"my": lines("a", "b"), "old": lines("a", "b"), "yours": lines("a", "b")}


def script(first_run, second_run="", status=1):
    """A comparer printing first_run for (yours, old) and second_run for
    (my, old), then exiting with status."""
    body = ("#!/bin/sh\ncase \"$3\" in\nyours) printf -- '%s';;\nmy) printf -- '%s';;\nesac\n"
            "exit %d\n" % (first_run, second_run, status))
    return File(body, 0o755)


def case(name, listing, stderr, status=2, args=("-m",), second="", stdout=b"", exit_code=1,
         files=None):
    f = dict(PLAIN if files is None else files)
    f["st"] = script(listing, second, exit_code)
    return Case(name, ["kelvo3", "--kelvo-program=./st"] + list(args) + ["my", "old", "yours"],
                stdout=stdout, stderr=stderr, status=status, files=f)


def failed(text):
    return "kelvo3: kelvo failed: " + text


CASES = [
    # Starting the comparer, and its exit status.
    Case("not_found", ["kelvo3", "--kelvo-program=no-such-comparer", "my", "old", "yours"],
         stderr="kelvo3: subsidiary program 'no-such-comparer' not found\n", status=2,
         files=PLAIN),
    Case("not_executable", ["kelvo3", "--kelvo-program=./st", "my", "old", "yours"],
         stderr="kelvo3: subsidiary program './st' could not be invoked\n", status=2,
         files=dict(PLAIN, st=File("#!/bin/sh\nexit 0\n", 0o644))),
    case("exit_status_3", "", "kelvo3: subsidiary program './st' failed (exit status 3)\n",
         exit_code=3),
    case("exit_status_2", "", "kelvo3: subsidiary program './st' failed (exit status 2)\n",
         exit_code=2),
    Case("killed", ["kelvo3", "--kelvo-program=./st", "my", "old", "yours"],
         stderr="kelvo3: subsidiary program './st' failed\n", status=2,
         files=dict(PLAIN, st=File("#!/bin/sh\nkill -KILL $$\n", 0o755))),
    # The output is examined before the status.
    case("incomplete_last_line", "1c1\\n< x\\n---\\n> y",
         "kelvo3: invalid kelvo format; incomplete last line\n", exit_code=3),
    # Listing lines that are not what they should be.
    case("not_a_control_line", "Binary files yours and old differ\\n",
         failed("Binary files yours and old differ\n")),
    case("trailing_characters", "2c2x\\n< b\\n---\\n> b\\n", failed("x\n")),
    case("blank_after_comma", "1 , 2c3\\n", failed("1 , 2c3\n")),
    case("comma_without_number", "1,c1\\n", failed("1,c1\n")),
    case("no_letter", "1 1\\n", failed("1 1\n")),
    case("signed_number", "-1c1\\n", failed("-1c1\n")),
    case("reversed_range", "2,1c1\\n", failed("2,1c1\n")),
    case("range_before_add", "1,2a3\\n> x\\n", failed("1,2a3\n")),
    case("range_after_delete", "2d1,2\\n< b\\n", failed("2d1,2\n")),
    case("huge_number", "99999999999999999999c1\\n", failed("99999999999999999999c1\n")),
    case("control_line_expected", "2c2\\n< b\\n---\\n> B\\n> C\\n", failed("> C\n")),
    case("change_separator", "2c2\\n< b\\n--\\n> B\\n",
         "kelvo3: invalid kelvo format; invalid change separator\n"),
    case("change_separator_at_end", "2c2\\n< b\\n",
         "kelvo3: invalid kelvo format; invalid change separator\n"),
    case("leading_chars", "2c2\\n<b\\n---\\n> B\\n",
         "kelvo3: invalid kelvo format; incorrect leading line chars\n"),
    case("leading_chars_wrong_side", "2c2\\n> b\\n---\\n> B\\n",
         "kelvo3: invalid kelvo format; incorrect leading line chars\n"),
    case("fewer_lines_than_range", "1,2d0\\n< a\\n",
         "kelvo3: invalid kelvo format; incorrect leading line chars\n"),
    # Blanks around the letter and after the numbers are accepted.
    case("blanks_accepted", "2 c\\t2 \\n< B\\n---\\n> b\\n", "", status=0,
         stdout=lines("a", "B")),
    # The two runs disagree about the common file, or the hunks are out of
    # order or out of step with the lines between them.
    case("common_lines_disagree", "2c2\\n< B\\n---\\n> b\\n",
         "kelvo3: internal error: screwup in format of kelvo blocks\n",
         second="2c2\\n< M\\n---\\n> c\\n"),
    case("hunks_out_of_order", "2c2\\n< B\\n---\\n> b\\n1c1\\n< A\\n---\\n> a\\n",
         "kelvo3: internal error: screwup in format of kelvo blocks\n"),
    case("hunk_out_of_step", "2c1\\n< B\\n---\\n> a\\n",
         "kelvo3: internal error: screwup in format of kelvo blocks\n"),
    case("hunk_past_the_common_lines", "1,2c1,9\\n< a\\n< b\\n---\\n> a\\n",
         "kelvo3: invalid kelvo format; incorrect leading line chars\n"),
    # The merge finds MYFILE shorter than the listings say.
    case("input_file_shrank", "5c5\\n< y\\n---\\n> o\\n", "kelvo3: input file shrank\n",
         stdout=lines("a", "b")),
    # Read errors on MYFILE (reading the start of a process's own memory
    # fails): inside the region loop with the system's text, in the final
    # copy without it.
    Case("read_error_in_region", ["kelvo3", "--kelvo-program=./st", "-m", "/proc/self/mem", "old",
                                  "yours"],
         stdout="y\n", stderr="kelvo3: read failed: Input/output error\n", status=2,
         files=dict(PLAIN, st=script("1c1\\n< y\\n---\\n> a\\n"))),
    Case("read_error_in_final_copy", ["kelvo3", "--kelvo-program=./st", "-m", "/proc/self/mem",
                                      "old", "yours"],
         stderr="kelvo3: read failed\n", status=2, files=dict(PLAIN, st=script(""))),
    # MYFILE unreadable for the merge (the stand-in never opens it).
    Case("reopen_fails", ["kelvo3", "--kelvo-program=./st", "-m", "my", "old", "yours"],
         stderr="kelvo3: failed to reopen 'my' with mode 'r'\n", status=2, unprivileged=True,
         files=dict(PLAIN, my=File(lines("a"), 0o000), st=File("#!/bin/sh\nexit 0\n", 0o755))),
]
