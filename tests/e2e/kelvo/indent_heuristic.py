"""kelvo's --indent-heuristic: a run of changes that can slide over equal
lines is shown where a reader expects it (a whole function, a whole comment,
an item late in a list), a run lined up with a change on the other side
stays, and --no-indent-heuristic (the default) leaves the lowest place.
Every listing style shows the same place.

A property over generated code-like pairs (functions, comments, lists and
blank lines, with units copied next to themselves so that runs can slide):
with the option, the unified, context and normal listings applied by patch
and the ed script applied by ed give back the new file, the status and -q
agree with the default run, and the place does not depend on how much of
the identical ends the listing keeps.
"""

import random
import subprocess

from harness import Case, Check, must_fail
from kelvo_tools import apply_patch

# A function added after another, in the style where the return type has
# a line of its own: the lowest place cuts both functions.
GNU_OLD = b"static int\nf (void)\n{\n  return 0;\n}\n\nstatic int\nh (void)\n{\n  return 2;\n}\n"
GNU_NEW = (b"static int\nf (void)\n{\n  return 0;\n}\n\nstatic int\ng (void)\n{\n  return 1;\n}\n\n"
           b"static int\nh (void)\n{\n  return 2;\n}\n")
GNU_READABLE = (b"@@ -4,6 +4,12 @@\n   return 0;\n }\n \n+static int\n+g (void)\n+{\n+  return 1;\n"
                b"+}\n+\n static int\n h (void)\n {\n")
GNU_LOWEST = (b"@@ -5,6 +5,12 @@\n }\n \n static int\n+g (void)\n+{\n+  return 1;\n+}\n+\n"
              b"+static int\n h (void)\n {\n   return 2;\n")

# A comment paragraph added before another.
COMMENT_OLD = b"/*\n * One.\n */\nint a;\n"
COMMENT_NEW = b"/*\n * Zero.\n */\n/*\n * One.\n */\nint a;\n"

# The same function added, with the line before h deleted: the run lines
# up with that deletion and stays where the default puts it.
FACING_OLD = GNU_OLD.replace(b"static int\nh", b"static int\n/* h */\nh")
FACING = (b"@@ -5,7 +5,12 @@\n }\n \n static int\n-/* h */\n+g (void)\n+{\n+  return 1;\n+}\n+\n"
          b"+static int\n h (void)\n {\n   return 2;\n")

UNIFIED = ["kelvo", "-u", "-L", "a", "-L", "b"]
HEADER = b"--- a\n+++ b\n"


def unified(name, options, old, new, hunks):
    return Case(name, UNIFIED + options + ["old", "new"], files={"old": old, "new": new},
                stdout=HEADER + hunks, status=1)


