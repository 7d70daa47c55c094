#!/usr/bin/env python3
"""Cost of moved-line colour: kelvo --color=always --color-moved against
--color=always on the 100 MB sparse pair, the 20 MB dense pair and the
10 MB repetitive pair (five distinct lines, so every added line has
thousands of deleted lines of the same text), alternating, RUNS rounds;
prints the medians and the ratios with their target (1.3x).  Then kelvo
-r on the 20,000-file tree (tree_a, tree_b, from gen.py), where the moves
across the tree's pairs are gathered first, with all cores and on two
(taskset -c 0,1), with the peak resident size (target 1.5x).

Called by bench/color_moved.sh.  Writes any of the three pairs missing
from TESSARY_BENCH_DATA with gen.py's own recipe (same seeds, same bytes).
Environment: as bench/measure.py (TESSARY_BIN, TESSARY_BENCH_DATA,
TESSARY_BENCH_RUNS, TESSARY_BENCH_SCALE).
"""
import os
import random
import shutil
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import gen  # noqa: E402
import measure  # noqa: E402

TARGET = 1.3
TREE_TARGET = 1.5
PAIRS = [("sparse100", 1, 100, 0.001, gen.source_line),
         ("dense20", 3, 20, 0.05, gen.source_line),
         ("repeat10", 6, 10, 0.01, gen.repetitive_line)]


def ensure_pair(data, scale, name, seed, megabytes, rate, make):
    os.makedirs(data, exist_ok=True)
    a, b = os.path.join(data, name + ".a"), os.path.join(data, name + ".b")
    if os.path.exists(b):
        return
    rng = random.Random(seed)
    lines = gen.lines_of_size(rng, megabytes * int(1e6 * scale), make)
    gen.write(a, lines)
    gen.write(b, gen.edited(rng, lines, rate, make))


def tree_rows(kelvo):
    if not os.path.isdir(os.path.join(measure.DATA, "tree_b")):
        print("tree_a/tree_b missing in %s (bench/gen.py writes them)" % measure.DATA)
        return 0
    failed = 0
    taskset = shutil.which("taskset")
    for cores, prefix in (("all", []), ("0,1", [taskset, "-c", "0,1"] if taskset else None)):
        if prefix is None:
            continue
        base = prefix + [kelvo, "-r", "--color=always"]
        commands = [("--color=always", base + ["tree_a", "tree_b"]),
                    ("--color-moved (zebra)", base + ["--color-moved", "tree_a", "tree_b"])]
        times = {label: [] for label, _ in commands}
        peaks = {label: [] for label, _ in commands}
        for _ in range(measure.RUNS):
            for label, cmd in commands:
                wall, peak, _ = measure.run_once(cmd)
                times[label].append(wall)
                peaks[label].append(peak)
        ref = statistics.median(times["--color=always"])
        for label, _ in commands:
            med = statistics.median(times[label])
            ratio = med / ref
            verdict = "peak %d KB" % statistics.median(peaks[label])
            if label != "--color=always":
                ok = ratio <= TREE_TARGET
                failed += not ok
                verdict += ", %.2fx %s" % (TREE_TARGET, "ok" if ok else "MISSED")
            print("%-10s %-6s %-34s %9.3f %7.2fx %s" % ("tree", "cores " + cores, label[:34], med,
                                                        ratio, verdict))
    return failed


def main():
    scale = float(os.environ.get("TESSARY_BENCH_SCALE", "1"))
    only = os.environ.get("TESSARY_BENCH_ONLY", "")
    kelvo = measure.ours("kelvo")
    if not kelvo:
        sys.exit("kelvo not built in %s" % measure.BIN)
    failed = 0
    print("%-10s %-6s %-34s %9s %8s %s" % ("pair", "style", "command", "median s", "ratio",
                                          "target"))
    for name, seed, megabytes, rate, make in PAIRS:
        if only and not any(name.startswith(p) for p in only.split(",")):
            continue
        ensure_pair(measure.DATA, scale, name, seed, megabytes, rate, make)
        files = [name + ".a", name + ".b"]
        for style in ("-u", "-y"):
            base = [kelvo, "--color=always", style]
            commands = [("--color=always", base + files),
                        ("--color-moved (zebra)", base + ["--color-moved"] + files),
                        ("--color-moved=plain", base + ["--color-moved=plain"] + files),
                        ("--color-moved-ws=allow-indentation-change",
                         base + ["--color-moved", "--color-moved-ws=allow-indentation-change"] +
                         files)]
            times = {label: [] for label, _ in commands}
            for _ in range(measure.RUNS):
                for label, cmd in commands:
                    times[label].append(measure.run_once(cmd)[0])
            ref = statistics.median(times["--color=always"])
            for label, _ in commands:
                med = statistics.median(times[label])
                ratio = med / ref
                verdict = ""
                if label != "--color=always":
                    ok = ratio <= TARGET
                    failed += not ok
                    verdict = "%.2fx %s" % (TARGET, "ok" if ok else "MISSED")
                print("%-10s %-6s %-34s %9.3f %7.2fx %s" % (name, style, label[:34], med, ratio,
                                                            verdict))
    if not only or "tree".startswith(only) or only.startswith("tree"):
        failed += tree_rows(kelvo)
    print("targets missed: %d" % failed)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
