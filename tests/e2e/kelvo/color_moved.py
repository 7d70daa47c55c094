"""kelvo's moved lines in colour: --color-moved in each mode and
--color-moved-ws, with the exact sequences of small fixtures in each
listing style (a function moved down, two neighbouring moved blocks, a
block moved and re-indented, a block moved and edited), the palette keys of
the moved colours, the option errors, the styles that stay plain, and the
strip property: removing the sequences gives the plain listing, for every
mode and style, over generated pairs with moved blocks."""
import random
import re

from harness import Case, Check, must_fail, run_on_terminal

TRY = "kelvo: Try 'kelvo --help' for more information.\n"
ESCAPE = re.compile(rb"\x1b\[[0-9;]*m")


def sgr(code):
    return lambda text: "\x1b[%sm%s\x1b[m" % (code, text)


hd, hk, de, ad, ch, dw, aw, gu = (sgr(c) for c in (
    "1", "36", "31", "32", "33", "1;7;31", "1;7;32", "1;34"))
mo, mn, ao, an, dm = (sgr(c) for c in ("1;35", "1;36", "1;34", "1;33", "2"))

KEEP = ["int keep_%d = %d;" % (i, i) for i in range(1, 7)]


def text(lines):
    return "".join(line + "\n" for line in lines)


FIRST = ["int first(void) {", "  return compute_first();", "}"]
SECOND, THIRD = "int second(void) { return 2; }", "int third(void) { return 3; }"
# The function "first" moves down below the two others; the search keeps
# it, so the two others are shown as moved up.
DOWN = {"m1": text(FIRST + [SECOND, THIRD]), "m2": text([SECOND, THIRD] + FIRST)}

ALPHA = ["alpha_first = 1;", "alpha_second = 2;"]
CHARLIE = ["charlie_first = 3;", "charlie_second = 4;"]
# Two blocks from two places, added next to each other.
ZEBRA = {"z1": text(ALPHA + KEEP[:3] + CHARLIE + KEEP[3:]),
         "z2": text(KEEP + CHARLIE + ALPHA)}

TOTAL = ["static int compute_total(int count)", "{", "  int total = 0;",
         "  for (int i = 0; i < count; i++)", "    total += weight(i);", "  return total;", "}"]
# The function moves down and its parameter is renamed.
EDITED = {"e1": text(TOTAL + KEEP), "e2": text(KEEP + [x.replace("count", "limit")
                                                        for x in TOTAL])}

# The same, with a line inserted into the moved function (and, the other
# way round, removed from it): still one moved block.
CHECK = "    check(i);"
INSERTED = {"i1": text(TOTAL + KEEP),
            "i2": text(KEEP + [x.replace("count", "limit") for x in TOTAL[:4]] + [CHECK] +
                       [x.replace("count", "limit") for x in TOTAL[4:]])}
REMOVED = {"i1": text(TOTAL[:4] + [CHECK] + TOTAL[4:] + KEEP),
           "i2": EDITED["e2"]}

BODY = ["do_one_thing();", "do_another_thing();"]
# Two lines moved into a new block, two columns deeper.
INDENT = {"r1": text(["int g;"] + ["  " + x for x in BODY] + KEEP),
          "r2": text(KEEP + ["void f(void)", "{", "  if (ready) {"] + ["    " + x for x in BODY] +
                     ["  }", "}"])}

ALWAYS = ["kelvo", "--color=always"]
LABELS = ["-L", "A", "-L", "B"]


def lines(paint, mark, texts):
    return "".join(paint(mark + x) + "\n" for x in texts)


EDIT_OLD = [TOTAL[0].replace("count)", ""), TOTAL[3].split("count")]
DOWN_NORMAL = (hk("0a1,2") + "\n" + lines(mn, "> ", [SECOND, THIRD]) + hk("4,5d5") + "\n" +
               lines(mo, "< ", [SECOND, THIRD]))


def edited(mark, paint_edge, paint_inside, word, name):
    head = paint_edge(mark + "static int compute_total(int ").replace("\x1b[m", "") + \
        "\x1b[m" + word(name) + paint_edge(")") + "\n"
    loop = (paint_inside(mark + "  for (int i = 0; i < ").replace("\x1b[m", "") + "\x1b[m" +
            word(name) + paint_inside("; i++)") + "\n")
    return (head + lines(paint_inside, mark, ["{", "  int total = 0;"]) + loop +
            lines(paint_inside, mark, ["    total += weight(i);", "  return total;"]) +
            lines(paint_edge, mark, ["}"]))