CASES = [
    unified("function_after_function", ["--indent-heuristic"], GNU_OLD, GNU_NEW, GNU_READABLE),
    unified("function_after_function_default", [], GNU_OLD, GNU_NEW, GNU_LOWEST),
    unified("function_after_function_no_option", ["--no-indent-heuristic"], GNU_OLD, GNU_NEW,
            GNU_LOWEST),
    unified("last_of_the_pair_wins", ["--no-indent-heuristic", "--indent-heuristic"], GNU_OLD,
            GNU_NEW, GNU_READABLE),
    unified("last_of_the_pair_wins_off", ["--indent-heuristic", "--no-indent-heuristic"], GNU_OLD,
            GNU_NEW, GNU_LOWEST),
    # Deleted, the function is cut at the same places.
    unified("function_deleted", ["--indent-heuristic"], GNU_NEW, GNU_OLD,
            GNU_READABLE.replace(b"@@ -4,6 +4,12 @@", b"@@ -4,12 +4,6 @@").replace(b"\n+", b"\n-")),
    unified("comment_paragraph", ["--indent-heuristic"], COMMENT_OLD, COMMENT_NEW,
            b"@@ -1,3 +1,6 @@\n+/*\n+ * Zero.\n+ */\n /*\n  * One.\n  */\n"),
    unified("comment_paragraph_default", [], COMMENT_OLD, COMMENT_NEW,
            b"@@ -1,4 +1,7 @@\n /*\n+ * Zero.\n+ */\n+/*\n  * One.\n  */\n int a;\n"),
    # Among equal items the added one shows last.
    unified("list_item_late", ["--indent-heuristic"], b"int t[] = {\n\t0,\n\t0,\n};\n",
            b"int t[] = {\n\t0,\n\t0,\n\t0,\n};\n",
            b"@@ -1,4 +1,5 @@\n int t[] = {\n \t0,\n \t0,\n+\t0,\n };\n"),
    unified("facing_a_change_stays", ["--indent-heuristic"], FACING_OLD, GNU_NEW, FACING),
    unified("facing_a_change_default", [], FACING_OLD, GNU_NEW, FACING),
    # Every style shows the same place.
    Case("normal_listing", ["kelvo", "--indent-heuristic", "old", "new"],
         files={"old": GNU_OLD, "new": GNU_NEW},
         stdout=b"6a7,12\n> static int\n> g (void)\n> {\n>   return 1;\n> }\n> \n", status=1),
    Case("ed_script", ["kelvo", "-e", "--indent-heuristic", "old", "new"],
         files={"old": GNU_OLD, "new": GNU_NEW},
         stdout=b"6a\nstatic int\ng (void)\n{\n  return 1;\n}\n\n.\n", status=1),
    Case("rcs_script", ["kelvo", "-n", "--indent-heuristic", "old", "new"],
         files={"old": GNU_OLD, "new": GNU_NEW},
         stdout=b"a6 6\nstatic int\ng (void)\n{\n  return 1;\n}\n\n", status=1),
    Case("if_then_else", ["kelvo", "-DNEW", "--indent-heuristic", "old", "new"],
         files={"old": COMMENT_OLD, "new": COMMENT_NEW},
         stdout=b"#ifdef NEW\n/*\n * Zero.\n */\n#endif /* NEW */\n/*\n * One.\n */\nint a;\n",
         status=1),
    Case("side_by_side", ["kelvo", "-y", "-W", "40", "--indent-heuristic", "old", "new"],
         files={"old": COMMENT_OLD, "new": COMMENT_NEW},
         stdout=b"\t\t   >\t/*\n\t\t   >\t * Zero.\n\t\t   >\t */\n"
                b"/*\t\t\t/*\n * One.\t\t\t * One.\n */\t\t\t */\nint a;\t\t\tint a;\n",
         status=1),
    Case("brief", ["kelvo", "-q", "--indent-heuristic", "old", "new"],
         files={"old": GNU_OLD, "new": GNU_NEW}, stdout=b"Files old and new differ\n", status=1),
    Case("same_files", ["kelvo", "-u", "--indent-heuristic", "old", "new"],
         files={"old": GNU_OLD, "new": GNU_OLD}),
    # Abbreviations: the new names are reached by their unique prefixes,
    # and --no-i now names two options.
    unified("abbreviated", ["--inde"], GNU_OLD, GNU_NEW, GNU_READABLE),
    unified("abbreviated_off", ["--inde", "--no-ind"], GNU_OLD, GNU_NEW, GNU_LOWEST),
    Case("no_i_ambiguous", ["kelvo", "--no-i", "old", "new"], files={"old": "", "new": ""},
         stderr=b"kelvo: option '--no-i' is ambiguous; possibilities: "
                b"'--no-ignore-file-name-case' '--no-indent-heuristic'\n"
                b"kelvo: Try 'kelvo --help' for more information.\n",
         status=2),
    # Across a directory walk too.
    Case("recursive", ["kelvo", "-r", "--indent-heuristic", "d1", "d2"],
         files={"d1/f.c": COMMENT_OLD, "d2/f.c": COMMENT_NEW},
         stdout=b"kelvo -r --indent-heuristic d1/f.c d2/f.c\n0a1,3\n> /*\n>  * Zero.\n>  */\n",
         status=1),
]


# Code-like pairs: units of a few lines, some copied next to themselves.

def _unit(rng):
    kind = rng.randrange(5)
    name = rng.choice([b"f", b"g", b"h"])
    if kind == 0:
        return [b"static int", name + b" (void)", b"{", b"  return 0;", b"}"]
    if kind == 1:
        return [b"int " + name + b"(void) {", b"\tif (x) {", b"\t\ty();", b"\t}",
                b"\treturn 0;", b"}"]
    if kind == 2:
        return [b"/*", b" * " + name + b".", b" */"]
    if kind == 3:
        return [b"items = ["] + [b"    " + rng.choice([b"a", b"b"]) + b","
                                   for _ in range(rng.randrange(1, 4))] + [b"]"]
    return [b"def " + name + b"():", b"    return 1"]


