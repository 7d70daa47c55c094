"""Generated pairs of files for kelvo's property checks: random lines from
a small vocabulary (blank lines, lone periods, tabs, a function line),
random edits between old and new, sometimes without a final newline; and a
pair whose listing carries a marker line, so that a deliberately corrupted
run shows that a check can fail.  Draws come from a seeded random.Random,
so every run sees the same pairs."""

import random

VOCAB = [b"a", b"b", b"c", b"d", b"", b".", b"x y", b"\tt", b"int f(void)", b"}", b"a b  c"]
MARKER = b"NEW-LINE"


def gen_pair(rng, vocab=VOCAB):
    """Old and new file contents: random lines, random edits between them,
    sometimes without a final newline."""
    old = [rng.choice(vocab) for _ in range(rng.randrange(0, 25))]
    new = list(old)
    for _ in range(rng.randrange(0, 5)):
        op = rng.randrange(3)
        at = rng.randrange(len(new) + 1)
        if op == 0 and new and at < len(new):
            del new[at:at + rng.randrange(1, 4)]
        elif op == 1:
            new[at:at] = [rng.choice(vocab) for _ in range(rng.randrange(1, 4))]
        elif new and at < len(new):
            new[at] = rng.choice(vocab)
    def join(lines):
        text = b"".join(line + b"\n" for line in lines)
        if text and rng.random() < 0.15:
            text = text[:-1]
        return text
    return join(old), join(new)


def pairs(seed, count, vocab=VOCAB):
    rng = random.Random(seed)
    result = [(b"", b""), (b"", b"a\n"), (b"a\n", b""), (b"a", b"b")]
    if b"." in vocab:
        result.append((b".\n", b"..\n.\n"))
    while len(result) < count:
        result.append(gen_pair(rng, vocab))
    return result


def corruptible_pair():
    """A pair whose listing carries MARKER, so a corruption of it shows."""
    return b"1\n2\n3\n4\n5\n", b"1\n2\n" + MARKER + b"\n4\n5\n"


def corrupt(listing):
    assert MARKER in listing
    return listing.replace(MARKER, b"NEW-LIME")
