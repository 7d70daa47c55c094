#!/usr/bin/env python3
"""Times whole program runs of tessary against public peers.

Called by bench/run.sh after the inputs exist.  Every case is a list of
commands that run alternately (one round runs each command once, in
order), RUNS rounds in all; the median wall time of each command, its
peak resident size and the ratio to the case's reference command are
printed, with the target ratio and whether it was met.  A command whose
program is missing is skipped.  Environment: TESSARY_BIN (programs),
TESSARY_BENCH_DATA (inputs), TESSARY_BENCH_RUNS (rounds, default 5),
TESSARY_BENCH_ONLY (comma-separated case names to run),
TESSARY_BENCH_MARKDOWN (a file that receives the results as table rows).
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

BIN = os.path.abspath(os.environ.get("TESSARY_BIN", "build/bin"))
DATA = os.path.abspath(os.environ.get("TESSARY_BENCH_DATA", "bench/data"))
RUNS = int(os.environ.get("TESSARY_BENCH_RUNS", "5"))
ONLY = [n for n in os.environ.get("TESSARY_BENCH_ONLY", "").split(",") if n]
MARKDOWN = os.environ.get("TESSARY_BENCH_MARKDOWN")  # also write table rows here
ROWS = []


def ours(name):
    path = os.path.join(BIN, name)
    return path if os.access(path, os.X_OK) else None


def d(name):
    return os.path.join(DATA, name)


def run_once(cmd):
    """(wall seconds, peak resident kilobytes, exit status) of one run.
    The peak comes from /usr/bin/time, whose child is exec'd from a small
    process, so the figure is the program's own."""
    if isinstance(cmd, str):
        cmd = ["sh", "-c", cmd]
    report = os.path.join(DATA, ".peak")
    start = time.perf_counter()
    proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + cmd,
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, cwd=DATA, check=False)
    wall = time.perf_counter() - start
    with open(report) as f:
        peak = int(f.read().split()[-1])
    if proc.returncode not in (0, 1):
        sys.stderr.write("warning: %s exited %d: %s\n" % (cmd, proc.returncode,
                                                          proc.stderr[:200]))
    return wall, peak, proc.returncode


# A case: name, commands as (label, command or None when missing), the
# label of the reference command, and targets {label: maximum ratio}.
def cases():
    kelvo, kelvo3, merjo, octra = (ours(p) for p in ("kelvo", "kelvo3", "merjo", "octra"))
    git = shutil.which("git")
    gd = lambda a, b: [git, "diff", "--no-index", "--no-color", a, b]

    def have(*progs):
        return all(progs)

    yield ("sparse100: 0.1% changes", [
        ("kelvo", [kelvo, "sparse100.a", "sparse100.b"] if kelvo else None),
        ("git diff", gd("sparse100.a", "sparse100.b")),
        ("wc -l", ["wc", "-l", "sparse100.a", "sparse100.b"]),
    ], "git diff", {"kelvo": 0.5})
    yield ("sparse100 styles", [
        ("kelvo", [kelvo, "sparse100.a", "sparse100.b"] if kelvo else None),
        ("kelvo -u", [kelvo, "-u", "sparse100.a", "sparse100.b"] if kelvo else None),
        ("kelvo -y", [kelvo, "-y", "sparse100.a", "sparse100.b"] if kelvo else None),
    ], "kelvo", {"kelvo -u": 1.3, "kelvo -y": 1.3})
    yield ("scaling 10 MB -> 100 MB", [
        ("kelvo 10 MB", [kelvo, "sparse10.a", "sparse10.b"] if kelvo else None),
        ("kelvo 100 MB", [kelvo, "sparse100.a", "sparse100.b"] if kelvo else None),
    ], "kelvo 10 MB", {"kelvo 100 MB": 12})
    for name, title in (("dense20", "dense20: 5% changes"),
                        ("disjoint10", "disjoint10: no line in common"),
                        ("shuffled10", "shuffled10: same lines shuffled"),
                        ("long50", "long50: 10 KB lines"),
                        ("repeat10", "repeat10: highly repetitive lines")):
        yield (title, [
            ("kelvo", [kelvo, name + ".a", name + ".b"] if kelvo else None),
            ("git diff", gd(name + ".a", name + ".b")),
        ], "git diff", {"kelvo": 1.0})
    yield ("huge: identical 1 GB files", [
        ("kelvo", [kelvo, "huge.a", "huge.b"] if kelvo else None),
        ("cat", "cat huge.a huge.b > /dev/null"),
    ], "cat", {"kelvo": 1.5})
    yield ("octra: 1 GB files differing in the last byte", [
        ("octra", [octra, "huge.a", "huge.c"] if octra else None),
        ("cat", "cat huge.a huge.c > /dev/null"),
    ], "cat", {"octra": 1.2})
    yield ("trees: kelvo -r on 20,000 small files", [
        ("kelvo -r", [kelvo, "-r", "tree_a", "tree_b"] if kelvo else None),
        ("git diff", gd("tree_a", "tree_b")),
    ], "git diff", {"kelvo -r": 1.0})
    yield ("merge20: three-way merge", [
        ("kelvo3 -m", [kelvo3, "-m", "merge20.mine", "merge20.base", "merge20.yours"]
         if have(kelvo3, kelvo) else None),
        ("git merge-file", [git, "merge-file", "-p", "merge20.mine", "merge20.base",
                            "merge20.yours"]),
    ], "git merge-file", {"kelvo3 -m": 1.0})
    yield ("merjo -o answering r", [
        ("merjo -o", "yes r | %s -o /dev/null dense20.a dense20.b" % merjo
         if have(merjo, kelvo) else None),
        ("kelvo -y", [kelvo, "-y", "dense20.a", "dense20.b"] if kelvo else None),
    ], "kelvo -y", {"merjo -o": 1.5})


