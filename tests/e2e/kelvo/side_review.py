"""kelvo -y against a byte-at-a-time rendering of the column rules.

Generated pairs of lines full of tabs, carriage returns, backspaces,
vertical tabs, form feeds, control bytes, "$ @ `", wide, combining,
truncated and invalid UTF-8 pieces, under many widths (down to 1),
tab sizes, -t, --left-column, --suppress-common-lines, -B (whose
ignorable blank lines make common stretches of unequal sides) and the
merge-assist form, in the C locale and a UTF-8 locale.  The reference
below follows the rules one byte at a time, with the platform's own
multibyte decoder and display widths (through ctypes), so the fast paths
of the program (plain runs found sixteen bytes at a time, gaps written as
blocks, common rows assembled whole) must give the very same bytes.  The
change list is taken from the program's normal listing of the same pair.
"""
import ctypes
import ctypes.util
import locale
import random
import re

from harness import Check, utf8_locale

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
    return b"".join(old), b"".join(new), options


def check_pairs(ctx, locale_name, seed, count, damage=False):
    """Mismatches between the program and the reference (all of them
    when damage is set, where the reference cuts columns one short)."""
    rng = random.Random(seed)
    env = {"LC_ALL": locale_name}
    mismatches = 0
    locale.setlocale(locale.LC_CTYPE, locale_name)
    try:
        for _ in range(count):
            old, new, o = random_case(rng)
            ctx.write("old", old)
            ctx.write("new", new)
            common = ["kelvo", "-a"] + ["-B"] * o["blank"]
            args = common + ["-y", "-W", str(o["width"]), "--tabsize=%d" % o["tabsize"]]
            args += ["-t"] * o["expand"] + ["--left-column"] * o["left"]
            args += ["--suppress-common-lines"] * o["suppress"]
            args += ["--merjo-merge-assist"] * o["assist"]
            status, out, err = ctx.run(args + ["old", "new"], env=env)
            normal_status, normal, _ = ctx.run(common + ["old", "new"], env=env)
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


CASES = [
    Check("rows_match_reference_c_locale", check_c_locale),
    Check("rows_match_reference_utf8_locale", check_utf8_locale),
]
