"""Helpers for the kelvo3 tables: a comparer stand-in and small builders.

COMPARER is a tiny line comparer written for these tests: it finds a
longest common subsequence by dynamic programming (small inputs only) and
prints the normal listing, so the three-way logic can be checked without
the real kelvo.  It also appends its argument vector to argv.log.
"""

import sys

from harness import File

COMPARER = r'''#!/usr/bin/env python3
import sys
args = sys.argv[1:]
with open("argv.log", "a") as log:
    log.write(" ".join(args) + "\n")
names = args[args.index("--") + 1:]

def lines(name):
    data = sys.stdin.buffer.read() if name == "-" else open(name, "rb").read()
    out = data.split(b"\n")
    last = out.pop()
    out = [l + b"\n" for l in out]
    if last:
        out.append(last)
    return out

a, b = lines(names[0]), lines(names[1])
n, m = len(a), len(b)
L = [[0] * (m + 1) for _ in range(n + 1)]
for i in range(n - 1, -1, -1):
    for j in range(m - 1, -1, -1):
        L[i][j] = L[i + 1][j + 1] + 1 if a[i] == b[j] else max(L[i + 1][j], L[i][j + 1])
out = sys.stdout.buffer

def rng(lo, hi):
    return b"%d" % lo if lo >= hi else b"%d,%d" % (lo, hi)

def put(flag, line):
    out.write(flag + b" " + line)
    if not line.endswith(b"\n"):
        out.write(b"\n\\ No newline at end of file\n")

i = j = 0
hunks = 0
while i < n or j < m:
    if i < n and j < m and a[i] == b[j]:
        i += 1
        j += 1
        continue
    i0, j0 = i, j
    while (i < n or j < m) and not (i < n and j < m and a[i] == b[j]):
        if j >= m or (i < n and L[i + 1][j] >= L[i][j + 1]):
            i += 1
        else:
            j += 1
    hunks += 1
    if i == i0:
        out.write(b"%da%s\n" % (i0, rng(j0 + 1, j)))
    elif j == j0:
        out.write(b"%sd%d\n" % (rng(i0 + 1, i), j0))
    else:
        out.write(rng(i0 + 1, i) + b"c" + rng(j0 + 1, j) + b"\n")
    for line in a[i0:i]:
        put(b"<", line)
    if i > i0 and j > j0:
        out.write(b"---\n")
    for line in b[j0:j]:
        put(b">", line)
sys.exit(1 if hunks else 0)
'''


def comparer():
    # kelvo3 starts the stand-in for every comparison: it runs on this
    # interpreter itself, without a launcher in front (a version manager's
    # shim) and without the site packages it does not use.
    text = COMPARER
    if sys.executable and len(sys.executable) < 100 and not set(" \t\n") & set(sys.executable):
        text = text.replace("#!/usr/bin/env python3", "#!%s -S" % sys.executable, 1)
    return File(text, 0o755)


def lines(*words):
    """Text of one line per word."""
    return "".join(w + "\n" for w in words).encode()
