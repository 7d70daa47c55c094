"""--strip-trailing-cr on a last line that is a lone carriage return: the
line becomes an empty last line lacking its newline, and every listing
treats it as such (the marker line where the format has one, no line
joined or dropped, nothing read outside the line)."""

from harness import Case

LONE = {"l": b"", "r": b"\r"}
AFTER_LINE = {"a": b"line 188\n\r", "b": b""}
AFTER_COMMON = {"l": b"a\n", "r": b"a\n\r"}
MARKER = b"\\ No newline at end of file\n"


def kelvo(name, args, files, stdout, status=1):
    return Case(name, ["kelvo", "--strip-trailing-cr"] + args, stdout=stdout, status=status,
                files=files)


CASES = [
    kelvo("normal", ["a", "b"], AFTER_LINE, b"1,2d0\n< line 188\n< \n" + MARKER),
    kelvo("normal_added", ["l", "r"], LONE, b"0a1\n> \n" + MARKER),
    kelvo("unified", ["-u", "-L", "a", "-L", "b", "a", "b"], AFTER_LINE,
          b"--- a\n+++ b\n@@ -1,2 +0,0 @@\n-line 188\n-\n" + MARKER),
    kelvo("context", ["-c", "-L", "a", "-L", "b", "a", "b"], AFTER_LINE,
          b"*** a\n--- b\n***************\n*** 1,2 ****\n- line 188\n- \n" + MARKER
          + b"--- 0 ----\n"),
    kelvo("side_by_side", ["-y", "l", "r"], LONE, b"\t" * 7 + b"      >"),
    kelvo("merge_assist", ["--merjo-merge-assist", "l", "r"], LONE,
          b"c0,1\n" + b"\t" * 7 + b"      >"),
    kelvo("ifdef", ["-D", "X", "l", "r"], LONE, b"#ifdef X\n\n#endif /* X */\n"),
    kelvo("ifdef_after_common", ["-D", "X", "l", "r"], AFTER_COMMON,
          b"a\n#ifdef X\n\n#endif /* X */\n"),
    kelvo("line_formats", ["--old-line-format=-%l|%L", "--new-line-format=+%l|%L",
                           "--unchanged-line-format==%l|%L", "l", "r"], AFTER_COMMON,
          b"=a|a\n+|"),
    kelvo("line_format_l", ["--new-line-format=[%l]", "--unchanged-line-format=", "l", "r"],
          LONE, b"[]"),
]
