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
TESSARY_BENCH_MARKDOWN (a file that receives the results as table rows),
TESSARY_BENCH_BEFORE (the programs of an earlier build: every command that
runs ours also runs with those, in the same rounds, and its ratio to that
twin is reported with a target of 1.05x).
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
BEFORE = os.environ.get("TESSARY_BENCH_BEFORE")
BEFORE = os.path.abspath(BEFORE) if BEFORE else None
BEFORE_TARGET = 1.05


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


def before_twin(cmd):
    """The command with the earlier build's programs in place of ours (and
    first on PATH, for the kelvo run by kelvo3 and merjo), or None when it
    runs none of ours."""
    ours_prefix = BIN + "/"
    if isinstance(cmd, str):
        if ours_prefix not in cmd:
            return None
        return "PATH=%s:$PATH %s" % (BEFORE, cmd.replace(ours_prefix, BEFORE + "/"))
    if not any(a.startswith(ours_prefix) for a in cmd):
        return None
    path = "PATH=" + BEFORE + os.pathsep + os.environ.get("PATH", "")
    return ["env", path] + [BEFORE + "/" + a[len(ours_prefix):] if a.startswith(ours_prefix)
                            else a for a in cmd]


def with_before(commands):
    """The commands, followed by the earlier build's twin of each that has
    one, labelled "LABEL before"."""
    if not BEFORE:
        return list(commands)
    twins = [(label + " before", before_twin(cmd)) for label, cmd in commands]
    return list(commands) + [(label, cmd) for label, cmd in twins if cmd is not None]


def report_against_before(title, mode_name, results):
    """A row for each command with a twin: its median against the twin's."""
    global slower
    for label, med, peak, _ in results:
        twin = results_by_label(results).get(label + " before")
        if twin is None:
            continue
        ratio = med / twin[1] if twin[1] > 0 else float("inf")
        ok = ratio <= BEFORE_TARGET
        slower += not ok
        verdict = "%6.2fx %s" % (BEFORE_TARGET, "ok" if ok else "SLOWER")
        print("%-44s %-8s %-16s %9.3f %9.1f %7.2fx %s" % (title, mode_name, label + " / before",
                                                          med, peak / 1024, ratio, verdict))
        ROWS.append("| %s | %s | %s / before | %.3f | %.1f | %.2fx | %s |" % (
            title, mode_name, label, med, peak / 1024, ratio,
            verdict.replace("ok", "met").replace("SLOWER", "**slower**").strip()))


def results_by_label(results):
    return {r[0]: r for r in results}


