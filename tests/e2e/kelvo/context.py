"""kelvo -c / -C: hunk grouping, ranges, marks, file headers, labels,
function lines, ignorable blank lines and white-space-equal lines.

Property checks over generated pairs (fixed seeds, see kelvo_tools): patch
turns the old file into the new one with kelvo's context listings, and the
listings match the model byte for byte; one corrupted run each shows that
the check can fail."""

from harness import Case, Check, File, must_fail
from kelvo_tools import LABELS, apply_patch, corrupted, model_check, patch_check, swap_marks

M = 1362477600  # Tue Mar  5 10:00:00 2013 UTC
STAMP = "Tue Mar  5 10:00:00 2013"


def nums(n):
    return "".join("%d\n" % k for k in range(1, n + 1))


def repl(n, changes):
    """Lines 1..n with the lines in `changes` replaced by their texts."""
    return "".join(changes.get(k, "%d\n" % k) for k in range(1, n + 1))


def pair(old, new):
    return {"a": File(old, mtime=M), "b": File(new, mtime=M + 1)}


def head(mark0="***", mark1="---"):
    return "%s a\t%s\n%s b\tTue Mar  5 10:00:01 2013\n" % (mark0, STAMP, mark1)


def ctx(first, last, flags=None, text=None):
    """Context-style lines first..last: '  N' unless flagged."""
    flags, text = flags or {}, text or {}
    return "".join("%s %s" % (flags.get(k, " "), text.get(k, "%d\n" % k))
                   for k in range(first, last + 1))


STARS = "***************\n"


def lines(texts):
    return "".join(t + "\n" for t in texts)


def shown(texts, first, last, flags):
    """Context-style lines first..last (1-based) of a list of texts."""
    return "".join("%s %s\n" % (flags.get(k, " "), texts[k - 1]) for k in range(first, last + 1))


# Changes at lines 1, 9 and 26; the only function line is line 2.
P_OLD = ["  x", "fun_one(void)"] + ["  a"] * 6 + ["  b"] + ["  a"] * 16 + ["  c", "  a"]
P_NEW = ["  X", "fun_one(void)"] + ["  a"] * 6 + ["  B"] + ["  a"] * 16 + ["  C", "  a"]

