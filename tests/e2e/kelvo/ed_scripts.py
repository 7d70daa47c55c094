"""kelvo -e, -f and -n: commands and ranges of each script style, the
order of ed commands, the lone-period sequence, blank-only changes and an
incomplete last line (status 2 for ed and forward ed)."""
from harness import Case


def nums(n):
    return "".join("%d\n" % k for k in range(1, n + 1))


TEN = nums(10)

# (name, old, new, ed, forward ed, rcs)
SCRIPTS = [
    ("three_lines_by_two", TEN, "1\n2\nP\nQ\n6\n7\n8\n9\n10\n",
     "3,5c\nP\nQ\n.\n", "c3 5\nP\nQ\n.\n", "d3 3\na5 2\nP\nQ\n"),
    ("insertion_after_line_4", TEN, "1\n2\n3\n4\nA\nB\n5\n6\n7\n8\n9\n10\n",
     "4a\nA\nB\n.\n", "a4\nA\nB\n.\n", "a4 2\nA\nB\n"),
    ("insertion_at_top", "a\n", "b\na\n", "0a\nb\n.\n", "a0\nb\n.\n", "a0 1\nb\n"),
    ("deletion_of_line_7", TEN, "1\n2\n3\n4\n5\n6\n8\n9\n10\n", "7d\n", "d7\n", "d7 1\n"),
    ("changes_at_2_and_9", TEN, "1\nB\n3\n4\n5\n6\n7\n8\nI\n10\n",
     "9c\nI\n.\n2c\nB\n.\n", "c2\nB\n.\nc9\nI\n.\n", "d2 1\na2 1\nB\nd9 1\na9 1\nI\n"),
    ("lone_period_then_a_line", "1\n2\n", "1\n.\nx\n2\n",
     "1a\n..\n.\ns/.//\na\nx\n.\n", "a1\n.\nx\n.\n", "a1 2\n.\nx\n"),
    ("lone_period_last", "1\n", "1\n.\n", "1a\n..\n.\ns/.//\n", "a1\n.\n.\n", "a1 1\n.\n"),
    ("whole_file_deleted", "a\nb\n", "", "1,2d\n", "d1 2\n", "d1 2\n"),
]

CASES = []
for name, old, new, ed, fed, rcs in SCRIPTS:
    files = {"a": old, "b": new}
    CASES.append(Case("ed_" + name, ["kelvo", "-e", "a", "b"], files=files, stdout=ed, status=1))
    CASES.append(Case("forward_ed_" + name, ["kelvo", "-f", "a", "b"], files=files, stdout=fed,
                      status=1))
    CASES.append(Case("rcs_" + name, ["kelvo", "-n", "a", "b"], files=files, stdout=rcs, status=1))

CASES += [
    Case("ed_new_file_lacks_final_newline", ["kelvo", "-e", "a", "b"],
         files={"a": "a\nb\n", "b": "a\nc"}, stdout="2c\nc\n.\n",
         stderr="kelvo: b: No newline at end of file\n", status=2),
    Case("ed_both_files_lack_final_newline", ["kelvo", "--ed", "a", "b"],
         files={"a": "a\nb", "b": "a\nc"}, stdout="2c\nc\n.\n",
         stderr="kelvo: a: No newline at end of file\nkelvo: b: No newline at end of file\n",
         status=2),
    Case("ed_only_the_final_newline_differs", ["kelvo", "-e", "a", "b"],
         files={"a": "a\nb\n", "b": "a\nb"},
         stderr="kelvo: b: No newline at end of file\n", status=2),
    Case("forward_ed_new_file_lacks_final_newline", ["kelvo", "-f", "a", "b"],
         files={"a": "a\n", "b": "a\nc"}, stdout="a1\nc\n.\n",
         stderr="kelvo: b: No newline at end of file\n", status=2),
    Case("forward_ed_label_names_the_side", ["kelvo", "-f", "-L", "x", "-L", "y", "a", "b"],
         files={"a": "a\n", "b": "a\nc"}, stdout="a1\nc\n.\n",
         stderr="kelvo: y: No newline at end of file\n", status=2),
    Case("rcs_last_line_without_newline", ["kelvo", "-n", "a", "b"],
         files={"a": "a\n", "b": "a\nc"}, stdout="a1 1\nc", status=1),
    Case("rcs_replace_last_line_without_newline", ["kelvo", "--rcs", "a", "b"],
         files={"a": "a\nb", "b": "a\nc"}, stdout="d2 1\na2 1\nc", status=1),
    Case("ed_blank_only_change_under_ignore_blank_lines", ["kelvo", "-e", "-B", "a", "b"],
         files={"a": "a\nb\n", "b": "a\n\nb\n"}),
    Case("rcs_blank_only_hunk_skipped", ["kelvo", "-n", "-B", "a", "b"],
         files={"a": "a\nb\nc\nd\ne\n", "b": "a\n\nb\nc\nd\nE\n"}, stdout="d5 1\na5 1\nE\n",
         status=1),
    Case("identical_files_give_an_empty_script", ["kelvo", "-e", "a", "b"],
         files={"a": "x\n", "b": "x\n"}),
]