def with_line(listing, line):
    """A listing of edited() with line after its fourth line."""
    rows = listing.splitlines(True)
    return "".join(rows[:4]) + line + "".join(rows[4:])


def undimmed(mark, paint_edge, word, name):
    """The edited block of dimmed-zebra with an empty dim colour."""
    return (paint_edge(mark + "static int compute_total(int ") + word(name) + paint_edge(")") +
            "\n" + "".join(mark + x + "\n" for x in ["{", "  int total = 0;"]) +
            mark + "  for (int i = 0; i < " + word(name) + "; i++)\n" +
            "".join(mark + x + "\n" for x in ["    total += weight(i);", "  return total;"]) +
            paint_edge(mark + "}") + "\n")


STYLE_CASES = [
    Case("function-moved-down-plain", ALWAYS + ["--color-moved=plain", "-u"] + LABELS +
         ["m1", "m2"], files=DOWN, status=1,
         stdout=hd("--- A") + "\n" + hd("+++ B") + "\n" + hk("@@ -1,5 +1,5 @@") + "\n" +
         lines(mn, "+", [SECOND, THIRD]) + "".join(" " + x + "\n" for x in FIRST) +
         lines(mo, "-", [SECOND, THIRD])),
    Case("function-moved-down-blocks", ALWAYS + ["--color-moved=blocks", "m1", "m2"],
         files=DOWN, status=1, stdout=DOWN_NORMAL),
    Case("function-moved-down-bare-is-zebra", ALWAYS + ["--color-moved", "m1", "m2"],
         files=DOWN, status=1, stdout=DOWN_NORMAL),
    Case("function-moved-down-context", ALWAYS + ["--color-moved", "-c"] + LABELS +
         ["m1", "m2"], files=DOWN, status=1,
         stdout=hd("*** A") + "\n" + hd("--- B") + "\n" + hk("***************") + "\n" +
         hk("*** 1,5 ****") + "\n" + "".join("  " + x + "\n" for x in FIRST) +
         lines(mo, "- ", [SECOND, THIRD]) + hk("--- 1,5 ----") + "\n" +
         lines(mn, "+ ", [SECOND, THIRD]) + "".join("  " + x + "\n" for x in FIRST)),
    # The gutter mark of a moved row takes the moved colour.
    Case("function-moved-down-side-by-side", ALWAYS + ["--color-moved", "-y", "-W", "70",
                                                       "m1", "m2"], files=DOWN, status=1,
         stdout="".join("\t\t\t\t  " + mn(">") + "\t" + mn(x) + "\n" for x in [SECOND, THIRD]) +
         "int first(void) {\t\t\tint first(void) {\n"
         "  return compute_first();\t\t  return compute_first();\n}\t\t\t\t\t}\n" +
         "".join(mo(x) + "\t  " + mo("<") + "\n" for x in [SECOND, THIRD])),
    Case("no-mode-is-plain-colour", ALWAYS + ["--color-moved=no", "m1", "m2"], files=DOWN,
         status=1,
         stdout=hk("0a1,2") + "\n" + lines(ad, "> ", [SECOND, THIRD]) + hk("4,5d5") + "\n" +
         lines(de, "< ", [SECOND, THIRD])),
    Case("neighbouring-blocks-zebra", ALWAYS + ["--color-moved=zebra", "z1", "z2"],
         files=ZEBRA, status=1,
         stdout=hk("1,2d0") + "\n" + lines(mo, "< ", ALPHA) + hk("6,7d3") + "\n" +
         lines(mo, "< ", CHARLIE) + hk("10a7,10") + "\n" + lines(mn, "> ", CHARLIE) +
         lines(an, "> ", ALPHA)),
    Case("neighbouring-blocks-blocks", ALWAYS + ["--color-moved=blocks", "z1", "z2"],
         files=ZEBRA, status=1,
         stdout=hk("1,2d0") + "\n" + lines(mo, "< ", ALPHA) + hk("6,7d3") + "\n" +
         lines(mo, "< ", CHARLIE) + hk("10a7,10") + "\n" + lines(mn, "> ", CHARLIE + ALPHA)),
    Case("moved-and-edited-zebra", ALWAYS + ["--color-moved", "e1", "e2"], files=EDITED,
         status=1,
         stdout=hk("1,7d0") + "\n" + edited("< ", mo, mo, dw, "count") + hk("13a7,13") + "\n" +
         edited("> ", mn, mn, aw, "limit")),
    Case("moved-and-edited-dimmed-zebra", ALWAYS + ["--color-moved=dimmed-zebra", "-u"] +
         LABELS + ["e1", "e2"], files=EDITED, status=1,
         stdout=hd("--- A") + "\n" + hd("+++ B") + "\n" + hk("@@ -1,13 +1,13 @@") + "\n" +
         edited("-", mo, dm, dw, "count") + "".join(" " + x + "\n" for x in KEEP) +
         edited("+", mn, dm, aw, "limit")),
    Case("moved-and-edited-line-inserted-dimmed-zebra", ALWAYS + ["--color-moved=dimmed-zebra",
                                                                "i1", "i2"],
         files=INSERTED, status=1,
         stdout=hk("1,7d0") + "\n" + edited("< ", mo, dm, dw, "count") + hk("13a7,14") + "\n" +
         with_line(edited("> ", mn, dm, aw, "limit"), ad("> " + CHECK) + "\n")),
    Case("moved-and-edited-line-removed-zebra", ALWAYS + ["--color-moved", "i1", "i2"],
         files=REMOVED, status=1,
         stdout=hk("1,8d0") + "\n" + with_line(edited("< ", mo, mo, dw, "count"),
                                                de("< " + CHECK) + "\n") +
         hk("14a7,13") + "\n" + edited("> ", mn, mn, aw, "limit")),
    Case("reindented-not-matched", ALWAYS + ["--color-moved", "r1", "r2"], files=INDENT,
         status=1,
         stdout=hk("1,3d0") + "\n" + lines(de, "< ", ["int g;"] + ["  " + x for x in BODY]) +
         hk("9a7,13") + "\n" +
         lines(ad, "> ", ["void f(void)", "{", "  if (ready) {"] + ["    " + x for x in BODY] +
               ["  }", "}"])),
    Case("reindented-allowed", ALWAYS + ["--color-moved",
                                         "--color-moved-ws=allow-indentation-change",
                                         "r1", "r2"], files=INDENT, status=1,
         stdout=hk("1,3d0") + "\n" + lines(de, "< ", ["int g;"]) +
         lines(mo, "< ", ["  " + x for x in BODY]) + hk("9a7,13") + "\n" +
         lines(ad, "> ", ["void f(void)", "{", "  if (ready) {"]) +
         lines(mn, "> ", ["    " + x for x in BODY]) + lines(ad, "> ", ["  }", "}"])),
    Case("reindented-ignore-all-space", ALWAYS + ["--color-moved",
                                                  "--color-moved-ws=ignore-all-space",
                                                  "r1", "r2"], files=INDENT, status=1,
         stdout=hk("1,3d0") + "\n" + lines(de, "< ", ["int g;"]) +
         lines(mo, "< ", ["  " + x for x in BODY]) + hk("9a7,13") + "\n" +
         lines(ad, "> ", ["void f(void)", "{", "  if (ready) {"]) +
         lines(mn, "> ", ["    " + x for x in BODY]) + lines(ad, "> ", ["  }", "}"])),
    Case("palette-moved-keys", ALWAYS + ["--color-moved", "--palette=mo=4:mn=7:an=3", "z1",
                                         "z2"], files=ZEBRA, status=1,
         stdout=hk("1,2d0") + "\n" + lines(sgr("4"), "< ", ALPHA) + hk("6,7d3") + "\n" +
         lines(sgr("4"), "< ", CHARLIE) + hk("10a7,10") + "\n" +
         lines(sgr("7"), "> ", CHARLIE) + lines(sgr("3"), "> ", ALPHA)),
    Case("palette-moved-keys-variable", ALWAYS + ["--color-moved=dimmed-zebra", "e1", "e2"],
         files=EDITED, status=1, env={"TESSARY_COLORS": "dm=:mo=34"},
         stdout=hk("1,7d0") + "\n" + undimmed("< ", sgr("34"), dw, "count") + hk("13a7,13") +
         "\n" + undimmed("> ", mn, aw, "limit")),
    Case("moved-without-color", ["kelvo", "--color-moved", "m1", "m2"], files=DOWN, status=1,
         stdout="0a1,2\n> %s\n> %s\n4,5d5\n< %s\n< %s\n" % (SECOND, THIRD, SECOND, THIRD)),
]

