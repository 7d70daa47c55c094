"""kelvo -y: the side-by-side listing and its merge-assist form.

Default geometry (width 130, tab size 8): columns of 61, gutter mark at
column 62, right column at 64 (reached with tabs); with -t the gutter is
at 64 and the right column at 67, reached with blanks.

A last line without newline ends the listing without one, but when the
ignore options show it while the other file goes on, the newline is
written so the next row or block line starts on its own line (merjo reads
the merge-assist listing by rows).

The reference rendering: generated pairs of lines full of tabs, carriage
returns, backspaces, vertical tabs, form feeds, control bytes, "$ @ `",
wide, combining, truncated and invalid UTF-8 pieces, under many widths
(down to 1), tab sizes, -t, --left-column, --suppress-common-lines, -B
(whose ignorable blank lines make common stretches of unequal sides), -i
(common rows whose sides differ in case) and the merge-assist form, in the
C locale and a UTF-8 locale.  The reference follows the column rules one
byte at a time, with the platform's own multibyte decoder and display
widths (through ctypes), so the fast paths of the program (plain runs
found sixteen bytes at a time, gaps written as blocks, common rows
assembled whole) must give the very same bytes.  The change list is taken
from the program's normal listing of the same pair.
"""

import ctypes
import ctypes.util
import locale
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


T7 = b"\t" * 7 + b" " * 6  # from column 1 to the gutter at column 62
T8 = b"\t" * 8             # from column 0 to the right column at 64

CASES += [
    Case("last-old-line-alone-then-block", ["kelvo", "-B", "-w", "--merjo-merge-assist", "a", "b"],
         stdout=b"i3,2\np" + T8 + b"p\n" + T8 + b"#x\n#x" + T7 + b"(\nc0,1\n"
                + T7 + b">\ta\n",
         status=1, files={"a": b"p\n\n#x", "b": b"p\n#x\na\n"}),
    Case("last-old-line-alone-then-row", ["kelvo", "-B", "-w", "-y", "a", "b"],
         stdout=b"p" + T8 + b"p\n" + T8 + b"#x\n#x" + T7 + b"(\n"
                + T7 + b">\ta\n",
         status=1, files={"a": b"p\n\n#x", "b": b"p\n#x\na\n"}),
    Case("final-row-keeps-no-newline", ["kelvo", "-y", "a", "b"],
         stdout=b"x" + T8 + b"x\ny" + T7 + b"|\tz",
         status=1, files={"a": b"x\ny", "b": b"x\nz"}),
]


LIBC = ctypes.CDLL(ctypes.util.find_library("c"))
LIBC.mbrtowc.restype = ctypes.c_size_t
LIBC.mbrtowc.argtypes = [ctypes.POINTER(ctypes.c_wchar), ctypes.c_char_p, ctypes.c_size_t,
                         ctypes.c_void_p]
LIBC.wcwidth.argtypes = [ctypes.c_wchar]
BAD_SIZE = 1 << 63  # (size_t) -1 and -2