CASES = [
    Case("six_unchanged_lines_between_share_a_hunk", ["kelvo", "-c", "a", "b"],
         files=pair(nums(20), repl(20, {10: "X\n", 17: "Y\n"})),
         stdout=head() + STARS + "*** 7,20 ****\n" + ctx(7, 20, {10: "!", 17: "!"})
         + "--- 7,20 ----\n" + ctx(7, 20, {10: "!", 17: "!"}, {10: "X\n", 17: "Y\n"}),
         status=1),
    Case("seven_unchanged_lines_between_split_hunks", ["kelvo", "-c", "a", "b"],
         files=pair(nums(20), repl(20, {10: "X\n", 18: "Y\n"})),
         stdout=head() + STARS + "*** 7,13 ****\n" + ctx(7, 13, {10: "!"})
         + "--- 7,13 ----\n" + ctx(7, 13, {10: "!"}, {10: "X\n"})
         + STARS + "*** 15,20 ****\n" + ctx(15, 20, {18: "!"})
         + "--- 15,20 ----\n" + ctx(15, 20, {18: "!"}, {18: "Y\n"}),
         status=1),
    Case("context_0_one_line_between_two_hunks", ["kelvo", "-C", "0", "a", "b"],
         files=pair(nums(5), repl(5, {2: "X\n", 4: "Y\n"})),
         stdout=head() + STARS + "*** 2 ****\n! 2\n--- 2 ----\n! X\n"
         + STARS + "*** 4 ****\n! 4\n--- 4 ----\n! Y\n",
         status=1),
    Case("insertion_only_shows_old_range_line_alone", ["kelvo", "-c", "a", "b"],
         files=pair(nums(10), "1\n2\n3\n4\nA\nB\n5\n6\n7\n8\n9\n10\n"),
         stdout=head() + STARS + "*** 2,7 ****\n--- 2,9 ----\n"
         + ctx(2, 4) + "+ A\n+ B\n" + ctx(5, 7),
         status=1),
    Case("whole_file_deleted", ["kelvo", "-c", "a", "b"], files=pair("x\ny\n", ""),
         stdout=head() + STARS + "*** 1,2 ****\n- x\n- y\n--- 0 ----\n", status=1),
    Case("context_stops_at_first_and_last_line", ["kelvo", "-C", "2", "a", "b"],
         files=pair(nums(9), repl(9, {1: "X\n", 9: "Y\n"})),
         stdout=head() + STARS + "*** 1,3 ****\n! 1\n  2\n  3\n--- 1,3 ----\n! X\n  2\n  3\n"
         + STARS + "*** 7,9 ****\n  7\n  8\n! 9\n--- 7,9 ----\n  7\n  8\n! Y\n",
         status=1),
    Case("three_by_one_and_neighbouring_insertion", ["kelvo", "-c", "a", "b"],
         files=pair(nums(8), "1\nX\n5\nN\n6\n7\n8\n"),
         stdout=head() + STARS + "*** 1,8 ****\n  1\n! 2\n! 3\n! 4\n  5\n  6\n  7\n  8\n"
         + "--- 1,7 ----\n  1\n! X\n  5\n+ N\n  6\n  7\n  8\n",
         status=1),
    Case("labels_replace_name_and_stamp", ["kelvo", "-c", "-L", "old label", "--label=new", "a", "b"],
         files=pair("x\n", "y\n"),
         stdout="*** old label\n--- new\n" + STARS + "*** 1 ****\n! x\n--- 1 ----\n! y\n",
         status=1),
    Case("one_label_names_the_old_side_only", ["kelvo", "-c", "-L", "L", "a", "b"],
         files=pair("x\n", "y\n"),
         stdout="*** L\n--- b\tTue Mar  5 10:00:01 2013\n" + STARS
         + "*** 1 ****\n! x\n--- 1 ----\n! y\n",
         status=1),
    Case("stamp_in_a_non_c_time_locale_is_numeric", ["kelvo", "-c", "a", "b"],
         files=pair("x\n", "y\n"), env={"LC_ALL": "C.UTF-8"},
         stdout="*** a\t2013-03-05 10:00:00.000000000 +0000\n"
         "--- b\t2013-03-05 10:00:01.000000000 +0000\n" + STARS
         + "*** 1 ****\n! x\n--- 1 ----\n! y\n",
         status=1),
    Case("stamp_in_another_time_zone", ["kelvo", "-c", "a", "b"],
         files=pair("x\n", "y\n"), env={"TZ": "EST5"},
         stdout="*** a\tTue Mar  5 05:00:00 2013\n--- b\tTue Mar  5 05:00:01 2013\n" + STARS
         + "*** 1 ****\n! x\n--- 1 ----\n! y\n",
         status=1),
    Case("names_are_escaped_labels_are_not", ["kelvo", "-c", "-L", "b\tlabel", "x\ty", "b"],
         files={"x\ty": File("x\n", mtime=M), "b": File("y\n", mtime=M)},
         stdout='*** b\tlabel\n--- b\t%s\n' % STAMP + STARS + "*** 1 ****\n! x\n--- 1 ----\n! y\n",
         status=1),
    Case("escaped_name_in_the_header", ["kelvo", "-c", "x\ty", "b"],
         files={"x\ty": File("x\n", mtime=M), "b": File("y\n", mtime=M)},
         stdout='*** "x\\ty"\t%s\n--- b\t%s\n' % (STAMP, STAMP) + STARS
         + "*** 1 ****\n! x\n--- 1 ----\n! y\n",
         status=1),
    Case("identical_files_print_nothing", ["kelvo", "-c", "a", "b"], files=pair("x\n", "x\n")),
    Case("p_function_lines", ["kelvo", "-p", "a", "b"],
         files=pair(lines(P_OLD), lines(P_NEW)),
         # Hunk 1 starts at line 1: nothing above it.  Hunk 2 starts at
         # line 6 and finds line 2.  Hunk 3 starts at line 23; lines 6 to
         # 22 do not match, so it keeps line 2, above the earlier hunk.
         stdout=head() + STARS + "*** 1,4 ****\n" + shown(P_OLD, 1, 4, {1: "!"}) + "--- 1,4 ----\n"
         + shown(P_NEW, 1, 4, {1: "!"})
         + "*************** fun_one(void)\n*** 6,12 ****\n" + shown(P_OLD, 6, 12, {9: "!"})
         + "--- 6,12 ----\n" + shown(P_NEW, 6, 12, {9: "!"})
         + "*************** fun_one(void)\n*** 23,27 ****\n" + shown(P_OLD, 23, 27, {26: "!"})
         + "--- 23,27 ----\n" + shown(P_NEW, 23, 27, {26: "!"}),
         status=1),
    Case("F_function_line_cut_to_40_bytes", ["kelvo", "-C", "1", "-F", "void", "a", "b"],
         files=pair("  void other_function_with_a_quite_long_name_here(void)\n{\n  i;\n  j;\n}\n",
                    "  void other_function_with_a_quite_long_name_here(void)\n{\n  i;\n  J;\n}\n"),
         stdout=head() + "*************** void other_function_with_a_quite_long_na\n"
         "*** 3,5 ****\n    i;\n!   j;\n  }\n--- 3,5 ----\n    i;\n!   J;\n  }\n",
         status=1),
    Case("F_leading_blanks_are_skipped", ["kelvo", "-C", "0", "-F", "v", "a", "b"],
         files=pair("  void f(int)  \n{\n  i;\n", "  void f(int)  \n{\n  I;\n"),
         stdout=head() + "*************** void f(int)\n*** 3 ****\n!   i;\n--- 3 ----\n!   I;\n",
         status=1),
    Case("ignore_blank_lines_near_change_joins_far_one_vanishes",
         ["kelvo", "-c", "--ignore-blank-lines", "a", "b"],
         files=pair(nums(20), repl(20, {10: "X\n", 12: "12\n\n", 18: "18\n\n"})),
         stdout=head() + STARS + "*** 7,15 ****\n" + ctx(7, 15, {10: "!"})
         + "--- 7,16 ----\n" + ctx(7, 12, {10: "!"}, {10: "X\n"}) + "+ \n" + ctx(13, 15),
         status=1),
    Case("ignore_blank_lines_only_blank_change", ["kelvo", "-c", "-B", "a", "b"],
         files=pair("a\nb\n", "a\n\nb\n")),
    Case("white_space_equal_lines_in_each_files_form", ["kelvo", "-c", "-w", "a", "b"],
         files=pair("a\nx  y\nb\n", "A\nx y\nb\n"),
         stdout=head() + STARS + "*** 1,3 ****\n! a\n  x  y\n  b\n--- 1,3 ----\n! A\n  x y\n  b\n",
         status=1),
    Case("initial_tab_and_suppress_blank_empty", ["kelvo", "-c", "-T", "--suppress-blank-empty", "a", "b"],
         files=pair("a\n\nb\n", "a\n\nc\n"),
         stdout=head() + STARS + "*** 1,3 ****\n \ta\n\n!\tb\n--- 1,3 ----\n \ta\n\n!\tc\n",
         status=1),
    Case("missing_final_newline_marker", ["kelvo", "-c", "a", "b"], files=pair("a\nb", "a\nc"),
         stdout=head() + STARS + "*** 1,2 ****\n  a\n! b\n\\ No newline at end of file\n"
         "--- 1,2 ----\n  a\n! c\n\\ No newline at end of file\n",
         status=1),
]


CASES += [
    # An empty new range shows the line before it, even where a reader
    # could take the single number for one line.
    Case("context_0_deletion_inside_the_file", ["kelvo", "-C", "0"] + LABELS + ["a", "b"],
         files={"a": b"1\n2\n3\n4\n", "b": b"1\n2\n4\n"}, status=1,
         stdout=b"*** A\n--- B\n***************\n*** 3 ****\n- 3\n--- 2 ----\n"),
    Check("patch_context_0", patch_check(["-C", "0"], 11)),
    Check("patch_context_1", patch_check(["-C", "1"], 12)),
    Check("patch_context_3", patch_check(["-c"], 13)),
    Check("patch_catches_a_corrupted_context_listing", corrupted(["-c"], apply_patch)),
    Check("listings_match_the_model", model_check((False,))),
    Check("model_catches_a_corrupted_listing", must_fail(model_check((False,), swap_marks, 20))),
]