ERROR_CASES = [
    Case("bad-mode", ["kelvo", "--color-moved=sometimes", "m1", "m2"], files=DOWN, status=2,
         stderr="kelvo: invalid argument 'sometimes' for '--color-moved'\n" + TRY),
    Case("bad-ws", ["kelvo", "--color-moved-ws=ignore-all-space,tabs", "m1", "m2"],
         files=DOWN, status=2,
         stderr="kelvo: invalid argument 'ignore-all-space,tabs' for '--color-moved-ws'\n" +
         TRY),
    Case("ws-needs-argument", ["kelvo", "m1", "m2", "--color-moved-ws"], files=DOWN,
         status=2, stderr="kelvo: option '--color-moved-ws' requires an argument\n" + TRY),
    Case("ws-separate-argument", ALWAYS + ["--color-moved", "--color-moved-ws",
                                           "ignore-space-change", "m1", "m2"], files=DOWN,
         status=1, stdout=DOWN_NORMAL),
    # "--col" still abbreviates --color alone.
    Case("col-still-means-color", ["kelvo", "--col=always", "--color-moved", "m1", "m2"],
         files=DOWN, status=1, stdout=DOWN_NORMAL),
]


def check_auto_on_a_terminal(ctx):
    status, got = run_on_terminal(ctx, "kelvo", ["kelvo", "--color=auto", "--color-moved",
                                                 "m1", "m2"], env={"TERM": "xterm"})
    assert (status, got) == (1, DOWN_NORMAL.encode()), (status, got)


