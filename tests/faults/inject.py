#!/usr/bin/env python3
"""Fault injection: fails one system call or one allocation of a program
run at a time and judges how the program takes it.

For each scenario (scenarios.py) a clean run is traced first, counting
each system call of interest per process, and the allocations of the
program itself.  Then, for each call and each K up to the clean count
(every K, or an even sample when --sample N is given), one run fails the
K-th call of that kind in every traced process (strace counts per
process), or the program's own K-th allocation.  A run passes when it is
  same      identical to the clean run: status, standard output, standard
            error and the files of its working directory;
  warned    the same status, output and files, with a diagnostic of the
            program added on standard error;
  trouble   status 2 with a diagnostic of the program ("PROG: ...") on
            standard error that names the failure: the failed call or the
            text of its error, memory exhausted, or a child that failed;
and fails as crash (killed by a signal), hang (no end within the time
limit), wrong (status 0 or 1 with other output or files), silent (status 2
without the program's diagnostic, unless the failed call was the program's
own write to standard error), unnamed (status 2 with a diagnostic that
names no failure), status (any other status), or leftover
(a file left in the run's own TMPDIR that no diagnostic names; after a
failed wait, the child that was not waited for still runs and may write
there after the program has ended, which is not held against it).

An interrupted call (EINTR) that the programs make again, a wait for a
child or a read, has only one passing verdict when the program itself
made it (not a child, which may be another program or still starting):
same.  Carrying on with any other output, or stopping with a diagnostic,
is not retrying: it is a fault (retry).

Start-up is not counted: the program runs under the preload fault_shim,
which stops the process (SIGSTOP) just before main; only then is strace
attached (-p), and the shim resumes counting allocations from the same
point.  So the dynamic loader and the C library set-up of the program are
never failed, and K = 1 is the first call made from main.  The children
the program starts are traced from their creation, their own start-up
included: a child that cannot start is a failed child the program must
report.

  inject.py --bindir DIR --shim LIB [--sample N] [-j JOBS] [SCENARIO|PROGRAM ...]
  inject.py --bindir DIR --shim LIB --report ROW
  inject.py --bindir DIR --shim LIB --self-check
  inject.py --list
"""

import argparse
import concurrent.futures
import errno
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True

import scenarios  # noqa: E402

# The calls failed, each by the system calls that carry it on this system,
# with the errors a failure returns (EINTR checks that an interrupted call
# is made again).
FAMILIES = [
    ("read", ["read", "pread64", "readv"], ["EIO", "EINTR"]),
    ("write", ["write", "writev", "pwrite64"], ["EIO", "EINTR"]),
    ("openat", ["openat", "open"], ["EACCES"]),
    ("close", ["close"], ["EIO"]),
    ("fstat", ["fstat", "newfstatat", "statx"], ["EIO"]),
    ("lseek", ["lseek"], ["EIO"]),
    ("mmap", ["mmap"], ["ENOMEM"]),
    ("pipe", ["pipe", "pipe2"], ["EMFILE"]),
    ("socketpair", ["socketpair"], ["EMFILE"]),
    ("clone", ["clone", "clone3", "fork", "vfork"], ["EAGAIN"]),
    ("execve", ["execve", "execveat"], ["EACCES"]),
    ("wait4", ["wait4", "waitid"], ["ECHILD", "EINTR"]),
    ("dup2", ["dup2", "dup3"], ["EBADF"]),
    ("getdents64", ["getdents64"], ["EIO"]),
    ("readlink", ["readlink", "readlinkat"], ["EIO"]),
    ("unlink", ["unlink", "unlinkat"], ["EIO"]),
]
ALL_CALLS = [name for _, names, _ in FAMILIES for name in names]
PASSING = ("same", "warned", "trouble")
# The interrupted calls the programs make again: waits (waitpid) and plain
# reads (the block reader and the line readers).
RETRIED = {"wait4/EINTR", "read/EINTR"}
# What a diagnostic may name for a failed call, beyond the call's own name
# and its error's text: the C library's name of the call, and the reports
# of what the failure led to (no memory, a child that could not run or
# failed, a child's pipe that stayed empty).
NAMED_AS = {
    "wait4": ["waitpid"], "waitid": ["waitpid"],
    "clone": ["fork"], "clone3": ["fork"], "vfork": ["fork"],
    "pipe2": ["pipe"], "dup3": ["dup2"],
    "pread64": ["read"], "readv": ["read"], "writev": ["write"], "pwrite64": ["write"],
    "newfstatat": ["stat"], "statx": ["stat"], "fstat": ["stat"],
    "readlinkat": ["readlink"], "unlinkat": ["unlink", "remove"],
    "getdents64": ["directory"], "openat": ["open"],
}
CONSEQUENCES = ["memory exhausted", "subsidiary program", "write failed", "read failed",
                "standard output", "standard input", "incomplete last line",
                "invalid kelvo format", "cannot run", "cannot remove"]