def code_file(rng):
    lines = []
    for _ in range(rng.randrange(1, 6)):
        lines += _unit(rng) + [b""] * rng.randrange(0, 3)
    return lines


def code_edit(rng, lines):
    new = list(lines)
    for _ in range(rng.randrange(1, 4)):
        at = rng.randrange(len(new) + 1)
        op = rng.randrange(4)
        if op == 0:
            # A stretch copied next to itself: a run that can slide.
            span = rng.randrange(1, 7)
            start = max(0, at - span)
            new[at:at] = new[start:at]
        elif op == 1:
            new[at:at] = _unit(rng) + [b""]
        elif op == 2 and new and at < len(new):
            del new[at:at + rng.randrange(1, 5)]
        elif new and at < len(new):
            new[at] = rng.choice([b"", b"}", b"  return 1;", b"    a,"])
    return new


def code_pairs(seed, count):
    rng = random.Random(seed)
    result = []
    while len(result) < count:
        old = code_file(rng)
        new = code_edit(rng, old) if rng.random() < 0.95 else list(old)
        if rng.random() < 0.5:
            old, new = new, old
        result.append((b"".join(x + b"\n" for x in old), b"".join(x + b"\n" for x in new)))
    return result


def _run(ctx, options):
    status, out, err = ctx.run(["kelvo"] + options + ["old", "new"])
    assert err == b"", "kelvo %r wrote %r" % (options, err)
    return status, out


def _apply_normal(ctx, old, listing):
    ctx.write("n_old", old)
    ctx.write("n.diff", listing)
    proc = subprocess.run(["patch", "-s", "-f", "--normal", "-o", ctx.path("n_out"),
                           ctx.path("n_old"), ctx.path("n.diff")],
                          cwd=ctx.workdir, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    assert proc.returncode == 0, "patch failed: %r\n%r" % (proc.stdout, listing)
    return ctx.read("n_out")


def _apply_ed(ctx, old, script):
    ctx.write("e_file", old)
    proc = subprocess.run(["ed", "-s", ctx.path("e_file")], input=script + b"w\nq\n",
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    assert proc.returncode == 0, "ed failed: %r\n%r" % (proc.stdout, script)
    return ctx.read("e_file")


STYLES = [(["-u"], apply_patch), (["-c"], apply_patch), ([], _apply_normal), (["-e"], _apply_ed)]


def round_trips(mutate=None, seed=2101, count=30):
    def fn(ctx):
        moved = 0
        for old, new in code_pairs(seed, count):
            ctx.write("old", old)
            ctx.write("new", new)
            want, plain = _run(ctx, [])
            assert want == (0 if old == new else 1), (old, new)
            assert _run(ctx, ["-q", "--indent-heuristic"])[0] == want
            for options, applier in STYLES:
                status, listing = _run(ctx, options + ["--indent-heuristic"])
                assert status == want, (options, old, new)
                if mutate:
                    listing = mutate(listing)
                if want:
                    got = applier(ctx, old, listing)
                    assert got == new, "%r: %r -> %r, expected %r\nlisting %r" % (
                        options, old, got, new, listing)
            # The place is the same whatever the listing keeps of the ends.
            normal = _run(ctx, ["--indent-heuristic"])[1]
            assert _run(ctx, ["--indent-heuristic", "--horizon-lines=1000"])[1] == normal
            moved += normal != plain
        # The pairs reach the heuristic.
        assert moved >= 5, "only %d pairs placed differently" % moved
    return fn


def _drop_last_added(listing):
    """Loses one added line of a listing."""
    for mark in (b"\n+", b"\n> ", b"\n! "):
        at = listing.rfind(mark)
        if at >= 0 and not listing.startswith(b"++", at + 1):
            end = listing.find(b"\n", at + 1)
            return listing[:at] + listing[end:]
    return listing


CASES += [
    Check("round_trips", round_trips()),
    Check("round_trips_corrupted_is_caught",
          must_fail(round_trips(mutate=_drop_last_added, count=10))),
]
