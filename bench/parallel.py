#!/usr/bin/env python3
"""Benchmarks of kelvo's parallel paths, in the manner of measure.py (whose
timed runs and table rows it shares): directory trees of 20,000 and 200,000
small files against git diff --no-index (and kelvo -r -w against kelvo -r
on the smaller), and kelvo -d on the dense and the JavaScript-shaped pairs
against git diff --no-index --minimal.  Every case
runs twice: with all cores, and with every command under taskset -c 0,1.
Inputs: gen.py and gen_parallel.py.  Same environment as measure.py.
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure  # noqa: E402
from measure import BEFORE, ONLY, ROWS, ours, time_commands, with_before  # noqa: E402


def cases():
    kelvo = ours("kelvo")
    git = shutil.which("git")
    gd = lambda *args: [git, "diff", "--no-index", "--no-color"] + list(args)
    k = lambda *args: [kelvo] + list(args) if kelvo else None
    for cores, wrap in (("all cores", []), ("2 cores", ["taskset", "-c", "0,1"])):
        w = lambda cmd: wrap + cmd if cmd else None
        tree_target = 0.25 if not wrap else 0.5
        yield ("trees 20,000 files, %s" % cores, [
            ("kelvo -r", w(k("-r", "tree_a", "tree_b"))),
            ("kelvo -q -r", w(k("-q", "-r", "tree_a", "tree_b"))),
            ("git diff", w(gd("tree_a", "tree_b"))),
        ], "git diff", {"kelvo -r": tree_target, "kelvo -q -r": tree_target})
        yield ("trees 20,000 files -w, %s" % cores, [
            ("kelvo -r", w(k("-r", "tree_a", "tree_b"))),
            ("kelvo -r -w", w(k("-r", "-w", "tree_a", "tree_b"))),
        ], "kelvo -r", {"kelvo -r -w": 1.2})
        yield ("trees 200,000 files, %s" % cores, [
            ("kelvo -r", w(k("-r", "tree200k_a", "tree200k_b"))),
            ("kelvo -q -r", w(k("-q", "-r", "tree200k_a", "tree200k_b"))),
            ("git diff", w(gd("tree200k_a", "tree200k_b"))),
        ], "git diff", {"kelvo -r": tree_target, "kelvo -q -r": tree_target})
        for name in ("dense20", "js10"):
            yield ("%s minimal, %s" % (name, cores), [
                ("kelvo -d", w(k("-d", name + ".a", name + ".b"))),
                ("kelvo -d 1 thread", w(["env", "TESSARY_THREADS=1"] + k("-d", name + ".a",
                                                                          name + ".b"))
                 if kelvo else None),
                ("git --minimal", w(gd("--minimal", name + ".a", name + ".b"))),
            ], "git --minimal", {"kelvo -d": 1.0} if not wrap else {})


def main():
    failed = 0
    print("%-44s %-18s %9s %9s %8s %8s" % ("case", "command", "median s", "peak MB", "ratio",
                                             "target"))
    for title, commands, reference, targets in cases():
        if ONLY and not any(title.startswith(o) for o in ONLY):
            continue
        present = [(label, cmd) for label, cmd in commands if cmd is not None]
        results = list(time_commands(with_before(present), reference))
        for label, med, peak, ratio in results:
            target = targets.get(label)
            verdict = ""
            if target is not None:
                ok = ratio <= target
                failed += not ok
                verdict = "%6.2fx %s" % (target, "ok" if ok else "MISSED")
            print("%-44s %-18s %9.3f %9.1f %7.2fx %s" % (title, label, med, peak / 1024,
                                                         ratio, verdict))
            ROWS.append("| %s | %s | %.3f | %.1f | %.2fx | %s |" % (
                title, label, med, peak / 1024, ratio,
                verdict.replace("ok", "met").replace("MISSED", "**missed**").strip()))
        measure.report_against_before(title, "", results)
    print("parallel targets missed: %d" % failed)
    if BEFORE:
        print("parallel cases slower than the earlier build by more than %.2fx: %d"
              % (measure.BEFORE_TARGET, measure.slower))
    if measure.MARKDOWN:
        with open(measure.MARKDOWN, "a") as f:
            f.write("\n".join(ROWS) + "\n")


if __name__ == "__main__":
    main()