ENTRY = re.compile(r"^(\d+)\s+([a-z0-9_]+)\(")


# The exit status that CTest takes for a skipped test.
SKIPPED = 77


class NoTracing(Exception):
    """strace may not attach to processes here (no ptrace permission)."""


class Run:
    def __init__(self, pid, status, stdout, stderr, files, tmp_left, trace):
        self.pid = pid
        self.status = status
        self.stdout = stdout
        self.stderr = stderr
        self.files = files
        self.tmp_left = tmp_left
        self.trace = trace


def snapshot(root):
    """Every file under root with its contents (symbolic links by target)."""
    found = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames + filenames:
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, root)
            if os.path.islink(full):
                found[rel] = ("link", os.readlink(full))
            elif os.path.isfile(full):
                with open(full, "rb") as f:
                    found[rel] = f.read()
    return found


def make_files(root, files):
    for path, spec in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        if isinstance(spec, tuple) and spec[0] == "symlink":
            os.symlink(spec[1], full)
        elif isinstance(spec, tuple):
            with open(full, "w") as f:
                f.write(spec[0])
            os.chmod(full, spec[1])
        else:
            with open(full, "wb") as f:
                f.write(spec)
        # Fixed times: the listings that show them are the same on every run.
        os.utime(full, (1700000000, 1700000000), follow_symlinks=False)


