"""kelvo3: the three outputs for every kind of region and every mode option.

The comparer is the test's own stand-in (see kelvo3_tools), so the hunks
are known exactly.  The main fixture has five regions against OLDFILE:
line 2 changed only in MYFILE, line 5 changed and line 7 deleted only in
YOURFILE, line 9 changed the same way in both, line 11 changed differently
in both (a conflict).  The last rows run the same fixture with the real
kelvo (found on PATH) as the comparer.
"""
from harness import Case, Check, File
from kelvo3_tools import comparer, lines

CMP = "--kelvo-program=./cmp.py"
OLD = lines(*"abcdefghijklmn")
MY = lines("a", "B1", "c", "d", "e", "f", "g", "h", "I", "j", "K1", "l", "m", "n")
YOURS = lines("a", "b", "c", "d", "E2", "f", "h", "I", "j", "K2", "l", "m", "n")
FILES = {"cmp.py": comparer(), "my": MY, "old": OLD, "yours": YOURS}

LISTING = ("====1\n1:2c\n  B1\n2:2c\n3:2c\n  b\n"
           "====3\n1:5c\n2:5c\n  e\n3:5c\n  E2\n"
           "====3\n1:7c\n2:7c\n  g\n3:6a\n"
           "====2\n1:9c\n3:8c\n  I\n2:9c\n  i\n"
           "====\n1:11c\n  K1\n2:11c\n  k\n3:10c\n  K2\n")

# Ed-script pieces, from the end of MYFILE to its start.
ALL_PLAIN = "11c\nK2\n.\n"
ALL_BRACKETS = "11a\n=======\nK2\n>>>>>>> yours\n.\n10a\n<<<<<<< my\n.\n"
ALL_BRACKETS_OLD = "11a\n||||||| old\nk\n=======\nK2\n>>>>>>> yours\n.\n10a\n<<<<<<< my\n.\n"
OLD_BRACKETS = "9a\n>>>>>>> yours\n.\n8a\n<<<<<<< old\ni\n=======\n.\n"
YOURS_ONLY = "7d\n5c\nE2\n.\n"


def merged(region9, region11, line5="E2\n", line7=""):
    return "a\nB1\nc\nd\n" + line5 + "f\n" + line7 + "h\n" + region9 + "j\n" + region11 + "l\nm\nn\n"


CONFLICT_ALL = "<<<<<<< my\nK1\n||||||| old\nk\n=======\nK2\n>>>>>>> yours\n"
CONFLICT_TWO = "<<<<<<< my\nK1\n=======\nK2\n>>>>>>> yours\n"
CONFLICT_OLD = "<<<<<<< old\ni\n=======\nI\n>>>>>>> yours\n"


def case(name, args, stdout, status=0, files=FILES, **kw):
    return Case(name, ["kelvo3", CMP] + args, stdout=stdout, status=status, files=files, **kw)


def large_listing(ctx):
    """A listing far larger than a pipe holds is read whole before the
    comparer is waited for; every hunk reaches the merge."""
    n = 60000
    old = ["o%d\n" % i for i in range(n)]
    yours = [("y%d\n" % i) if i % 3 == 1 else old[i] for i in range(n)]
    listing = "".join("%dc%d\n< %s---\n> %s" % (i + 1, i + 1, yours[i], old[i])
                      for i in range(1, n, 3))
    ctx.write("old", "".join(old).encode())
    ctx.write("my", "".join(old).encode())
    ctx.write("yours", "".join(yours).encode())
    ctx.write("listing", listing.encode())
    ctx.write("st", File('#!/bin/sh\n[ "$3" = yours ] && cat listing\nexit 1\n', 0o755))
    status, out, err = ctx.run(["kelvo3", "--kelvo-program=./st", "-m", "my", "old", "yours"])
    assert (status, err) == (0, b""), (status, err)
    assert out == "".join(yours).encode(), "merged text differs"


def full_output(ctx):
    for name, data in FILES.items():
        ctx.write(name, data)
    status, out, err = ctx.run(["sh", "-c", "kelvo3 %s -m my old yours > /dev/full" % CMP])
    assert (status, out, err) == (2, b"", b"kelvo3: standard output: No space left on device\n"), \
        (status, err)


