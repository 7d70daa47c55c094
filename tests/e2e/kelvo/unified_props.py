"""Properties of unified listings over generated pairs (fixed seed): each
hunk carries exactly the context it should and hunks whose context would
touch are merged; with -p each hunk names the last function line above its
first shown line.  One corrupted listing per property shows that the check
can fail."""
import random
import re

from harness import Check, must_fail
from kelvo_tools import gen_pair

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


CASES = [
    Check("hunk_shape_context_0", shape_check(0, 51)),
    Check("hunk_shape_context_1", shape_check(1, 52)),
    Check("hunk_shape_context_3", shape_check(3, 53)),
    Check("hunk_shape_catches_a_corrupted_listing", must_fail(shape_check(3, 53, drop_last_line))),
    Check("function_lines_match_a_backward_search", function_check(54)),
    Check("function_check_catches_a_corrupted_listing", must_fail(function_check(54, drop_functions))),
]