class Driver:
    def __init__(self, bindir, shim, shared_root):
        self.bindir = bindir
        self.shim = shim
        self.shared_root = shared_root

    def run(self, sc, strace_args=None, alloc=None, count_file=None, keep_trace=False):
        """Runs the scenario once in fresh directories; strace_args (a list)
        attaches strace with them."""
        top = tempfile.mkdtemp(prefix="tessary-faults-")
        try:
            work = os.path.join(top, "work")
            tmp = os.path.join(top, "tmp")
            os.mkdir(work)
            os.mkdir(tmp)
            make_files(work, sc.files)
            env = {
                "PATH": self.bindir + ":/usr/local/bin:/usr/bin:/bin",
                "LC_ALL": "C", "TZ": "UTC", "HOME": work, "TMPDIR": tmp,
                "LD_PRELOAD": self.shim, "TESSARY_FAULT_STOP": "1",
            }
            env.update(sc.env)
            if alloc is not None:
                env["TESSARY_FAULT_ALLOC"] = str(alloc)
            if count_file:
                env["TESSARY_FAULT_COUNT"] = count_file
            args = [os.path.join(self.shared_root, a[1:]) if a.startswith("@") else a
                    for a in sc.args]
            proc = subprocess.Popen(args, executable=os.path.join(self.bindir, sc.program),
                                    cwd=work, env=env, start_new_session=True,
                                    stdin=subprocess.PIPE if sc.stdin is not None
                                    else subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            _, wstatus = os.waitpid(proc.pid, os.WUNTRACED)
            if not os.WIFSTOPPED(wstatus):
                raise RuntimeError("%s: ended before main (status %#x)" % (sc.name, wstatus))
            tracer = None
            trace = os.path.join(top, "trace")
            if strace_args is not None:
                tracer = subprocess.Popen(["strace", "-f", "-qq", "-o", trace] + strace_args
                                          + ["-p", str(proc.pid)],
                                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                wait_traced(proc.pid, tracer)
            os.kill(proc.pid, signal.SIGCONT)
            try:
                out, err = proc.communicate(sc.stdin, timeout=sc.timeout)
                status = proc.returncode
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                out, err = proc.communicate()
                status = "hang"
            if tracer:
                try:
                    tracer.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    tracer.kill()
                    tracer.wait()
            # Whatever the program started must have ended with it.
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            text = ""
            if tracer and os.path.exists(trace):
                with open(trace, errors="replace") as f:
                    text = f.read() if keep_trace else ""
                    if not keep_trace:
                        f.seek(0)
                        text = "".join(l for l in f if "(INJECTED)" in l)
            if sc.normalise:
                out = sc.normalise(out)
            return Run(proc.pid, status, out, err, snapshot(work), sorted(os.listdir(tmp)), text)
        finally:
            subprocess.run(["chmod", "-R", "u+rwx", top], stderr=subprocess.DEVNULL)
            shutil.rmtree(top, ignore_errors=True)


def wait_traced(pid, tracer):
    """Returns once strace has seized the stopped process."""
    deadline = time.time() + 20
    while time.time() < deadline:
        try:
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith("TracerPid:") and int(line.split()[1]) != 0:
                        return
        except FileNotFoundError:
            break
        if tracer.poll() is not None:
            message = tracer.stderr.read().decode(errors="replace")
            if "Operation not permitted" in message:
                raise NoTracing(message.strip())
            raise RuntimeError("strace ended: %s" % message)
        time.sleep(0.002)
    raise RuntimeError("strace did not attach to %d" % pid)


def count_calls(trace, top_pid=None):
    """Per system call, the largest count made by any one process."""
    per = {}
    for line in trace.splitlines():
        m = ENTRY.match(line)
        if m:
            key = (m.group(1), m.group(2))
            per[key] = per.get(key, 0) + 1
    most = {}
    for (pid, name), n in per.items():
        most[name] = max(most.get(name, 0), n)
    return most


def failure_words(fault):
    """The words of which a diagnostic of the failure `fault` (a job's
    label: "call" or "call/ERROR", or "alloc") must contain one."""
    if fault is None:
        return None
    if fault == "alloc":
        return [b"memory exhausted", b"Cannot allocate memory"]
    name, _, errname = fault.partition("/")
    if not errname:
        errname = next(errs[0] for _, names, errs in FAMILIES if name in names)
    words = [name, os.strerror(getattr(errno, errname))] + NAMED_AS.get(name, []) + CONSEQUENCES
    return [w.encode() for w in words]


def made_by_program_only(run):
    """Whether every failed call was the program's own (not a child's)."""
    pids = {m.group(1) for m in re.finditer(r"^(\d+)\s.*\(INJECTED\)", run.trace, re.M)}
    return pids == {str(run.pid)}


def judge(sc, clean, run, fault=None):
    """The verdict on run, made with the failure `fault` (a job's label;
    None where the caller knows no failure, as in the self-check)."""
    prefix = (sc.program + ": ").encode()
    diags = [l for l in run.stderr.split(b"\n") if l.startswith(prefix)]
    has_diag = bool(diags)
    # A failed write of the program to its standard error may be the one
    # that carried its diagnostic.
    wrote_err = bool(re.search(r"^%d\s+write\(2," % run.pid, run.trace, re.M))
    if wrote_err:
        has_diag = True
    if run.status == "hang":
        return "hang"
    if run.status < 0:
        return "crash"
    if fault in RETRIED and made_by_program_only(run):
        same = (run.status, run.stdout, run.stderr, run.files, run.tmp_left) == \
            (clean.status, clean.stdout, clean.stderr, clean.files, clean.tmp_left)
        return "same" if same else "retry"
    named = all(name.encode() in run.stderr for name in run.tmp_left)
    # A failed wait leaves the child running (a real failure would mean it
    # is gone): what it writes after the program ended is not the program's.
    orphaned = bool(re.search(r"^%d\s+wait4\(" % run.pid, run.trace, re.M)) and \
        b": waitpid: " in run.stderr
    if run.tmp_left and not (has_diag and (named or orphaned)):
        return "leftover"
    if run.status in (0, 1):
        if (run.status, run.stdout, run.files) != (clean.status, clean.stdout, clean.files):
            return "wrong"
        if run.stderr == clean.stderr:
            return "same"
        return "warned" if has_diag else "wrong"
    if run.status == 2:
        if not has_diag:
            return "silent"
        words = failure_words(fault)
        if words and not wrote_err and \
                not any(w in line for line in diags for w in words):
            return "unnamed"
        return "trouble"
    return "status"


def sample(total, limit):
    if not limit or total <= limit:
        return list(range(1, total + 1))
    # The first and last calls always, the rest evenly spread.
    picks = {1, total}
    for i in range(limit):
        picks.add(1 + round(i * (total - 1) / (limit - 1)))
    return sorted(picks)


def describe(run):
    err = run.stderr.decode(errors="replace").strip().splitlines()
    return "status %s, stdout %d bytes, stderr %r%s%s" % (
        run.status, len(run.stdout), err[-3:] if err else "",
        ", left in TMPDIR %s" % run.tmp_left if run.tmp_left else "",
        ("\n      " + run.trace.strip().replace("\n", "\n      ")) if run.trace else "")


class Session:
    """One scenario: its shared files, clean run and call counts."""

    def __init__(self, sc, bindir, shim, shared_root):
        self.sc = sc
        if sc.shared:
            sc.shared(shared_root)
        self.driver = Driver(bindir, shim, shared_root)
        count_file = os.path.join(shared_root, "allocations")
        self.clean = self.driver.run(sc, ["-e", "trace=" + ",".join(ALL_CALLS)],
                                     count_file=count_file, keep_trace=True)
        with open(count_file) as f:
            self.allocations = int(f.read())
        os.unlink(count_file)
        # The clean run under the tracer must equal one without it.
        plain = self.driver.run(sc)
        clean = self.clean
        if (plain.status, plain.stdout, plain.stderr, plain.files) != \
                (clean.status, clean.stdout, clean.stderr, clean.files):
            raise RuntimeError("%s: the traced clean run differs from the plain one" % sc.name)
        if clean.status not in (0, 1) or clean.tmp_left:
            raise RuntimeError("%s: the clean run failed: %s" % (sc.name, describe(clean)))
        self.counts = count_calls(clean.trace)

    def jobs(self, limit, wanted=None):
        """(call, K, strace arguments, allocation K) of each run to make."""
        jobs = []
        wanted = wanted or self.sc.calls
        for family, names, errnames in FAMILIES:
            if wanted and family not in wanted:
                continue
            for name in names:
                for errname in errnames:
                    label = name if errname == errnames[0] else name + "/" + errname
                    for k in sample(self.counts.get(name, 0), limit):
                        inject = "inject=%s:error=%s:when=%d" % (name, errname, k)
                        jobs.append((label, k, ["-e", "trace=" + name, "-e", inject], None))
        if not wanted or "alloc" in wanted:
            for k in sample(self.allocations, limit):
                jobs.append(("alloc", k, None, k))
        return jobs

    def run_all(self, jobs, workers, on_result):
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            futures = {pool.submit(self.driver.run, self.sc, args, alloc): (name, k)
                       for name, k, args, alloc in jobs}
            for fut in concurrent.futures.as_completed(futures):
                name, k = futures[fut]
                run = fut.result()
                on_result(name, k, run, judge(self.sc, self.clean, run, name))


def sweep(session, limit, workers, wanted):
    """Runs the scenario's sweep; returns (runs, failures)."""
    verdicts = {}
    failures = []

    def note(name, k, run, verdict):
        row = verdicts.setdefault(name, {})
        row[verdict] = row.get(verdict, 0) + 1
        if verdict not in PASSING:
            failures.append(1)
            print("FAIL %s %s K=%d: %s: %s" % (session.sc.name, name, k, verdict, describe(run)),
                  flush=True)
    jobs = session.jobs(limit, wanted)
    session.run_all(jobs, workers, note)
    summary = "  ".join("%s %s" % (name, "/".join("%s=%d" % kv for kv in sorted(v.items())))
                        for name, v in sorted(verdicts.items()))
    print("%-24s %5d runs  %s" % (session.sc.name, len(jobs), summary), flush=True)
    return len(jobs), len(failures)


def check_report(session, row, workers):
    """Every K of the row's call must pass, and one of them must end in
    status 2 with the row's diagnostic line on standard error."""
    found = []
    failures = []

    def note(name, k, run, verdict):
        if verdict not in PASSING:
            failures.append("%s K=%d: %s: %s" % (name, k, verdict, describe(run)))
        elif run.status == 2 and any(re.fullmatch(row.line, line) for line in
                                     run.stderr.decode(errors="replace").split("\n")):
            found.append(k)
    session.run_all(session.jobs(0, {row.call}), workers, note)
    for f in failures:
        print("FAIL " + f)
    if not found:
        print("FAIL no run of %s failing %s reported %r" % (session.sc.name, row.call, row.line))
    return not failures and bool(found)


def self_check(session):
    """The judge must be able to fail: real runs of the scenario, each
    altered into a fault, must get the fault's verdict."""
    import copy
    sc, clean = session.sc, session.clean
    base = session.driver.run(sc, alloc=10**9)
    # An allocation failure that is reported: a run ending in trouble.
    first_failing = next(k for k in range(1, session.allocations + 1)
                         if session.driver.run(sc, alloc=k).status == 2)
    trouble = session.driver.run(sc, alloc=first_failing)

    def altered(run, **changes):
        r = copy.copy(run)
        for key, value in changes.items():
            setattr(r, key, value)
        return r
    files = dict(base.files)
    files["extra"] = b"x"
    cases = [
        ("unchanged", base, "same"),
        ("reported", trouble, "trouble"),
        ("other output", altered(base, stdout=base.stdout + b"x"), "wrong"),
        ("other status", altered(base, status=1 - base.status), "wrong"),
        ("other files", altered(base, files=files), "wrong"),
        ("stray text", altered(base, stderr=base.stderr + b"noise\n"), "wrong"),
        ("added diagnostic", altered(base, stderr=base.stderr + sc.program.encode() + b": x\n"),
         "warned"),
        ("no diagnostic", altered(trouble, stderr=b""), "silent"),
        ("child's diagnostic only", altered(trouble, stderr=b"other: x\n"), "silent"),
        ("killed", altered(base, status=-11), "crash"),
        ("no end", altered(base, status="hang"), "hang"),
        ("exit 3", altered(trouble, status=3), "status"),
        ("file left", altered(trouble, tmp_left=["tessary1"]), "leftover"),
    ]
    # With the failed call known: an interrupted read of the program itself
    # must be made again, one of a child need not; a diagnostic must name
    # the failure.
    own = "%d  read(3, \"\", 4096) = -1 EINTR (Interrupted system call) (INJECTED)\n"
    interrupted = altered(trouble, stderr=b"kelvo: read failed: Interrupted system call\n",
                          trace=own % trouble.pid)
    in_child = altered(interrupted, trace=own % (trouble.pid + 1))
    faulted = [
        ("interrupted read made again", altered(base, trace=own % base.pid), "read/EINTR",
         "same"),
        ("interrupted read reported", interrupted, "read/EINTR", "retry"),
        ("interrupted read with other output", altered(base, trace=own % base.pid,
                                                       stdout=base.stdout + b"x"),
         "read/EINTR", "retry"),
        ("interrupted read of a child reported", in_child, "read/EINTR", "trouble"),
        ("failed read named", altered(trouble, stderr=b"kelvo: a: Input/output error\n"),
         "read", "trouble"),
        ("failed read not named", altered(trouble, stderr=b"kelvo: a: something\n"), "read",
         "unnamed"),
        ("allocation named", trouble, "alloc", "trouble"),
        ("allocation not named", altered(trouble, stderr=b"kelvo: x\n"), "alloc", "unnamed"),
    ]
    bad = 0
    for label, run, fault, want in [(l, r, None, w) for l, r, w in cases] + faulted:
        got = judge(sc, clean, run, fault)
        if got != want:
            bad += 1
            print("FAIL judge of %s: %s, expected %s" % (label, got, want))
    print("%d judge checks, %d wrong" % (len(cases) + len(faulted), bad))
    return bad == 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bindir")
    parser.add_argument("--shim")
    parser.add_argument("--sample", type=int, default=0,
                        help="at most this many K per call (0: every K)")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--calls", help="comma-separated families (default all, and alloc)")
    parser.add_argument("--report", help="checks the named row of REPORTS")
    parser.add_argument("--list", action="store_true", help="names of scenarios and REPORTS rows")
    parser.add_argument("--self-check", action="store_true",
                        help="checks that the judge tells each kind of fault")
    parser.add_argument("names", nargs="*", help="scenarios, by name or by program")
    opts = parser.parse_args()
    if opts.list:
        for sc in scenarios.SCENARIOS:
            print("sweep." + sc.name)
        for row in scenarios.REPORTS:
            print("report." + row.name)
        print("judge")
        return 0
    if not opts.bindir or not opts.shim:
        parser.error("--bindir and --shim are needed")
    bindir = os.path.abspath(opts.bindir)
    shim = os.path.abspath(opts.shim)
    wanted = set(opts.calls.split(",")) if opts.calls else None
    shared_root = tempfile.mkdtemp(prefix="tessary-faults-shared-")
    try:
        return run_selected(opts, bindir, shim, shared_root, wanted)
    except NoTracing as e:
        print("skipped: strace cannot attach to processes here: %s" % e)
        return SKIPPED
    finally:
        shutil.rmtree(shared_root, ignore_errors=True)


def run_selected(opts, bindir, shim, shared_root, wanted):
    if opts.self_check:
        sc = next(s for s in scenarios.SCENARIOS if s.name == "kelvo.normal")
        return 0 if self_check(Session(sc, bindir, shim, shared_root)) else 1
    if opts.report:
        row = next(r for r in scenarios.REPORTS if r.name == opts.report)
        sc = next(s for s in scenarios.SCENARIOS if s.name == row.scenario)
        return 0 if check_report(Session(sc, bindir, shim, shared_root), row,
                                 opts.jobs) else 1
    chosen = [sc for sc in scenarios.SCENARIOS
              if not opts.names or sc.name in opts.names or sc.program in opts.names]
    if not chosen:
        print("no scenario matches %s" % opts.names)
        return 2
    started = time.time()
    total_runs = total_failures = 0
    for sc in chosen:
        runs, failures = sweep(Session(sc, bindir, shim, shared_root), opts.sample,
                               opts.jobs, wanted)
        total_runs += runs
        total_failures += failures
        for path in os.listdir(shared_root):
            os.unlink(os.path.join(shared_root, path))
    print("%d runs, %d failed, %.0f s" % (total_runs, total_failures, time.time() - started))
    return 1 if total_failures else 0


if __name__ == "__main__":
    sys.exit(main())