def main():
    # The programs run by kelvo3 and merjo are ours too.
    os.environ["PATH"] = BIN + os.pathsep + os.environ.get("PATH", "")
    failed = 0
    print("%-44s %-16s %9s %9s %8s %8s" % ("case", "command", "median s", "peak MB", "ratio",
                                             "target"))
    for title, commands, reference, targets in cases():
        if ONLY and not any(title.startswith(o) for o in ONLY):
            continue
        present = [(label, cmd) for label, cmd in commands if cmd is not None]
        if not any(label == reference for label, _ in present) or len(present) < 2:
            print("%-44s skipped: a program is missing" % title)
            continue
        times = {label: [] for label, _ in present}
        peaks = {label: 0 for label, _ in present}
        for _ in range(RUNS):
            for label, cmd in present:
                wall, peak, _ = run_once(cmd)
                times[label].append(wall)
                peaks[label] = max(peaks[label], peak)
        ref = statistics.median(times[reference])
        for label, _ in present:
            med = statistics.median(times[label])
            ratio = med / ref if ref > 0 else float("inf")
            target = targets.get(label)
            verdict = ""
            if target is not None:
                ok = ratio <= target
                failed += not ok
                verdict = "%6.2fx %s" % (target, "ok" if ok else "MISSED")
            print("%-44s %-16s %9.3f %9.1f %7.2fx %s" % (title, label, med, peaks[label] / 1024,
                                                         ratio, verdict))
            ROWS.append("| %s | %s | %.3f | %.1f | %.2fx | %s |" % (
                title, label, med, peaks[label] / 1024, ratio,
                verdict.replace("ok", "met").replace("MISSED", "**missed**").strip()))
        title = ""
    # Peak memory of the 100 MB comparison against its input size.
    kelvo = ours("kelvo")
    if kelvo and (not ONLY or any("memory".startswith(o) or o == "memory" for o in ONLY)):
        size = os.path.getsize(d("sparse100.a")) + os.path.getsize(d("sparse100.b"))
        _, peak, _ = run_once([kelvo, "sparse100.a", "sparse100.b"])
        ratio = peak * 1024 / size
        ok = ratio <= 2.5
        failed += not ok
        print("%-44s %-16s %9s %9.1f %7.2fx %6.2fx %s" % ("memory: peak RSS / input size", "kelvo",
                                                         "", peak / 1024, ratio, 2.5,
                                                         "ok" if ok else "MISSED"))
        ROWS.append("| memory: peak RSS / input size | kelvo | | %.1f | %.2fx | 2.50x %s |" % (
            peak / 1024, ratio, "met" if ok else "**missed**"))
    print("targets missed: %d" % failed)
    if MARKDOWN:
        with open(MARKDOWN, "w") as f:
            f.write("\n".join(ROWS) + "\n")


if __name__ == "__main__":
    main()