CASES = [
    Check("large_listing", large_listing),
    Check("merge_to_full_output", full_output),
    # The default listing (YOURFILE is the common file) and -T.
    case("listing", ["my", "old", "yours"], LISTING),
    case("listing_tab", ["-T", "my", "old", "yours"], LISTING.replace("  ", "\t")),
    # Ed scripts: which regions each mode option acts on and brackets.
    case("ed", ["-e", "my", "old", "yours"], ALL_PLAIN + YOURS_ONLY),
    case("ed_final_write", ["-e", "-i", "my", "old", "yours"], ALL_PLAIN + YOURS_ONLY + "w\nq\n"),
    case("show_overlap", ["-E", "my", "old", "yours"], ALL_BRACKETS + YOURS_ONLY, 1),
    case("show_all", ["-A", "my", "old", "yours"],
         ALL_BRACKETS_OLD + OLD_BRACKETS + YOURS_ONLY, 1),
    case("easy_only", ["-3", "my", "old", "yours"], YOURS_ONLY),
    case("overlap_only", ["-x", "my", "old", "yours"], ALL_PLAIN),
    case("overlap_only_brackets", ["-X", "my", "old", "yours"], ALL_BRACKETS, 1),
    case("show_all_labels", ["-A", "-L", "M", "--label=O", "-LY", "my", "old", "yours"],
         (ALL_BRACKETS_OLD + OLD_BRACKETS).replace(" my\n", " M\n").replace(" old\n", " O\n")
         .replace(" yours\n", " Y\n") + YOURS_ONLY, 1),
    case("show_all_one_label", ["-A", "-L", "M", "my", "old", "yours"],
         (ALL_BRACKETS_OLD + OLD_BRACKETS).replace(" my\n", " M\n") + YOURS_ONLY, 1),
    # The merged file for each mode option.
    case("merge", ["-m", "my", "old", "yours"], merged(CONFLICT_OLD, CONFLICT_ALL), 1),
    case("merge_show_all", ["-m", "-A", "my", "old", "yours"],
         merged(CONFLICT_OLD, CONFLICT_ALL), 1),
    case("merge_labels", ["-m", "-L", "M", "-L", "O", "-L", "Y", "my", "old", "yours"],
         merged(CONFLICT_OLD, CONFLICT_ALL).replace(" my\n", " M\n").replace(" old\n", " O\n")
         .replace(" yours\n", " Y\n"), 1),
    case("merge_ed", ["-m", "-e", "my", "old", "yours"], merged("I\n", "K2\n")),
    case("merge_show_overlap", ["-m", "-E", "my", "old", "yours"], merged("I\n", CONFLICT_TWO), 1),
    case("merge_easy_only", ["-m", "-3", "my", "old", "yours"], merged("I\n", "K1\n")),
    case("merge_overlap_only", ["-m", "-x", "my", "old", "yours"],
         merged("I\n", "K2\n", "e\n", "g\n")),
    case("merge_overlap_brackets", ["-m", "-X", "my", "old", "yours"],
         merged("I\n", CONFLICT_TWO, "e\n", "g\n"), 1),
    # MYFILE on standard input is saved for the second reading; with
    # OLDFILE on standard input the common file becomes YOURFILE and the
    # merge is the same.
    case("merge_my_stdin", ["-m", "-", "old", "yours"],
         merged(CONFLICT_OLD, CONFLICT_ALL).replace("<<<<<<< my", "<<<<<<< -"), 1, stdin=MY),
    case("merge_old_stdin", ["-m", "my", "-", "yours"],
         merged(CONFLICT_OLD, CONFLICT_ALL).replace(" old\n", " -\n"), 1, stdin=OLD),
    case("ed_yours_stdin", ["-e", "my", "old", "-"], ALL_PLAIN + YOURS_ONLY, stdin=YOURS),
    case("listing_my_stdin", ["-", "old", "yours"], LISTING, stdin=MY),
    # No region at all.
    case("same_listing", ["a", "a2", "a3"], "",
         files={"cmp.py": comparer(), "a": OLD, "a2": OLD, "a3": OLD}),
    case("same_ed", ["-e", "-i", "a", "a2", "a3"], "w\nq\n",
         files={"cmp.py": comparer(), "a": OLD, "a2": OLD, "a3": OLD}),
    case("same_merge", ["-m", "a", "a2", "a3"], OLD,
         files={"cmp.py": comparer(), "a": OLD, "a2": OLD, "a3": OLD}),
    # Lines that begin with a dot are doubled for ed and undone after.
    case("ed_dots", ["-e", "my", "old", "yours"], "2c\n..\n..y\n.\n2,3s/^\\.//\n",
         files={"cmp.py": comparer(), "my": lines("a", "b", "c"), "old": lines("a", "b", "c"),
                "yours": lines("a", ".", ".y", "c")}),
    case("ed_dot_one_line", ["-e", "my", "old", "yours"], "2c\n..z\n.\n2s/^\\.//\n",
         files={"cmp.py": comparer(), "my": lines("a", "b", "c"), "old": lines("a", "b", "c"),
                "yours": lines("a", ".z", "c")}),
    case("ed_dots_conflict", ["-A", "my", "old", "yours"],
         "2a\n||||||| old\n..o\n=======\n..y\n>>>>>>> yours\n.\n4,6s/^\\.//\n1a\n<<<<<<< my\n.\n",
         1, files={"cmp.py": comparer(), "my": lines("a", "M", "c"),
                   "old": lines("a", ".o", "c"), "yours": lines("a", ".y", "c")}),
    case("ed_dots_same_change", ["-A", "my", "old", "yours"],
         "2a\n>>>>>>> yours\n.\n1a\n<<<<<<< old\n..b\n=======\n.\n3s/^\\.//\n", 1,
         files={"cmp.py": comparer(), "my": lines("a", "X", "c"),
                "old": lines("a", ".b", "c"), "yours": lines("a", "X", "c")}),
    # YOURFILE appends at the end; a deletion of several lines.
    case("ed_append_and_delete", ["-e", "my", "old", "yours"], "5a\nz\n.\n2,3d\n",
         files={"cmp.py": comparer(), "my": lines(*"abcde"), "old": lines(*"abcde"),
                "yours": lines("a", "d", "e", "z")}),
    # Last lines without a newline.
    case("listing_no_newline", ["my", "old", "yours"],
         "====1\n1:2c\n  b\n\\ No newline at end of file\n2:2c\n3:2c\n  b\n",
         files={"cmp.py": comparer(), "my": b"a\nb", "old": lines("a", "b"),
                "yours": lines("a", "b")}),
    case("ed_no_newline_note", ["-e", "my", "old", "yours"], "2c\nc\n.\n",
         stderr="kelvo3: No newline at end of file\n",
         files={"cmp.py": comparer(), "my": lines("a", "b"), "old": lines("a", "b"),
                "yours": b"a\nc"}),
    case("merge_no_newline", ["-m", "my", "old", "yours"], "a\nc",
         files={"cmp.py": comparer(), "my": lines("a", "b"), "old": lines("a", "b"),
                "yours": b"a\nc"}),
    case("merge_no_newline_mine_kept", ["-m", "my", "old", "yours"], "A\nb",
         files={"cmp.py": comparer(), "my": b"a\nb", "old": b"a\nb", "yours": b"A\nb"}),
    # Inside a conflict every marker starts a line of its own.
    case("merge_no_newline_conflict", ["-m", "my", "old", "yours"],
         "a\n<<<<<<< my\nm\n||||||| old\nb\n=======\ny\n>>>>>>> yours\n", 1,
         files={"cmp.py": comparer(), "my": b"a\nm", "old": lines("a", "b"), "yours": b"a\ny"}),
    # The same for OLDFILE's section, and for MYFILE's when no OLDFILE
    # section follows it (-X).
    case("merge_no_newline_old_section", ["-m", "my", "old", "yours"],
         "a\n<<<<<<< my\nm\n||||||| old\nb\n=======\ny\n>>>>>>> yours\n", 1,
         files={"cmp.py": comparer(), "my": lines("a", "m"), "old": b"a\nb",
                "yours": lines("a", "y")}),
    case("merge_no_newline_without_old_section", ["-m", "-X", "my", "old", "yours"],
         "a\n<<<<<<< my\nm\n=======\ny\n>>>>>>> yours\n", 1,
         files={"cmp.py": comparer(), "my": b"a\nm", "old": lines("a", "b"),
                "yours": lines("a", "y")}),
]