def layout(width, tabsize, expand):
    """Column width and right column offset for -W width."""
    t = 1 if expand else tabsize
    off = ((width + t + 3) // (2 * t)) * t
    half = max(0, min(off - 3, width - off))
    return half, off if half else width


class Rows:
    def __init__(self, tabsize, expand, half, column2):
        self.tabsize, self.expand, self.half, self.column2 = tabsize, expand, half, column2

    def gap(self, out, col, to):
        if not self.expand:
            while col + self.tabsize - col % self.tabsize <= to:
                out.append(b"\t")
                col += self.tabsize - col % self.tabsize
        out.append(b" " * max(0, to - col))
        return to

    def half_line(self, line, indent, bound, out):
        i = col_in = col_out = 0
        state = ctypes.create_string_buffer(32)
        while i < len(line):
            c = line[i]
            if c == 10:
                break
            if c == 9:
                s = self.tabsize - col_in % self.tabsize
                if col_out == col_in:
                    if self.expand:
                        stop = min(col_in + s, bound)
                        out.append(b" " * max(0, stop - col_out))
                        col_out = max(col_out, stop)
                    elif col_in + s < bound:
                        out.append(b"\t")
                        col_out = col_in + s
                col_in += s
            elif c == 13:
                out.append(b"\r")
                self.gap(out, 0, indent)
                col_in = col_out = 0
            elif c == 8:
                if col_in != 0:
                    col_in -= 1
                    if col_in < bound:
                        if col_out > col_in:
                            col_out = col_in
                            out.append(b"\b")
                        else:
                            out.append(b" " * (col_in - col_out))
                            col_out = col_in
            elif c in (11, 12):
                if col_in < bound:
                    out.append(bytes([c]))
            elif 32 <= c <= 126 and c not in b"$@`":
                if col_in < bound:
                    out.append(bytes([c]))
                    col_out = col_in + 1
                col_in += 1
            else:
                wc = ctypes.c_wchar()
                rest = bytes(line[i:])
                n = LIBC.mbrtowc(ctypes.byref(wc), rest, len(rest), state)
                if n == 0 or n >= BAD_SIZE:
                    ctypes.memset(state, 0, len(state))
                    if col_in < bound:
                        out.append(bytes([c]))
                else:
                    col_in += max(0, LIBC.wcwidth(wc))
                    if col_in <= bound:
                        col_out = col_in
                        out.append(rest[:n])
                    i += n
                    continue
            i += 1
        return col_out

    def row(self, left, mark, right):
        out = []
        left_nl = left is not None and left.endswith(b"\n")
        right_nl = right is not None and right.endswith(b"\n")
        col = self.half_line(left, 0, self.half, out) if left is not None else 0
        if mark != " ":
            col = self.gap(out, col, (self.half + self.column2 - 1) // 2) + 1
            if mark == "|" and left_nl != right_nl:
                mark = "/" if left_nl else "\\"
            out.append(mark.encode())
        if right is not None and right[:1] != b"\n":
            self.gap(out, col, self.column2)
            self.half_line(right, self.column2, self.half, out)
        if left_nl or right_nl:
            out.append(b"\n")
        return b"".join(out)


def split_lines(data):
    return re.findall(rb"[^\n]*\n|[^\n]+$", data)


HUNK = re.compile(rb"(\d+)(?:,(\d+))?([acd])(\d+)(?:,(\d+))?")


def hunks(normal_listing):
    """(first0, last0, first1, last1) line indexes of each change."""
    for line in normal_listing.split(b"\n"):
        m = HUNK.fullmatch(line)
        if not m:
            continue
        a1, cmd, b1 = int(m.group(1)), m.group(3), int(m.group(4))
        a2, b2 = int(m.group(2) or a1), int(m.group(5) or b1)
        if cmd == b"a":
            yield a1, a1 - 1, b1 - 1, b2 - 1
        elif cmd == b"d":
            yield a1 - 1, a2 - 1, b1, b1 - 1
        else:
            yield a1 - 1, a2 - 1, b1 - 1, b2 - 1


def expected_listing(rows, old, new, changes, left_column, suppress, assist):
    out = []
    pos = [0, 0]

    def common(limit0, limit1):
        i0, i1 = pos
        if not suppress and (i0, i1) != (limit0, limit1):
            if assist:
                out.append(b"i%d,%d\n" % (limit0 - i0, limit1 - i1))
            if not left_column:
                for _ in range(min(limit0 - i0, limit1 - i1)):
                    out.append(rows.row(old[i0], " ", new[i1]))
                    i0, i1 = i0 + 1, i1 + 1
                for i1 in range(i1, limit1):
                    out.append(rows.row(None, ")", new[i1]))
            for i0 in range(i0, limit0):
                out.append(rows.row(old[i0], "(", None))
        pos[:] = [limit0, limit1]

    for f0, l0, f1, l1 in changes:
        common(f0, f1)
        if assist:
            out.append(b"c%d,%d\n" % (l0 - f0 + 1, l1 - f1 + 1))
        pairs = min(l0 - f0, l1 - f1) + 1
        out += [rows.row(old[f0 + k], "|", new[f1 + k]) for k in range(max(0, pairs))]
        out += [rows.row(None, ">", new[k]) for k in range(f1 + max(0, pairs), l1 + 1)]
        out += [rows.row(old[k], "<", None) for k in range(f0 + max(0, pairs), l0 + 1)]
        pos[:] = [l0 + 1, l1 + 1]
    common(len(old), len(new))
    return b"".join(out)


PIECES = [b"a", b"bc", b"0123456789abcdef", b"xyzxyzxyzxyzxyzxyzxyz", b" ", b"\t", b"\t\t",
          b"\r", b"\b", b"\b\b", b"\v", b"\f", b"$", b"@", b"`", b"~", b"\x7f", b"\x01", b"\x1b",
          b"\x00", b"\xc3\xa9", b"\xe4\xb8\xad", b"\xe4\xb8", b"\xff", b"\xcc\x81",
          b"\xf0\x9f\x98\x80"]
WIDTHS = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 19, 23, 30, 40, 80, 130, 131, 600]
TABSIZES = [1, 2, 3, 4, 7, 8, 8, 16, 1000]


def random_line(rng, used):
    while True:
        # Half the lines are plain text only, the bulk of real listings.
        choices = PIECES if rng.random() < 0.5 else PIECES[:5]
        line = b"".join(rng.choice(choices) for _ in range(rng.randint(0, 60)))
        if line not in used:
            used.add(line)
            return line


def random_case(rng):
    used = set()
    runs = [[random_line(rng, used) for _ in range(rng.randint(0, n))] for n in (4, 4, 4, 3)]
    for run in runs:
        for _ in range(rng.randint(0, 1)):
            run.insert(rng.randint(0, len(run)), b"")
    old = [x + b"\n" for x in runs[0] + runs[1] + runs[3]]
    new = [x + b"\n" for x in runs[0] + runs[2] + runs[3]]
    for lines in (old, new):
        if lines and rng.random() < 0.3:
            lines[-1] = lines[-1][:-1] or b"q"
    options = {"width": rng.choice(WIDTHS), "tabsize": rng.choice(TABSIZES),
               "expand": rng.random() < 0.4, "left": rng.random() < 0.2,
               "suppress": rng.random() < 0.15, "assist": rng.random() < 0.25,
               "blank": rng.random() < 0.25}
    # Under -i, common rows whose two lines differ in case show each side's
    # own bytes.
    options["fold"] = rng.random() < 0.25
    if options["fold"]:
        for k in list(range(len(runs[0]))) + list(range(len(new) - len(runs[3]), len(new))):
            if rng.random() < 0.5:
                new[k] = new[k].swapcase()
    return b"".join(old), b"".join(new), options


# Common rows rendered on threads, whatever the size of the run.
THREADED = {"TESSARY_THREADS": "4", "TESSARY_THREAD_MIN_BYTES": "0"}


def check_pairs(ctx, locale_name, seed, count, damage=False, env=None):
    """Mismatches between the program and the reference (all of them
    when damage is set, where the reference cuts columns one short)."""
    rng = random.Random(seed)
    plain_env = {"LC_ALL": locale_name}
    env = dict(env or {}, **plain_env)
    mismatches = 0
    locale.setlocale(locale.LC_CTYPE, locale_name)
    try:
        for _ in range(count):
            old, new, o = random_case(rng)
            ctx.write("old", old)
            ctx.write("new", new)
            common = ["kelvo", "-a"] + ["-B"] * o["blank"] + ["-i"] * o["fold"]
            args = common + ["-y", "-W", str(o["width"]), "--tabsize=%d" % o["tabsize"]]
            args += ["-t"] * o["expand"] + ["--left-column"] * o["left"]
            args += ["--suppress-common-lines"] * o["suppress"]
            args += ["--merjo-merge-assist"] * o["assist"]
            status, out, err = ctx.run(args + ["old", "new"], env=env)
            normal_status, normal, _ = ctx.run(common + ["old", "new"], env=plain_env)
            half, column2 = layout(o["width"], o["tabsize"], o["expand"])
            rows = Rows(o["tabsize"], o["expand"], half - damage, column2)
            want = expected_listing(rows, split_lines(old), split_lines(new), list(hunks(normal)),
                                    o["left"], o["suppress"], o["assist"])
            if damage:
                mismatches += out != want
                continue
            assert (status, err) == (normal_status, b""), (args, status, err)
            assert out == want, (args, old, new, out, want)
    finally:
        locale.setlocale(locale.LC_CTYPE, "C")
    return mismatches


def check_c_locale(ctx):
    check_pairs(ctx, "C", 5150, 250)
    # The comparison can fail: a reference that cuts one column early
    # disagrees on most pairs.
    assert check_pairs(ctx, "C", 5150, 20, damage=True) > 10


def check_utf8_locale(ctx):
    name = utf8_locale()
    if name is not None:
        check_pairs(ctx, name, 6160, 250)


def check_threads(ctx):
    check_pairs(ctx, "C", 7170, 60, env=THREADED)
    assert check_pairs(ctx, "C", 7170, 12, damage=True, env=THREADED) > 6
    name = utf8_locale()
    if name is not None:
        check_pairs(ctx, name, 8180, 60, env=THREADED)


CASES += [
    Check("rows_match_reference_c_locale", check_c_locale),
    Check("rows_match_reference_utf8_locale", check_utf8_locale),
    Check("rows_on_threads_match_reference", check_threads),
]