# A case: name, commands as (label, command or None when missing), the
# label of the reference command, and targets {label: maximum ratio with
# all cores} or {label: (with all cores, with two cores)} (None: no target).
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
    ], "git diff", {"kelvo": (0.12, 0.30)})
    yield ("sparse100 styles", [
        ("kelvo", [kelvo, "sparse100.a", "sparse100.b"] if kelvo else None),
        ("kelvo -u", [kelvo, "-u", "sparse100.a", "sparse100.b"] if kelvo else None),
        ("kelvo -y", [kelvo, "-y", "sparse100.a", "sparse100.b"] if kelvo else None),
    ], "kelvo", {"kelvo -u": (1.3, 1.3), "kelvo -y": (1.3, 1.3)})
    yield ("scaling 10 MB -> 100 MB", [
        ("kelvo 10 MB", [kelvo, "sparse10.a", "sparse10.b"] if kelvo else None),
        ("kelvo 100 MB", [kelvo, "sparse100.a", "sparse100.b"] if kelvo else None),
    ], "kelvo 10 MB", {"kelvo 100 MB": (12, 12)})
    # Shuffled and repetitive pairs: no slower than the ratios of the
    # one-core table before kelvo used several cores.
    for name, title, target in (("dense20", "dense20: 5% changes", (0.25, 1.0)),
                                ("disjoint10", "disjoint10: no line in common", (0.25, 1.0)),
                                ("shuffled10", "shuffled10: same lines shuffled", (0.69, 1.0)),
                                ("long50", "long50: 10 KB lines", (0.25, 1.0)),
                                ("repeat10", "repeat10: highly repetitive lines", (0.72, 1.0))):
        yield (title, [
            ("kelvo", [kelvo, name + ".a", name + ".b"] if kelvo else None),
            ("git diff", gd(name + ".a", name + ".b")),
        ], "git diff", {"kelvo": target})
    # The options that change how lines are compared, against the plain
    # comparison of the same pair, and -w against git's.
    ignoring = (("kelvo -i", ["-i"]), ("kelvo -b", ["-b"]), ("kelvo -w", ["-w"]),
                ("kelvo -E -Z", ["-E", "-Z"]), ("kelvo --strip-cr", ["--strip-trailing-cr"]))
    for name in ("sparse100", "dense20"):
        yield ("%s ignore options" % name, [
            ("kelvo", [kelvo, name + ".a", name + ".b"] if kelvo else None),
        ] + [(label, [kelvo] + opts + [name + ".a", name + ".b"] if kelvo else None)
             for label, opts in ignoring], "kelvo",
            {label: (1.25, 1.25) for label, _ in ignoring})
        yield ("%s -w against git -w" % name, [
            ("kelvo -w", [kelvo, "-w", name + ".a", name + ".b"] if kelvo else None),
            ("git diff -w", [git, "diff", "--no-index", "--no-color", "-w", name + ".a",
                             name + ".b"]),
        ], "git diff -w", {"kelvo -w": (0.25, 0.25)})
    # The searches that match rare lines first, against git's own: at most
    # half its time on every pair, the shuffled, repetitive and dense ones
    # included (none of them may fall into a quadratic search).
    for algorithm in ("patience", "histogram"):
        for name in ("sparse10", "dense20", "disjoint10", "shuffled10", "long50", "repeat10"):
            yield ("%s --%s" % (name, algorithm), [
                ("kelvo", [kelvo, "--algorithm=" + algorithm, name + ".a", name + ".b"]
                 if kelvo else None),
                ("git diff", [git, "diff", "--no-index", "--no-color", "--" + algorithm,
                              name + ".a", name + ".b"]),
            ], "git diff", {"kelvo": (0.5, 0.5)})
    # Placing runs for readers costs at most a tenth more on every pair.
    for name in ("sparse100", "dense20", "disjoint10", "shuffled10", "long50", "repeat10"):
        yield ("indent heuristic: " + name, [
            ("kelvo", [kelvo, name + ".a", name + ".b"] if kelvo else None),
            ("kelvo --indent-h", [kelvo, "--indent-heuristic", name + ".a", name + ".b"]
             if kelvo else None),
        ], "kelvo", {"kelvo --indent-h": (1.10, 1.10)})
    yield ("huge: identical 1 GB files", [
        ("kelvo", [kelvo, "huge.a", "huge.b"] if kelvo else None),
        ("kelvo -q", [kelvo, "-q", "huge.a", "huge.b"] if kelvo else None),
        ("git diff", gd("huge.a", "huge.b")),
        ("cat", "cat huge.a huge.b > /dev/null"),
    ], "git diff", {"kelvo": (1.0, None), "kelvo -q": (1.0, None)})
    yield ("octra: 1 GB files differing in the last byte", [
        ("octra", [octra, "huge.a", "huge.c"] if octra else None),
        ("octra -s", [octra, "-s", "huge.a", "huge.c"] if octra else None),
        ("cat", "cat huge.a huge.c > /dev/null"),
    ], "cat", {"octra": (1.0, None), "octra -s": (0.6, None)})
    yield ("merge20: three-way merge", [
        ("kelvo3 -m", [kelvo3, "-m", "merge20.mine", "merge20.base", "merge20.yours"]
         if have(kelvo3, kelvo) else None),
        ("git merge-file", [git, "merge-file", "-p", "merge20.mine", "merge20.base",
                            "merge20.yours"]),
    ], "git merge-file", {"kelvo3 -m": (0.35, 1.0)})
    yield ("merjo -o answering r", [
        ("merjo -o", "yes r | %s -o /dev/null dense20.a dense20.b" % merjo
         if have(merjo, kelvo) else None),
        ("kelvo -y", [kelvo, "-y", "dense20.a", "dense20.b"] if kelvo else None),
    ], "kelvo -y", {"merjo -o": 1.5})


# The two settings every case runs under: all cores, and every command of
# the case bound to two cores.
MODES = (("all", None), ("2 cores", ["taskset", "-c", "0,1"]))


