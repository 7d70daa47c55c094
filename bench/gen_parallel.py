#!/usr/bin/env python3
"""Inputs of the parallel benchmarks (bench/parallel.py), beside those of
gen.py.  Usage: gen_parallel.py DATA_DIR SCALE.  Seeded; a file or tree
already there is kept.

- js10: about 10 MB shaped like a minified JavaScript bundle split at
  statement ends: many short lines repeated everywhere (closing braces,
  returns, breaks) among statements of short mangled names, so that a
  search without shortcuts meets many equal lines on every diagonal;
  3% of the lines edited at scattered places.
- tree200k_a, tree200k_b: 200,000 files of 600 bytes in 2,000 folders,
  one in a hundred edited (the shape of gen.py's 20,000-file tree).
"""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen  # noqa: E402

SHORT = ("}", "};", "})", "}),", "},", "return e", "break;", "e()", "}else{", "return!0",
         "return t}", "void 0", "t", "n", "r")


def js_line(rng):
    r = rng.random()
    if r < 0.35:
        return rng.choice(SHORT) + "\n"
    def name():
        return rng.choice("abcdefghijklmnopqrstuvwxyz") + rng.choice(("", "e", "t", "n", "$"))

    if r < 0.55:
        return "function %s(%s,%s){var %s=%s[%d]" % (name(), name(), name(), name(), name(),
                                                     rng.randrange(64)) + "\n"
    if r < 0.75:
        return "%s.%s=%s(%s,%d)" % (name(), rng.choice(gen.WORDS), name(), name(),
                                     rng.randrange(1000)) + "\n"
    return "if(%s&&%s.%s)%s=%s[%s.%s],%s++" % (name(), name(), rng.choice(gen.WORDS), name(),
                                                 name(), name(), rng.choice(gen.WORDS),
                                                 name()) + "\n"


def main():
    data, scale = sys.argv[1], float(sys.argv[2])
    os.makedirs(data, exist_ok=True)
    os.chdir(data)
    mb = int(1e6 * scale)
    if not os.path.exists("js10.b"):
        rng = random.Random(21)
        a = gen.lines_of_size(rng, 10 * mb, js_line)
        gen.write("js10.a", a)
        gen.write("js10.b", gen.edited(rng, a, 0.03, js_line))
    if not os.path.exists("tree200k_b/done"):
        rng = random.Random(22)
        count = max(1, int(200000 * scale))
        for i in range(count):
            sub = "d%04d" % (i % 2000)
            body = gen.lines_of_size(rng, 600)
            for root in ("tree200k_a", "tree200k_b"):
                os.makedirs(os.path.join(root, sub), exist_ok=True)
            gen.write(os.path.join("tree200k_a", sub, "f%06d.c" % i), body)
            if i % 100 == 7:
                body = gen.edited(rng, body, 0.2)
            gen.write(os.path.join("tree200k_b", sub, "f%06d.c" % i), body)
        open("tree200k_b/done", "w").close()


if __name__ == "__main__":
    main()
