"""kelvo -y: the side-by-side listing and its merge-assist form.

Default geometry (width 130, tab size 8): columns of 61, gutter mark at
column 62, right column at 64 (reached with tabs); with -t the gutter is
at 64 and the right column at 67, reached with blanks.
"""
import random
import re

from harness import Case, Check, utf8_locale

T = "\t"


def gap(n):
    return " " * n


# Rows of the default layout, derived by hand: a line of k < 8 columns is
# followed by 8 tabs to column 64 when common, and by 7 tabs (to 56) and
# 6 blanks to the gutter at 62 otherwise; a mark is followed by one tab.
def common(text):
    return text + T * 8 + text + "\n"


def marked(left, mark, right=None):
    row = left + T * 7 + gap(6) + mark
    return row + (T + right if right else "") + "\n"


PAIR_A = {"old": "abc\nb\ngone\nend\n", "new": "abc\nx\nend\nnew\n"}
PAIR_3 = {"old": "a\nb\nc\n", "new": "a\nx\nc\n"}
LONG = "0123456789" * 7
TAB_CROSSES = "a" * 58 + "\tz"
WIDE_CUT = "a" * 60 + "\u4e2db"
WIDE_FITS = "a" * 59 + "\u4e2db"

CASES = [
    Case("default_layout", ["kelvo", "-y", "old", "new"], files=PAIR_A, status=1,
         stdout=common("abc") + marked("b", "|", "x") + marked("gone", "<")
         + common("end") + marked("", ">", "new")),
    Case("side_by_side_long_option", ["kelvo", "--side-by-side", "old", "new"], files=PAIR_3,
         status=1, stdout=common("a") + marked("b", "|", "x") + common("c")),
    Case("expand_tabs_layout", ["kelvo", "-y", "-t", "old", "new"], files=PAIR_A, status=1,
         stdout="abc" + gap(64) + "abc\n"
         + "b" + gap(63) + "|" + gap(2) + "x\n"
         + "gone" + gap(60) + "<\n"
         + "end" + gap(64) + "end\n"
         + gap(64) + ">" + gap(2) + "new\n"),
    Case("width_80", ["kelvo", "-y", "-W", "80", "old", "new"], files=PAIR_3, status=1,
         stdout="a" + T * 5 + "a\n" + "b" + T * 4 + gap(6) + "|\tx\n" + "c" + T * 5 + "c\n"),
    Case("tabsize_4", ["kelvo", "-y", "--tabsize=4", "old", "new"], files=PAIR_3, status=1,
         stdout="a" + T * 17 + "a\n" + "b" + T * 16 + "|\tx\n" + "c" + T * 17 + "c\n"),
    Case("width_4_has_no_columns", ["kelvo", "-y", "-W", "4", "old", "new"], files=PAIR_3,
         status=1, stdout=gap(4) + "\n" + " |" + gap(2) + "\n" + gap(4) + "\n"),
    Case("left_column", ["kelvo", "-y", "--left-column", "old", "new"], files=PAIR_A, status=1,
         stdout=marked("abc", "(") + marked("b", "|", "x") + marked("gone", "<")
         + marked("end", "(") + marked("", ">", "new")),
    Case("suppress_common_lines", ["kelvo", "-y", "--suppress-common-lines", "old", "new"],
         files=PAIR_A, status=1,
         stdout=marked("b", "|", "x") + marked("gone", "<") + marked("", ">", "new")),
    Case("suppress_common_lines_identical", ["kelvo", "-y", "--suppress-common-lines", "a", "b"],
         files={"a": "x\ny\n", "b": "x\ny\n"}, status=0, stdout=""),
    Case("identical_files", ["kelvo", "-y", "a", "b"], files={"a": "x\ny\n", "b": "x\ny\n"},
         status=0, stdout=common("x") + common("y")),
    Case("empty_files", ["kelvo", "-y", "a", "b"], files={"a": "", "b": ""}, status=0, stdout=""),
    # Lines cut at the column edge; a tab that would cross it is dropped.
    Case("long_lines_cut", ["kelvo", "-y", "a", "b"],
         files={"a": LONG + "\n" + TAB_CROSSES + "\n", "b": LONG + "\n" + TAB_CROSSES + "\n"},
         status=0,
         stdout=LONG[:61] + T + LONG[:61] + "\n" + "a" * 58 + T + "a" * 58 + "\n"),
    # Tabs, carriage returns and backspaces inside the columns.
    Case("control_characters", ["kelvo", "-y", "a", "b"],
         files={"a": "a\tb\nab\rc\nab\bc\n", "b": "a\tb\nab\rc\nab\bc\n"}, status=0,
         stdout="a\tb" + T * 7 + "a\tb\n"
         + "ab\rc" + T * 8 + "ab\r" + T * 8 + "c\n"
         + "ab\bc" + T * 8 + "ab\bc\n"),
    Case("control_characters_expanded", ["kelvo", "-y", "-t", "a", "b"],
         files={"a": "a\tb\nab\rc\n", "b": "a\tb\nab\rc\n"}, status=0,
         stdout="a" + gap(7) + "b" + gap(58) + "a" + gap(7) + "b\n"
         + "ab\rc" + gap(66) + "ab\r" + gap(67) + "c\n"),
    # A null byte in text mode takes no column.
    Case("null_byte_as_text", ["kelvo", "-a", "-y", "a", "b"],
         files={"a": "x\0y\n", "b": "x\0y\n"}, status=0, stdout="x\0y" + T * 8 + "x\0y\n"),
    # Marks for last lines without a newline.
    Case("mark_right_lacks_newline", ["kelvo", "-y", "old", "new"],
         files={"old": "a\nb\n", "new": "a\nc"}, status=1,
         stdout=common("a") + marked("b", "/", "c")),
    Case("mark_left_lacks_newline", ["kelvo", "-y", "old", "new"],
         files={"old": "a\nb", "new": "a\nc\n"}, status=1,
         stdout=common("a") + marked("b", "\\", "c")),
    Case("both_lack_newline", ["kelvo", "-y", "old", "new"],
         files={"old": "a\nb", "new": "a\nc"}, status=1,
         stdout=common("a") + marked("b", "|", "c")[:-1]),
    # Merge-assist listing, as merjo reads it.
    Case("merge_assist_change_in_line_2", ["kelvo", "--merjo-merge-assist", "old", "new"],
         files=PAIR_3, status=1,
         stdout="i1,1\n" + common("a") + "c1,1\n" + marked("b", "|", "x") + "i1,1\n" + common("c")),
    Case("merge_assist_counts", ["kelvo", "--merjo-merge-assist", "old", "new"], files=PAIR_A,
         status=1,
         stdout="i1,1\n" + common("abc") + "c2,1\n" + marked("b", "|", "x") + marked("gone", "<")
         + "i1,1\n" + common("end") + "c0,1\n" + marked("", ">", "new")),
    Case("merge_assist_identical", ["kelvo", "--merjo-merge-assist", "a", "b"],
         files={"a": "x\ny\n", "b": "x\ny\n"}, status=0,
         stdout="i2,2\n" + common("x") + common("y")),
    Case("merge_assist_suppressed", ["kelvo", "--merjo-merge-assist", "--suppress-common-lines",
                                     "old", "new"], files=PAIR_3, status=1,
         stdout="c1,1\n" + marked("b", "|", "x")),
    Case("merge_assist_left_column", ["kelvo", "--merjo-merge-assist", "--left-column",
                                      "old", "new"], files=PAIR_3, status=1,
         stdout="i1,1\n" + marked("a", "(") + "c1,1\n" + marked("b", "|", "x")
         + "i1,1\n" + marked("c", "(")),
    # Report lines in a merge-assist listing start with a blank.
    Case("merge_assist_messages", ["kelvo", "--merjo-merge-assist", "da", "db"],
         files={"da/only": "a\n", "da/f": "p\nq\n", "db/f": "p\nr\n"}, status=1,
         stdout="kelvo --merjo-merge-assist da/f db/f\n" + "i1,1\n" + common("p") + "c1,1\n"
         + marked("q", "|", "r") + " Only in da: only\n"),
    # An ignorable blank line joins the common stretch, whose sides then
    # differ in length: rows pair by position and a ")" row ends it.
    Case("ignored_blank_line", ["kelvo", "-y", "-B", "old", "new"],
         files={"old": "a\nb\n", "new": "a\n\nb\n"}, status=0,
         stdout=common("a") + "b\n" + marked("", ")", "b")),
    Case("ignored_blank_line_removed", ["kelvo", "-y", "-B", "old", "new"],
         files={"old": "a\n\nb\n", "new": "a\nb\n"}, status=0,
         stdout=common("a") + T * 8 + "b\n" + marked("b", "(")),
    # Lines equal only under -i show their own texts.
    Case("ignore_case_common_row", ["kelvo", "-y", "-i", "old", "new"],
         files={"old": "ABC\n", "new": "abc\n"}, status=0, stdout="ABC" + T * 8 + "abc\n"),
    Case("merge_assist_ignored_blank_line", ["kelvo", "--merjo-merge-assist", "-B", "old", "new"],
         files={"old": "a\nb\n", "new": "a\n\nb\n"}, status=0,
         stdout="i2,3\n" + common("a") + "b\n" + marked("", ")", "b")),
    Case("merge_assist_left_column_ignored_blank_line",
         ["kelvo", "--merjo-merge-assist", "--left-column", "-B", "old", "new"],
         files={"old": "a\nb\n", "new": "a\n\nb\n"}, status=0,
         stdout="i2,3\n" + marked("a", "(") + marked("b", "(")),
]


