"""merjo -o over generated pairs (fixed seed): answering every prompt
with "r" writes FILE2 exactly, with "l" FILE1 exactly, and the number of
prompts is the number of hunks.  The listing comes from a stand-in
comparer fed by a plain longest-common-subsequence table; one run with a
miscounted listing proves the check can fail."""
import random

from harness import Check, File

from merjo_tools import FAKE_KELVO, lcs_blocks, listing_for, split_lines

WORDS = [b"a\n", b"b\n", b"c\n", b"i1,1\n", b"c1,1\n", b" x\n", b"\n", b"\t%\n"]


def generated_pairs(seed, count):
    rng = random.Random(seed)
    for _ in range(count):
        old = [rng.choice(WORDS) for _ in range(rng.randrange(0, 14))]
        new = list(old)
        for _ in range(rng.randrange(0, 5)):
            at = rng.randrange(0, len(new) + 1)
            op = rng.randrange(3)
            if op == 0:
                new.insert(at, rng.choice(WORDS))
            elif new and at < len(new):
                if op == 1:
                    del new[at]
                else:
                    new[at] = rng.choice(WORDS)
        old, new = b"".join(old), b"".join(new)
        if rng.randrange(4) == 0 and old:
            old = old[:-1]
        if rng.randrange(4) == 0 and new:
            new = new[:-1]
        yield old, new


def merge_all(ctx, old, new, answer, corrupt=False):
    """Runs merjo -o on one pair answering every prompt with answer;
    returns the problems found (empty when all is right)."""
    ctx.write("a", old)
    ctx.write("b", new)
    ctx.write("kelvo", File(FAKE_KELVO, 0o755))
    listing, shown = listing_for(old, new, corrupt=corrupt)
    ctx.write("kelvo.listing", listing)
    ctx.write("kelvo.status", b"0\n" if old == new else b"1\n")
    hunks = sum(1 for kind, _, _ in lcs_blocks(split_lines(old), split_lines(new)) if kind == "c")
    status, out, err = ctx.run(["merjo", "--kelvo-program=./kelvo", "-o", "out", "a", "b"],
                               stdin=answer * (hunks + 1))
    want = new if answer == b"r\n" else old
    problems = []
    if status != (0 if old == new else 1) or err:
        problems.append("status %d, stderr %r" % (status, err))
    if ctx.read("out") != want:
        problems.append("out %r, expected %r" % (ctx.read("out"), want))
    if out != shown:
        problems.append("shown %r, expected %r" % (out, shown))
    return problems


def answer_all(answer):
    def fn(ctx):
        for n, (old, new) in enumerate(generated_pairs(7, 60)):
            problems = merge_all(ctx, old, new, answer)
            assert not problems, "pair %d %r %r: %s" % (n, old, new, problems)
    return fn


def corrupted_listing_is_caught(ctx):
    old, new = b"a\nb\nc\nd\n", b"a\nx\nc\nd\n"
    assert not merge_all(ctx, old, new, b"r\n")
    assert merge_all(ctx, old, new, b"r\n", corrupt=True), "a miscounted listing went unnoticed"


CASES = [
    Check("right-gives-file2", answer_all(b"r\n")),
    Check("left-gives-file1", answer_all(b"l\n")),
    Check("corrupted-listing-is-caught", corrupted_listing_is_caught),
]
