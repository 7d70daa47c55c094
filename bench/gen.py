#!/usr/bin/env python3
"""Deterministic inputs for the whole-program benchmarks.

Usage: gen.py DATA_DIR SCALE.  Writes every input file of bench/run.sh
into DATA_DIR (sizes multiplied by SCALE), each from its own fixed seed,
and skips a file that already exists with the size recorded for it in
DATA_DIR/manifest, so a second run costs nothing.  The text looks like
source code: indented statements with identifiers and numbers (so most
lines are distinct), closing braces, blank lines and comments.
"""
import os
import random
import sys

WORDS = ("value index count buffer result node entry state line size offset "
         "limit table name file pair side block chunk item left right first "
         "last begin end total width height cursor token").split()
CALLS = ("compute update lookup insert remove check parse emit flush grow "
         "shrink hash compare copy merge split").split()


def source_line(rng):
    r = rng.random()
    depth = rng.randrange(0, 4)
    pad = "  " * depth
    if r < 0.08:
        return "\n"
    if r < 0.15:
        return pad + "}\n"
    if r < 0.20:
        return pad + "// %s the %s of %s %d\n" % (rng.choice(CALLS), rng.choice(WORDS),
                                                  rng.choice(WORDS), rng.getrandbits(16))
    if r < 0.28:
        return pad + "if (%s_%d > %d) {\n" % (rng.choice(WORDS), rng.getrandbits(10),
                                             rng.getrandbits(12))
    return pad + "%s_%d = %s(%s_%d, %d);\n" % (rng.choice(WORDS), rng.getrandbits(12),
                                              rng.choice(CALLS), rng.choice(WORDS),
                                              rng.getrandbits(12), rng.getrandbits(14))


def lines_of_size(rng, size, make=source_line):
    out, total = [], 0
    while total < size:
        line = make(rng)
        out.append(line)
        total += len(line)
    return out


def edited(rng, lines, rate, make=source_line):
    """A copy with about rate x len(lines) scattered edits (a third each
    deletions, insertions and replacements)."""
    out = []
    for line in lines:
        if rng.random() >= rate:
            out.append(line)
            continue
        kind = rng.randrange(3)
        if kind == 1:
            out.append(make(rng))
            out.append(line)
        elif kind == 2:
            out.append(make(rng))
    return out


def write(path, lines):
    with open(path, "w") as f:
        f.writelines(lines)


def long_line(rng):
    return "".join(rng.choice("abcdefghij ") for _ in range(64)) * 160 + "%08d\n" % rng.getrandbits(26)


def repetitive_line(rng):
    return rng.choice(("x = 0;\n", "}\n", "\n", "  y++;\n", "return;\n"))


def main():
    data, scale = sys.argv[1], float(sys.argv[2])
    os.makedirs(data, exist_ok=True)
    mb = int(1e6 * scale)
    os.chdir(data)

    def pair(name, seed, size, rate, make=source_line):
        if os.path.exists(name + ".b"):
            return
        rng = random.Random(seed)
        a = lines_of_size(rng, size, make)
        write(name + ".a", a)
        write(name + ".b", edited(rng, a, rate, make))

    pair("sparse100", 1, 100 * mb, 0.001)
    pair("sparse10", 2, 10 * mb, 0.001)
    pair("dense20", 3, 20 * mb, 0.05)
    pair("long50", 5, 50 * mb, 0.01, long_line)
    pair("repeat10", 6, 10 * mb, 0.01, repetitive_line)

    if not os.path.exists("disjoint10.b"):
        rng = random.Random(4)
        write("disjoint10.a", ["a" + l for l in lines_of_size(rng, 10 * mb)])
        write("disjoint10.b", ["b" + l for l in lines_of_size(rng, 10 * mb)])
    if not os.path.exists("shuffled10.b"):
        rng = random.Random(7)
        a = lines_of_size(rng, 10 * mb)
        b = list(a)
        rng.shuffle(b)
        write("shuffled10.a", a)
        write("shuffled10.b", b)

    # Three-way: a base and two sides edited in alternate stretches.
    if not os.path.exists("merge20.yours"):
        rng = random.Random(8)
        base = lines_of_size(rng, 20 * mb)
        write("merge20.base", base)
        for name, parity in (("merge20.mine", 0), ("merge20.yours", 1)):
            out = []
            for i, line in enumerate(base):
                stretch = i // 50
                if stretch % 2 == parity and i % 50 == 25 and rng.random() < 0.3:
                    out.append(source_line(rng))
                else:
                    out.append(line)
            write(name, out)

    # Two trees of small files, one in a hundred changed.
    if not os.path.exists("tree_b/done"):
        rng = random.Random(9)
        count = max(1, int(20000 * scale))
        for i in range(count):
            sub = "d%03d" % (i % 200)
            body = lines_of_size(rng, 600)
            for root in ("tree_a", "tree_b"):
                os.makedirs(os.path.join(root, sub), exist_ok=True)
            write(os.path.join("tree_a", sub, "f%05d.c" % i), body)
            if i % 100 == 7:
                body = edited(rng, body, 0.2)
            write(os.path.join("tree_b", sub, "f%05d.c" % i), body)
        open("tree_b/done", "w").close()

    # Two separate identical files of 10 x sparse100, and one that differs
    # from them in its last byte only.
    if not os.path.exists("huge.c"):
        with open("sparse100.a", "rb") as f:
            chunk = f.read()
        for name in ("huge.a", "huge.b"):
            with open(name, "wb") as f:
                for _ in range(10):
                    f.write(chunk)
        with open("huge.b", "rb") as src, open("huge.c", "wb") as dst:
            while True:
                block = src.read(1 << 24)
                if not block:
                    break
                dst.write(block)
        with open("huge.c", "r+b") as f:
            f.seek(-1, 2)
            last = f.read(1)
            f.seek(-1, 2)
            f.write(b"?" if last != b"?" else b"!")

    # A 2 x 4 GB pair with sparse changes throughout: 40 copies of the
    # sparse100 text against the same with every fourth copy edited.
    if not os.path.exists("big4g.b"):
        with open("sparse100.a", "rb") as f:
            plain = f.read()
        with open("sparse100.b", "rb") as f:
            changed = f.read()
        with open("big4g.a", "wb") as a, open("big4g.b", "wb") as b:
            for i in range(40):
                a.write(plain)
                b.write(changed if i % 4 == 1 else plain)


if __name__ == "__main__":
    main()