def check_wide_character_cut(ctx):
    """A wide character that would end beyond the column is not written,
    nor anything after it; one that ends on the edge is."""
    name = utf8_locale()
    if name is None:
        return  # no UTF-8 locale on this host
    text = (WIDE_CUT + "\n" + WIDE_FITS + "\n").encode()
    ctx.write("a", text)
    ctx.write("b", text)
    status, out, err = ctx.run(["kelvo", "-y", "a", "b"], env={"LC_ALL": name})
    cut = "a" * 60 + T + "a" * 60 + "\n"
    fits = "a" * 59 + "\u4e2d" + T + "a" * 59 + "\u4e2d" + "\n"
    assert (status, err) == (0, b""), (status, err)
    assert out == (cut + fits).encode(), out


CASES.append(Check("wide_character_cut", check_wide_character_cut))


# Property: the merge-assist listing of generated pairs covers both files
# block by block, and the rows give back every line of each file.
ROW = re.compile(rb"^([a-z]*)[\t ]*([|<>()/\\]?)[\t ]*([a-z]*)$")


def rebuild(listing):
    """The two files read back from a merge-assist listing of lines made
    of letters; raises AssertionError on a malformed listing."""
    rows = listing.split(b"\n")
    assert rows[-1] == b"", "listing does not end with a newline"
    rows.pop()
    old, new = [], []
    i = 0
    last_kind = None
    while i < len(rows):
        head = re.fullmatch(rb"([ic])(\d+),(\d+)", rows[i])
        assert head, "expected a block line, got %r" % rows[i]
        kind, left_count, right_count = head.group(1), int(head.group(2)), int(head.group(3))
        assert kind != last_kind, "two %r blocks in a row" % kind
        last_kind = kind
        body = rows[i + 1:i + 1 + max(left_count, right_count)]
        assert len(body) == max(left_count, right_count), "block cut short"
        lefts, rights = [], []
        for row in body:
            m = ROW.match(row)
            assert m, "bad row %r" % row
            left, mark, right = m.groups()
            if kind == b"i":
                assert mark in (b"", b")"), row
            if mark in (b"", b"|", b"<", b"("):
                lefts.append(left)
            if mark in (b"", b"|", b">", b")"):
                rights.append(right)
        assert (len(lefts), len(rights)) == (left_count, right_count), (kind, body)
        old += lefts
        new += rights
        i += 1 + len(body)
    return old, new


