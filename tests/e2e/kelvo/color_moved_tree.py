"""kelvo's moved lines across the files of a tree: with kelvo -r and
--color-moved, a function deleted from one file and added to another is
coloured as moved in both pairs' listings.  Exact sequences for a function
moved to another file (normal and unified listings, zebra, dimmed-zebra,
plain, re-indented), two functions from two files put next to each other
(zebra alternates), a tree of one pair listed as the pair alone; the
strip property over generated trees (removing the sequences gives the
plain kelvo -r listing); and the walk on worker processes, with the
gathered output held or let go, against the one-at-a-time walk.  Each
reference check runs once on a corrupted result that must fail."""
import random
import re

from harness import Case, Check, File, must_fail

ESCAPE = re.compile(rb"\x1b\[[0-9;]*m")


def sgr(code):
    return lambda text: "\x1b[%sm%s\x1b[m" % (code, text)


hd, hk, de, ad = (sgr(c) for c in ("1", "36", "31", "32"))
mo, mn, ao, an, dm = (sgr(c) for c in ("1;35", "1;36", "1;34", "1;33", "2"))


def text(lines):
    return "".join(line + "\n" for line in lines)


def lines(paint, mark, texts):
    return "".join(paint(mark + x) + "\n" for x in texts)


TOTAL = ["static int compute_total(int count)", "{", "  int total = 0;",
         "  for (int i = 0; i < count; i++)", "    total += weight(i);", "  return total;", "}"]
# compute_total leaves one.c for two.c; three.c only changes.
MOVED = {"a/one.c": File(text(["int a;"] + TOTAL + ["int b;"]), mtime=0),
         "b/one.c": File(text(["int a;", "int b;"]), mtime=0),
         "a/three.c": File(text(["int x = 1;"]), mtime=0),
         "b/three.c": File(text(["int x = 2;"]), mtime=0),
         "a/two.c": File(text(["int c;", "int d;"]), mtime=0),
         "b/two.c": File(text(["int c;"] + TOTAL + ["int d;"]), mtime=0)}
# The same function, two columns deeper in two.c.
DEEPER = dict(MOVED)
DEEPER["b/two.c"] = File(text(["int c;"] + ["  " + x for x in TOTAL] + ["int d;"]), mtime=0)

ALPHA = ["alpha_first = compute(1);", "alpha_second = compute(2);"]
CHARLIE = ["charlie_first = compute(3);", "charlie_second = compute(4);"]
# Two blocks from two files, added next to each other in a third.
TWO = {"a/p.c": text(["int p;"] + ALPHA), "b/p.c": text(["int p;"]),
       "a/q.c": text(["int q;"] + CHARLIE), "b/q.c": text(["int q;"]),
       "a/r.c": text(["int r;"]), "b/r.c": text(["int r;"] + CHARLIE + ALPHA)}

R = ["kelvo", "-r", "--color=always"]
EPOCH = "1970-01-01 00:00:00.000000000 +0000"


def unified_head(switches, name):
    return (hd("kelvo%s a/%s b/%s" % (switches, name, name)) + "\n" +
            hd("--- a/%s\t%s" % (name, EPOCH)) + "\n" + hd("+++ b/%s\t%s" % (name, EPOCH)) + "\n")


def dimmed(paint, mark, texts):
    return (paint(mark + texts[0]) + "\n" + lines(dm, mark, texts[1:-1]) +
            paint(mark + texts[-1]) + "\n")


THREE_NORMAL = hd("kelvo -r a/three.c b/three.c") + "\n" + hk("1c1") + "\n" + \
    "\x1b[31m< int x = \x1b[m\x1b[1;7;31m1\x1b[m\x1b[31m;\x1b[m\n" + hk("---") + "\n" + \
    "\x1b[32m> int x = \x1b[m\x1b[1;7;32m2\x1b[m\x1b[32m;\x1b[m\n"


def normal(paint_old, paint_new):
    return (hd("kelvo -r a/one.c b/one.c") + "\n" + hk("2,8d1") + "\n" +
            paint_old("< ") + THREE_NORMAL + hd("kelvo -r a/two.c b/two.c") + "\n" +
            hk("1a2,8") + "\n" + paint_new("> "))