def bound(cmd, prefix):
    if prefix is None:
        return cmd
    if isinstance(cmd, str):
        return prefix + ["sh", "-c", cmd]
    return prefix + cmd


def time_commands(commands, reference):
    """Runs each (label, argv) RUNS times, interleaved so that a change in
    the machine's load touches every command alike; yields (label, median
    seconds, peak KB, median / the reference's median) in the given order."""
    times = {label: [] for label, _ in commands}
    peaks = {label: 0 for label, _ in commands}
    for _ in range(RUNS):
        for label, cmd in commands:
            wall, peak, _ = run_once(cmd)
            times[label].append(wall)
            peaks[label] = max(peaks[label], peak)
    ref = statistics.median(times[reference])
    for label, _ in commands:
        med = statistics.median(times[label])
        yield label, med, peaks[label], med / ref if ref > 0 else float("inf")


def target_of(targets, label, mode):
    target = targets.get(label)
    if isinstance(target, tuple):
        return target[mode]
    return target if mode == 0 else None


def report(title, mode_name, label, med, peak_kb, ratio, target):
    global failed
    verdict = ""
    if target is not None:
        ok = ratio <= target
        failed += not ok
        verdict = "%6.2fx %s" % (target, "ok" if ok else "MISSED")
    med_text = "%9.3f" % med if med is not None else "%9s" % ""
    print("%-44s %-8s %-16s %s %9.1f %7.2fx %s" % (title, mode_name, label, med_text,
                                                   peak_kb / 1024, ratio, verdict))
    ROWS.append("| %s | %s | %s | %s | %.1f | %.2fx | %s |" % (
        title, mode_name, label, "%.3f" % med if med is not None else "", peak_kb / 1024, ratio,
        verdict.replace("ok", "met").replace("MISSED", "**missed**").strip()))


failed = 0
slower = 0


def memory_case(title, names, command, target):
    """One run of a command; its peak resident size against the size of
    its inputs."""
    size = sum(os.path.getsize(d(n)) for n in names)
    _, peak, _ = run_once(command)
    report(title, "all", command[0].split("/")[-1], None, peak, peak * 1024 / size, target)


def main():
    # The programs run by kelvo3 and merjo are ours too.
    os.environ["PATH"] = BIN + os.pathsep + os.environ.get("PATH", "")
    print("cores: %d usable of %d" % (len(os.sched_getaffinity(0)), os.cpu_count()))
    print("%-44s %-8s %-16s %9s %9s %8s %8s" % ("case", "cores", "command", "median s",
                                                "peak MB", "ratio", "target"))
    for title, commands, reference, targets in cases():
        if ONLY and not any(title.startswith(o) for o in ONLY):
            continue
        present = [(label, cmd) for label, cmd in commands if cmd is not None]
        if not any(label == reference for label, _ in present) or len(present) < 2:
            print("%-44s skipped: a program is missing" % title)
            continue
        for mode, (mode_name, prefix) in enumerate(MODES):
            bounded = [(label, bound(cmd, prefix)) for label, cmd in with_before(present)]
            results = list(time_commands(bounded, reference))
            for label, med, peak, ratio in results:
                report(title, mode_name, label, med, peak, ratio,
                       target_of(targets, label, mode))
            report_against_before(title, mode_name, results)
    # Peak memory against the input size.
    kelvo = ours("kelvo")
    if kelvo and (not ONLY or "memory" in ONLY):
        memory_case("memory: sparse100, peak RSS / input size", ("sparse100.a", "sparse100.b"),
                    [kelvo, "sparse100.a", "sparse100.b"], 1.0)
        if os.path.exists(d("big4g.b")):
            memory_case("memory: 2 x 4 GB, peak RSS / input size", ("big4g.a", "big4g.b"),
                        [kelvo, "big4g.a", "big4g.b"], 0.6)
    print("targets missed: %d" % failed)
    if BEFORE:
        print("slower than the earlier build by more than %.2fx: %d" % (BEFORE_TARGET, slower))
    if MARKDOWN:
        with open(MARKDOWN, "w") as f:
            f.write("\n".join(ROWS) + "\n")


if __name__ == "__main__":
    main()