def check_merge_assist_rebuilds_files(ctx):
    rng = random.Random(4242)
    corrupted = False
    for n in range(150):
        words = ["", "a", "ab", "abc", "bcd", "zz", "qrstuv"]
        old = [rng.choice(words) for _ in range(rng.randint(0, 20))]
        new = list(old)
        for _ in range(rng.randint(0, 5)):
            pos = rng.randint(0, len(new))
            if rng.random() < 0.5 and pos < len(new):
                del new[pos]
            else:
                new.insert(pos, rng.choice(words))
        ctx.write("old", "".join(w + "\n" for w in old))
        ctx.write("new", "".join(w + "\n" for w in new))
        options = ["-t"] if n % 3 == 0 else []
        status, out, err = ctx.run(["kelvo", "--merjo-merge-assist"] + options + ["old", "new"])
        assert status == (0 if old == new else 1) and err == b"", (status, err)
        got = rebuild(out)
        assert got == ([w.encode() for w in old], [w.encode() for w in new]), (old, new, out)
        if not corrupted and old != new and len(out.split(b"\n")) > 4:
            # A listing that lost one row must not read back.
            rows = out.split(b"\n")
            damaged = b"\n".join(rows[:2] + rows[3:])
            try:
                failed = rebuild(damaged) != got
            except AssertionError:
                failed = True
            assert failed, out
            corrupted = True
    assert corrupted


CASES.append(Check("merge_assist_rebuilds_files", check_merge_assist_rebuilds_files))