CASES_EXACT = [
    Case("function-to-another-file-normal", R + ["--color-moved", "a", "b"], files=MOVED,
         status=1, stdout=normal(lambda m: lines(mo, m, TOTAL), lambda m: lines(mn, m, TOTAL))),
    Case("function-to-another-file-unified", R + ["--color-moved=blocks", "-u", "a", "b"],
         files=MOVED, status=1,
         stdout=unified_head(" -r -u", "one.c") + hk("@@ -1,9 +1,2 @@") + "\n int a;\n" +
         lines(mo, "-", TOTAL) + " int b;\n" + unified_head(" -r -u", "three.c") +
         hk("@@ -1 +1 @@") + "\n\x1b[31m-int x = \x1b[m\x1b[1;7;31m1\x1b[m\x1b[31m;\x1b[m\n"
         "\x1b[32m+int x = \x1b[m\x1b[1;7;32m2\x1b[m\x1b[32m;\x1b[m\n" +
         unified_head(" -r -u", "two.c") + hk("@@ -1,2 +1,9 @@") + "\n int c;\n" +
         lines(mn, "+", TOTAL) + " int d;\n"),
    Case("function-to-another-file-dimmed-zebra", R + ["--color-moved=dimmed-zebra", "a", "b"],
         files=MOVED, status=1,
         stdout=normal(lambda m: dimmed(mo, m, TOTAL), lambda m: dimmed(mn, m, TOTAL))),
    Case("function-to-another-file-plain", R + ["--color-moved=plain", "a", "b"], files=MOVED,
         status=1, stdout=normal(lambda m: lines(mo, m, TOTAL), lambda m: lines(mn, m, TOTAL))),
    Case("function-to-another-file-reindented", R + ["--color-moved",
                                                     "--color-moved-ws=allow-indentation-change",
                                                     "a", "b"], files=DEEPER, status=1,
         stdout=normal(lambda m: lines(mo, m, TOTAL),
                       lambda m: lines(mn, m, ["  " + x for x in TOTAL]))),
    Case("function-to-another-file-reindented-not-matched", R + ["--color-moved", "a", "b"],
         files=DEEPER, status=1,
         stdout=normal(lambda m: lines(de, m, TOTAL),
                       lambda m: lines(ad, m, ["  " + x for x in TOTAL]))),
    Case("two-files-into-one-zebra", R + ["--color-moved", "a", "b"], files=TWO, status=1,
         stdout=hd("kelvo -r a/p.c b/p.c") + "\n" + hk("2,3d1") + "\n" + lines(mo, "< ", ALPHA) +
         hd("kelvo -r a/q.c b/q.c") + "\n" + hk("2,3d1") + "\n" + lines(mo, "< ", CHARLIE) +
         hd("kelvo -r a/r.c b/r.c") + "\n" + hk("1a2,5") + "\n" + lines(mn, "> ", CHARLIE) +
         lines(an, "> ", ALPHA)),
    Case("two-files-into-one-blocks", R + ["--color-moved=blocks", "a", "b"], files=TWO,
         status=1,
         stdout=hd("kelvo -r a/p.c b/p.c") + "\n" + hk("2,3d1") + "\n" + lines(mo, "< ", ALPHA) +
         hd("kelvo -r a/q.c b/q.c") + "\n" + hk("2,3d1") + "\n" + lines(mo, "< ", CHARLIE) +
         hd("kelvo -r a/r.c b/r.c") + "\n" + hk("1a2,5") + "\n" +
         lines(mn, "> ", CHARLIE + ALPHA)),
    Case("tree-without-colour-stays-plain", ["kelvo", "-r", "--color-moved", "a", "b"],
         files=TWO, status=1,
         stdout="kelvo -r a/p.c b/p.c\n2,3d1\n" + "".join("< %s\n" % x for x in ALPHA) +
         "kelvo -r a/q.c b/q.c\n2,3d1\n" + "".join("< %s\n" % x for x in CHARLIE) +
         "kelvo -r a/r.c b/r.c\n1a2,5\n" + "".join("> %s\n" % x for x in CHARLIE + ALPHA)),
]


# A tree of one pair lists that pair as it is listed alone.
ONE_PAIR_OLD = text(TOTAL + ["int keep_1 = 1;", "int keep_2 = 2;"] + ALPHA)
ONE_PAIR_NEW = text(["int keep_1 = 1;"] + ALPHA + ["int keep_2 = 2;"] +
                    [x.replace("count", "limit") for x in TOTAL])


def check_one_pair_as_alone(ctx):
    ctx.write("a/f.c", ONE_PAIR_OLD)
    ctx.write("b/f.c", ONE_PAIR_NEW)
    for mode in ("plain", "blocks", "zebra", "dimmed-zebra"):
        for style in ([], ["-u"], ["-y", "-W", "90"]):
            alone = ctx.run(["kelvo", "--color=always", "--color-moved=" + mode] + style +
                            ["a/f.c", "b/f.c"])
            tree = ctx.run(R + ["--color-moved=" + mode] + style + ["a", "b"])
            assert alone[0] == tree[0] == 1 and alone[2] == tree[2] == b"", (alone, tree)
            head = b"\x1b[1mkelvo -r" + b"".join(b" " + s.encode() for s in style) + \
                b" a/f.c b/f.c\x1b[m\n"
            assert tree[1] == head + alone[1], (mode, style, tree[1], alone[1])
            assert b"\x1b[1;3" in alone[1], (mode, style)


# ------------------------------------------------------------ generated trees

def random_function(rng, k):
    name = "%s_%d" % (rng.choice(["load", "store", "scan", "merge"]), k)
    body = ["  %s = %s(%s);" % (rng.choice(["x", "total", "n"]), rng.choice(["step", "next"]),
                                rng.choice(["a", "b, c", ""])) for _ in range(rng.randint(1, 4))]
    return ["int %s(void)" % name, "{"] + body + ["}"]


