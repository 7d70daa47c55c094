"""kelvo -u / -U: ranges, hunk grouping, headers with nanoseconds and
offsets, labels and escaped names, function lines, marks and line forms.

Property checks over generated pairs (fixed seeds, see kelvo_tools): patch
and git apply turn the old file into the new one with kelvo's unified
listings; the listings match the model byte for byte; each hunk carries
exactly the context it should and hunks whose context would touch are
merged; with -p each hunk names the last function line above its first
shown line.  One corrupted run per check shows that it can fail."""

import os
import random
import re

from harness import Case, Check, File, must_fail
from kelvo_tools import (apply_git, apply_patch, corrupted, gen_pair, git_check, model_check,
                         patch_check, swap_marks)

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


HUNK = re.compile(rb"@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@(.*)")
FUNCTION_VOCAB = [b"fn_a(void)", b"$x", b"_y", b"  body", b"  body", b"1num", b"{", b"}", b"",
                  b"a_really_long_function_name_with_many_characters(int x, int y)",
                  b"\tZeta  \t", b"b", b"b"]


def hunks(listing):
    """(old first, old count, new first, new count, function text, body)
    of each hunk, line numbers as the range lines give them."""
    result = []
    for line in listing.split(b"\n")[2:]:
        m = HUNK.fullmatch(line)
        if m:
            a, b, c, d = (int(g) if g is not None else 1 for g in m.groups()[:4])
            result.append([a, b, c, d, m.group(5), []])
        elif line:
            result[-1][5].append(line)
    return result


def check_shape(old, listing, context):
    """Each hunk has `context` unchanged lines before its first change and
    after its last, fewer only at an end of the file; the shown ranges of
    consecutive hunks neither overlap nor touch."""
    old_count = old.count(b"\n") + (0 if old.endswith(b"\n") or not old else 1)
    previous_end = None
    for a, b, _, _, _, body in hunks(listing):
        first = a if b else a + 1
        last = first + b - 1
        rows = [r for r in body if not r.startswith(b"\\")]
        lead = next((k for k, r in enumerate(rows) if r[:1] in b"-+"), len(rows))
        trail = next((k for k, r in enumerate(reversed(rows)) if r[:1] in b"-+"), len(rows))
        assert lead == context or (lead < context and first == 1), \
            "leading context %d at %d" % (lead, first)
        assert trail == context or (trail < context and last == old_count), \
            "trailing context %d at %d" % (trail, last)
        if previous_end is not None:
            assert first > previous_end + 1, "hunks at %d and %d touch" % (previous_end, first)
        previous_end = last


def function_text(old_lines, first):
    """The function line for a hunk whose first shown old line is `first`."""
    for line in reversed(old_lines[:first - 1]):
        if re.match(rb"[A-Za-z$_]", line):
            piece = line.lstrip(b" \t\v\f\r")[:40].rstrip(b" \t\n\v\f\r")
            return b" " + piece
    return b""


def check_functions(old, listing):
    old_lines = old.split(b"\n")
    for a, b, _, _, text, _ in hunks(listing):
        first = a if b else a + 1
        want = function_text(old_lines, first)
        assert text == want, "hunk at %d names %r, expected %r" % (first, text, want)


def generated(seed, count, vocab=None):
    rng = random.Random(seed)
    return [gen_pair(rng, vocab) if vocab else gen_pair(rng) for _ in range(count)]


def shape_check(context, seed, mutate=None):
    def fn(ctx):
        for old, new in generated(seed, 50):
            ctx.write("old", old)
            ctx.write("new", new)
            status, listing, _ = ctx.run(["kelvo", "-U", str(context), "old", "new"])
            assert status == (0 if old == new else 1)
            check_shape(old, mutate(listing) if mutate else listing, context)
    return fn


def function_check(seed, mutate=None):
    def fn(ctx):
        for old, new in generated(seed, 50, FUNCTION_VOCAB):
            ctx.write("old", old)
            ctx.write("new", new)
            for context in ("0", "2"):
                status, listing, _ = ctx.run(["kelvo", "-p", "-U", context, "old", "new"])
                assert status == (0 if old == new else 1)
                check_functions(old, mutate(listing) if mutate else listing)
    return fn


def drop_functions(listing):
    return re.sub(rb"(@@ -\S+ \+\S+ @@) .*", rb"\1", listing)


def drop_last_line(listing):
    return listing[:listing.rstrip(b"\n").rfind(b"\n") + 1] if listing else listing


CASES += [
    Check("patch_unified_0", patch_check(["-U", "0"], 21)),
    Check("patch_unified_1", patch_check(["-U", "1"], 22)),
    Check("patch_unified_3", patch_check(["-u"], 23)),
    Check("git_apply_unified_0", git_check(["-U", "0"], 31, True)),
    Check("git_apply_unified_1", git_check(["-U", "1"], 32, False)),
    Check("git_apply_unified_3", git_check(["-u"], 33, False)),
    Check("patch_catches_a_corrupted_unified_listing", corrupted(["-u"], apply_patch)),
    Check("git_apply_catches_a_corrupted_listing",
          corrupted(["-u", "-L", "a/f", "-L", "b/f"], lambda c, o, l: apply_git(c, o, l, False))),
    Check("listings_match_the_model", model_check((True,))),
    Check("model_catches_a_corrupted_listing", must_fail(model_check((True,), swap_marks, 20))),
    Check("hunk_shape_context_0", shape_check(0, 51)),
    Check("hunk_shape_context_1", shape_check(1, 52)),
    Check("hunk_shape_context_3", shape_check(3, 53)),
    Check("hunk_shape_catches_a_corrupted_listing", must_fail(shape_check(3, 53, drop_last_line))),
    Check("function_lines_match_a_backward_search", function_check(54)),
    Check("function_check_catches_a_corrupted_listing", must_fail(function_check(54, drop_functions))),
]
