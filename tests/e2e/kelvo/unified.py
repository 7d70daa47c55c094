"""kelvo -u / -U: ranges, hunk grouping, headers with nanoseconds and
offsets, labels and escaped names, function lines, marks and line forms."""
import os

from harness import Case, File

M = 1362477600  # 2013-03-05 10:00:00 UTC


def nums(n):
    return "".join("%d\n" % k for k in range(1, n + 1))


def repl(n, changes):
    return "".join(changes.get(k, "%d\n" % k) for k in range(1, n + 1))


def pair(old, new, names=("a", "b")):
    return {names[0]: File(old, mtime=M), names[1]: File(new, mtime=M + 1)}


def head(name0="a", name1="b"):
    return ("--- %s\t2013-03-05 10:00:00.000000000 +0000\n"
            "+++ %s\t2013-03-05 10:00:01.000000000 +0000\n" % (name0, name1))


def same(first, last):
    return "".join(" %d\n" % k for k in range(first, last + 1))


def set_nanoseconds(ctx):
    os.utime(ctx.path("a"), ns=(M * 10**9 + 123456789, M * 10**9 + 123456789))
    os.utime(ctx.path("b"), ns=(M * 10**9, (M + 1) * 10**9 + 5))


CASES = [
    Case("header_with_nanoseconds", ["kelvo", "-u", "a", "b"], files=pair("x\n", "y\n"),
         setup=set_nanoseconds,
         stdout="--- a\t2013-03-05 10:00:00.123456789 +0000\n"
         "+++ b\t2013-03-05 10:00:01.000000005 +0000\n@@ -1 +1 @@\n-x\n+y\n",
         status=1),
    Case("header_offset_of_the_time_zone", ["kelvo", "-u", "a", "b"], files=pair("x\n", "y\n"),
         env={"TZ": "CET-1"},
         stdout="--- a\t2013-03-05 11:00:00.000000000 +0100\n"
         "+++ b\t2013-03-05 11:00:01.000000000 +0100\n@@ -1 +1 @@\n-x\n+y\n",
         status=1),
    Case("U0_insertion_after_line_4", ["kelvo", "-U", "0", "a", "b"],
         files=pair(nums(10), "1\n2\n3\n4\nA\nB\n5\n6\n7\n8\n9\n10\n"),
         stdout=head() + "@@ -4,0 +5,2 @@\n+A\n+B\n", status=1),
    Case("U0_one_line_change", ["kelvo", "-U", "0", "a", "b"],
         files=pair(nums(10), repl(10, {7: "X\n"})),
         stdout=head() + "@@ -7 +7 @@\n-7\n+X\n", status=1),
    Case("U0_deletion", ["kelvo", "--unified=0", "a", "b"],
         files=pair(nums(10), "1\n2\n3\n4\n5\n6\n8\n9\n10\n"),
         stdout=head() + "@@ -7 +6,0 @@\n-7\n", status=1),
    Case("U0_one_line_between_two_hunks", ["kelvo", "-U", "0", "a", "b"],
         files=pair(nums(5), repl(5, {2: "X\n", 4: "Y\n"})),
         stdout=head() + "@@ -2 +2 @@\n-2\n+X\n@@ -4 +4 @@\n-4\n+Y\n", status=1),
    Case("six_unchanged_lines_between_share_a_hunk", ["kelvo", "-u", "a", "b"],
         files=pair(nums(20), repl(20, {10: "X\n", 17: "Y\n"})),
         stdout=head() + "@@ -7,14 +7,14 @@\n" + same(7, 9) + "-10\n+X\n" + same(11, 16)
         + "-17\n+Y\n" + same(18, 20),
         status=1),
    Case("seven_unchanged_lines_between_split_hunks", ["kelvo", "-u", "a", "b"],
         files=pair(nums(20), repl(20, {10: "X\n", 18: "Y\n"})),
         stdout=head() + "@@ -7,7 +7,7 @@\n" + same(7, 9) + "-10\n+X\n" + same(11, 13)
         + "@@ -15,6 +15,6 @@\n" + same(15, 17) + "-18\n+Y\n" + same(19, 20),
         status=1),
    Case("context_1", ["kelvo", "-U", "1", "a", "b"],
         files=pair(nums(20), repl(20, {10: "X\n", 13: "Y\n"})),
         stdout=head() + "@@ -9,6 +9,6 @@\n 9\n-10\n+X\n 11\n 12\n-13\n+Y\n 14\n",
         status=1),
    Case("whole_file_deleted", ["kelvo", "-u", "a", "b"], files=pair("x\ny\n", ""),
         stdout=head() + "@@ -1,2 +0,0 @@\n-x\n-y\n", status=1),
    Case("empty_file_filled", ["kelvo", "-u", "a", "b"], files=pair("", "x\n"),
         stdout=head() + "@@ -0,0 +1 @@\n+x\n", status=1),
    Case("labels", ["kelvo", "-u", "--label", "a/f", "--label", "b/f", "a", "b"],
         files=pair("x\n", "y\n"), stdout="--- a/f\n+++ b/f\n@@ -1 +1 @@\n-x\n+y\n", status=1),
    Case("name_with_a_blank_is_quoted", ["kelvo", "-u", "a", "new file"],
         files=pair("x\n", "y\n", ("a", "new file")),
         stdout=head("a", '"new file"') + "@@ -1 +1 @@\n-x\n+y\n", status=1),
    Case("missing_final_newlines", ["kelvo", "-u", "a", "b"], files=pair("a\nb", "a\nc"),
         stdout=head() + "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n"
         "\\ No newline at end of file\n",
         status=1),
    Case("only_new_side_gains_a_final_newline", ["kelvo", "-u", "a", "b"], files=pair("a\nb", "a\nb\n"),
         stdout=head() + "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n",
         status=1),
    Case("initial_tab", ["kelvo", "-u", "-T", "a", "b"], files=pair("a\n\nb\n", "a\n\nc\n"),
         stdout=head() + "@@ -1,3 +1,3 @@\n\ta\n\t\n-\tb\n+\tc\n", status=1),
    Case("suppress_blank_empty", ["kelvo", "-u", "--suppress-blank-empty", "a", "b"],
         files=pair("a\n\nb\n", "a\n\n\n"),
         stdout=head() + "@@ -1,3 +1,3 @@\n a\n\n-b\n+\n", status=1),
    Case("p_function_line", ["kelvo", "-u", "-p", "a", "b"],
         files=pair("int main(void)\n{\n  a;\n  b;\n  c;\n  d;\n}\n",
                    "int main(void)\n{\n  a;\n  b;\n  c;\n  D;\n}\n"),
         stdout=head() + "@@ -3,5 +3,5 @@ int main(void)\n   a;\n   b;\n   c;\n-  d;\n+  D;\n }\n",
         status=1),
    # The function line lies deep in the identical prefix, far above the
    # context: the prefix must stay searchable.
    Case("p_function_line_in_the_identical_prefix", ["kelvo", "-u", "-p", "a", "b"],
         files=pair("fun(void)\n" + " x\n" * 30 + " y\n", "fun(void)\n" + " x\n" * 30 + " Y\n"),
         stdout=head() + "@@ -29,4 +29,4 @@ fun(void)\n  x\n  x\n  x\n- y\n+ Y\n", status=1),
    Case("largest_context_shows_everything", ["kelvo", "-U", "9223372036854775807", "a", "b"],
         files=pair(nums(12), repl(12, {2: "X\n", 11: "Y\n"})),
         stdout=head() + "@@ -1,12 +1,12 @@\n 1\n-2\n+X\n" + same(3, 10) + "-11\n+Y\n 12\n",
         status=1),
    Case("white_space_equal_lines_in_old_form", ["kelvo", "-u", "-w", "a", "b"],
         files=pair("a\nx  y\nb\n", "A\nx y\nb\n"),
         stdout=head() + "@@ -1,3 +1,3 @@\n-a\n+A\n x  y\n b\n", status=1),
    Case("identical_files_print_nothing", ["kelvo", "-u", "a", "b"], files=pair("x\n", "x\n")),
]