def random_tree(ctx, rng):
    """Files of functions in two folders; functions move from file to file
    (some re-indented), some files gain or lose functions of their own,
    and a few files are on one side only."""
    count = rng.randint(3, 6)
    old = [[random_function(rng, 10 * f + k) for k in range(rng.randint(1, 4))]
           for f in range(count)]
    new = [list(fs) for fs in old]
    for _ in range(rng.randint(2, 5)):
        src = rng.randrange(count)
        if not new[src]:
            continue
        fn = new[src].pop(rng.randrange(len(new[src])))
        if rng.random() < 0.2:
            fn = ["  " + x for x in fn]
        dst = rng.randrange(count)
        new[dst].insert(rng.randint(0, len(new[dst])), fn)
    for f in range(count):
        if rng.random() < 0.3:
            new[f].append(random_function(rng, 100 + f))
        sub = "sub/" if f % 3 == 2 else ""
        if f != 1 or rng.random() < 0.5:
            ctx.write("a/%sf%d.c" % (sub, f), text([x for fn in old[f] for x in fn]))
        if f != 0 or rng.random() < 0.5:
            ctx.write("b/%sf%d.c" % (sub, f), text([x for fn in new[f] for x in fn]))


def clear(ctx):
    import shutil
    for top in ("a", "b"):
        shutil.rmtree(ctx.path(top), ignore_errors=True)


STYLES = [[], ["-u"], ["-c"], ["-y", "-W", "70"]]
MODES = [["--color-moved=" + m] for m in ("plain", "blocks", "zebra", "dimmed-zebra")] + [
    ["--color-moved", "--color-moved-ws=allow-indentation-change"]]


def strip_property(corrupt):
    def check(ctx):
        rng = random.Random(2022)
        across = 0
        for n in range(3):
            clear(ctx)
            random_tree(ctx, rng)
            for style in STYLES:
                plain = ctx.run(["kelvo", "-r", "-N"] + style + ["a", "b"])
                for mode in MODES:
                    got = ctx.run(R + ["-N"] + mode + style + ["a", "b"])
                    listing = got[1]
                    if corrupt and b"\x1b[1;3" in listing:
                        listing = listing.replace(b"\x1b[m", b"\x1b[m ", 1)
                    # A pair's moved lines whose other end is in another file.
                    across += sum(1 for part in listing.split(b"\x1b[1mkelvo")
                                  if b"\x1b[1;35m" in part) > 0
                    assert (got[0], got[2]) == (plain[0], plain[2]), (style, mode, got)
                    assert ESCAPE.sub(b"", listing) == plain[1], (style, mode)
        assert across > 20, across
    return check


# ------------------------------------------- parallel walk, one-at-a-time walk

ONE = {"TESSARY_THREADS": "1", "TESSARY_THREAD_MIN_BYTES": None,
       "TESSARY_MAP_MIN_BYTES": None, "TESSARY_WALK_LARGE_BYTES": None,
       "TESSARY_WALK_TAPE_BYTES": None}
# The workers on every pair; pairs above 300 bytes handed back to the
# walking process; and then with the gathered output let go at once.
MANY = {"TESSARY_THREADS": "4", "TESSARY_THREAD_MIN_BYTES": "0",
        "TESSARY_MAP_MIN_BYTES": "0", "TESSARY_WALK_LARGE_BYTES": "300",
        "TESSARY_WALK_TAPE_BYTES": None}
MANY_NO_TAPE = dict(MANY, TESSARY_WALK_TAPE_BYTES="0")


def parallel_walk(corrupt):
    def check(ctx):
        rng = random.Random(7)
        moved = 0
        for n in range(3):
            clear(ctx)
            random_tree(ctx, rng)
            for args in (["-N"], ["-u"], ["-N", "--color-moved=plain"],
                         ["-y", "--color-moved=dimmed-zebra"]):
                cmd = R + ["--color-moved"] + args + ["a", "b"]
                one = ctx.run(cmd, env=ONE)
                assert one[0] == 1, one
                moved += b"\x1b[1;35m" in one[1]
                for env in (MANY, MANY_NO_TAPE):
                    many = ctx.run(cmd, env=env)
                    if corrupt:
                        many = (many[0], many[1].replace(b"\x1b[1;35m", b"\x1b[31m", 1), many[2])
                    assert one == many, (cmd, env, one, many)
        assert moved >= 6, moved
    return check


CASES = CASES_EXACT + [
    Check("tree-of-one-pair-as-the-pair-alone", check_one_pair_as_alone),
    Check("strip-gives-plain-tree-listing", strip_property(False)),
    Check("strip-check-catches-a-corrupted-tree-listing", must_fail(strip_property(True))),
    Check("parallel-walk-as-one-at-a-time", parallel_walk(False)),
    Check("parallel-walk-check-can-fail", must_fail(parallel_walk(True))),
]
