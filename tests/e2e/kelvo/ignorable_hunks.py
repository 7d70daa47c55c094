"""Context and unified listings under -B when an ignorable run (here an
added blank line) sits between two shown changes: where the context of
the two groups would overlap they are one hunk, so no line is listed
twice and the listing applies (checked with patch)."""

from harness import Case, Check

FILES = {"o": b"a\n1\n2\nc\nd\n", "n": b"A\n1\n2\n\nc\nD\n"}
LABELS = ["-L", "o", "-L", "n"]


def patch_applies(ctx):
    status, listing, _ = ctx.run(["kelvo", "-B", "-U", "2"] + LABELS + ["o", "n"])
    assert status == 1, status
    ctx.write("p.diff", listing)
    status, out, err = ctx.run(["patch", "-s", "-o", "rebuilt", "o", "p.diff"])
    assert status == 0, (out, err)
    assert ctx.read("rebuilt") == FILES["n"], ctx.read("rebuilt")


CASES = [
    Case("unified_one_hunk", ["kelvo", "-B", "-U", "2"] + LABELS + ["o", "n"],
         stdout=b"--- o\n+++ n\n@@ -1,5 +1,6 @@\n-a\n+A\n 1\n 2\n+\n c\n-d\n+D\n", status=1,
         files=FILES),
    Case("context_one_hunk", ["kelvo", "-B", "-C", "2"] + LABELS + ["o", "n"],
         stdout=b"*** o\n--- n\n***************\n*** 1,5 ****\n! a\n  1\n  2\n  c\n! d\n"
                b"--- 1,6 ----\n! A\n  1\n  2\n+ \n  c\n! D\n", status=1, files=FILES),
    # Far enough apart, the groups stay two hunks; the blank line alone is
    # not shown.
    Case("apart_two_hunks", ["kelvo", "-B", "-U", "1"] + LABELS + ["o", "n"],
         stdout=b"--- o\n+++ n\n@@ -1,2 +1,2 @@\n-a\n+A\n 1\n@@ -4,2 +5,2 @@\n c\n-d\n+D\n",
         status=1, files={"o": b"a\n1\n2\nc\nd\n", "n": b"A\n1\n2\n\nc\nD\n"}),
    Check("patch_applies", patch_applies, files=FILES),
]
