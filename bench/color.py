#!/usr/bin/env python3
"""Cost of colour: kelvo -u and -y with --color=always against the plain
listing on the 100 MB sparse pair, alternating, RUNS rounds; prints the
medians and the ratios with their target (1.3x).

Called by bench/color.sh.  Uses the sparse100 pair of gen.py from
TESSARY_BENCH_DATA, and when it is missing writes that pair alone with
gen.py's own recipe (same seed, same bytes), so the other inputs are not
needed.  Environment: as bench/measure.py (TESSARY_BIN, TESSARY_BENCH_DATA,
TESSARY_BENCH_RUNS, TESSARY_BENCH_SCALE).
"""
import os
import random
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import gen  # noqa: E402
import measure  # noqa: E402

TARGET = 1.3


def ensure_sparse_pair(data, scale):
    os.makedirs(data, exist_ok=True)
    a, b = os.path.join(data, "sparse100.a"), os.path.join(data, "sparse100.b")
    if os.path.exists(b):
        return
    rng = random.Random(1)
    lines = gen.lines_of_size(rng, 100 * int(1e6 * scale))
    gen.write(a, lines)
    gen.write(b, gen.edited(rng, lines, 0.001))


def main():
    scale = float(os.environ.get("TESSARY_BENCH_SCALE", "1"))
    ensure_sparse_pair(measure.DATA, scale)
    kelvo = measure.ours("kelvo")
    if not kelvo:
        sys.exit("kelvo not built in %s" % measure.BIN)
    failed = 0
    print("%-12s %-24s %9s %8s %s" % ("style", "command", "median s", "ratio", "target"))
    for style in ("-u", "-y"):
        commands = [("plain", [kelvo, style, "sparse100.a", "sparse100.b"]),
                    ("--color=always", [kelvo, "--color=always", style, "sparse100.a",
                                        "sparse100.b"]),
                    ("--color=never", [kelvo, "--color=never", style, "sparse100.a",
                                       "sparse100.b"])]
        times = {label: [] for label, _ in commands}
        for _ in range(measure.RUNS):
            for label, cmd in commands:
                times[label].append(measure.run_once(cmd)[0])
        ref = statistics.median(times["plain"])
        for label, _ in commands:
            med = statistics.median(times[label])
            ratio = med / ref
            verdict = ""
            if label != "plain":
                ok = ratio <= TARGET
                failed += not ok
                verdict = "%.2fx %s" % (TARGET, "ok" if ok else "MISSED")
            print("%-12s %-24s %9.3f %7.2fx %s" % ("kelvo " + style, label, med, ratio, verdict))
    print("targets missed: %d" % failed)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