REAL_FILES = {"my": MY, "old": OLD, "yours": YOURS}


def real_kelvo_case(name, args, stdout, status=0, **kw):
    return Case(name, ["kelvo3"] + args + ["my", "old", "yours"], stdout=stdout, status=status,
                files=REAL_FILES, **kw)


CASES += [
    real_kelvo_case("kelvo_listing", [], LISTING),
    real_kelvo_case("kelvo_ed", ["-e"], ALL_PLAIN + YOURS_ONLY),
    real_kelvo_case("kelvo_show_all", ["-A"], ALL_BRACKETS_OLD + OLD_BRACKETS + YOURS_ONLY, 1),
    real_kelvo_case("kelvo_merge", ["-m"], merged(CONFLICT_OLD, CONFLICT_ALL), 1),
    Case("kelvo_merge_my_stdin", ["kelvo3", "-m", "-", "old", "yours"],
         stdout=merged(CONFLICT_OLD, CONFLICT_ALL).replace("<<<<<<< my", "<<<<<<< -"), status=1,
         stdin=MY, files=REAL_FILES),
    # kelvo's own trouble reaches the user, then kelvo3 ends with status 2.
    Case("kelvo_binary_operand", ["kelvo3", "-m", "my", "old", "yours"], stdout="",
         stderr="kelvo3: subsidiary program 'kelvo' failed (exit status 2)\n", status=2,
         files=dict(REAL_FILES, yours=b"\0binary\n")),
    Case("kelvo_unreadable_operand", ["kelvo3", "my", "old", "yours"], stdout="",
         stderr="kelvo: old: Permission denied\n"
                "kelvo3: subsidiary program 'kelvo' failed (exit status 2)\n", status=2,
         unprivileged=True, files=dict(REAL_FILES, old=File(OLD, 0o000))),
]