AUTO_CASES = [
    Case("auto-through-a-pipe", ["kelvo", "--color=auto", "--color-moved", "m1", "m2"],
         files=DOWN, status=1, env={"TERM": "xterm"},
         stdout="0a1,2\n> %s\n> %s\n4,5d5\n< %s\n< %s\n" % (SECOND, THIRD, SECOND, THIRD)),
    Check("auto-on-a-terminal", check_auto_on_a_terminal, files=DOWN),
]


def check_scripts_stay_plain(ctx):
    for style in (["-e"], ["-f"], ["-n"], ["-D", "X"], ["--line-format=%L"], ["-q"]):
        plain = ctx.run(["kelvo"] + style + ["m1", "m2"])
        coloured = ctx.run(["kelvo", "--color=always", "--color-moved"] + style + ["m1", "m2"])
        assert plain == coloured, (style, coloured)
        assert plain[0] == 1, (style, plain)


# ------------------------------------------- stripping gives the plain listing

def random_block(rng, n):
    return ["%s%s_%d(%s);" % (" " * rng.choice([0, 2, 4]), rng.choice(["call", "set", "get"]),
                              rng.randrange(40), rng.choice(["a", "b, c", ""]))
            for _ in range(n)] + rng.choice([[], ["}"], [""]])


def random_moved_pair(rng):
    blocks = [random_block(rng, rng.randint(1, 5)) for _ in range(rng.randint(2, 6))]
    old = [line for b in blocks for line in b]
    rng.shuffle(blocks)
    for b in blocks:
        r = rng.random()
        if r < 0.3 and b:
            k = rng.randrange(len(b))
            b[k] = b[k].replace("a", "x").replace("_1", "_9")
        elif r < 0.45:
            b[:] = ["  " + x for x in b]
    new = [line for b in blocks for line in b]
    return text(old).encode(), text(new).encode()


STYLES = [[], ["-u"], ["-c"], ["-y", "-W", "60"]]
# Each mode, and zebra again matching with white space ignored.
MODES = [["--color-moved=" + m] for m in ("plain", "blocks", "zebra", "dimmed-zebra")] + [
    ["--color-moved", "--color-moved-ws=ignore-space-change,allow-indentation-change"]]


def strip_property(corrupt):
    def check(ctx):
        rng = random.Random(22)
        moved_runs = 0
        for n in range(4):
            a, b = random_moved_pair(rng)
            ctx.write("a", a)
            ctx.write("b", b)
            for style in STYLES:
                args = style + ["-L", "A", "-L", "B", "a", "b"]
                p_status, plain, p_err = ctx.run(["kelvo"] + args)
                for mode in MODES:
                    c_status, coloured, c_err = ctx.run(["kelvo", "--color=always"] + mode + args)
                    if corrupt and b"\x1b[1;3" in coloured:
                        coloured = coloured.replace(b"\x1b[m", b"\x1b[m ", 1)
                    moved_runs += b"\x1b[1;35m" in coloured
                    assert (p_status, p_err) == (c_status, c_err), (style, mode, a, b)
                    assert ESCAPE.sub(b"", coloured) == plain, (style, mode, a, b)
                    for line in coloured.split(b"\n"):
                        codes = ESCAPE.findall(line)
                        assert not codes or codes[-1] == b"\x1b[m", (style, mode, line)
        assert moved_runs > 20, moved_runs
    return check


CASES = STYLE_CASES + ERROR_CASES + AUTO_CASES + [
    Check("scripts-stay-plain", check_scripts_stay_plain, files=DOWN),
    Check("strip-gives-plain-listing", strip_property(False)),
    Check("strip-check-catches-a-corrupted-listing", must_fail(strip_property(True))),
]
