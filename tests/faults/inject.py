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
            standard error;
and fails as crash (killed by a signal), hang (no end within the time
limit), wrong (status 0 or 1 with other output or files), silent (status 2
without the program's diagnostic), status (any other status), or leftover
(a file left in the run's own TMPDIR that no diagnostic names).

Start-up is not counted: the program runs under the preload fault_shim,
which stops the process (SIGSTOP) just before main; only then is strace
attached (-p), and the shim resumes counting allocations from the same
point.  So the dynamic loader and the C library set-up of the program are
never failed, and K = 1 is the first call made from main.  The children
the program starts are traced from their creation, their own start-up
included: a child that cannot start is a failed child the program must
report.

  inject.py --bindir DIR --shim LIB [--sample N] [-j JOBS] [SCENARIO-PREFIX ...]
"""

import argparse
import concurrent.futures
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

import scenarios  # noqa: E402

# The calls failed, each by the system calls that carry it on this system,
# with the error the failure returns.
FAMILIES = [
    ("read", ["read", "pread64", "readv"], "EIO"),
    ("write", ["write", "writev", "pwrite64"], "EIO"),
    ("openat", ["openat", "open"], "EACCES"),
    ("close", ["close"], "EIO"),
    ("fstat", ["fstat", "newfstatat", "statx"], "EIO"),
    ("lseek", ["lseek"], "EIO"),
    ("mmap", ["mmap"], "ENOMEM"),
    ("pipe", ["pipe", "pipe2"], "EMFILE"),
    ("clone", ["clone", "clone3", "fork", "vfork"], "EAGAIN"),
    ("execve", ["execve", "execveat"], "EACCES"),
    ("wait4", ["wait4", "waitid"], "EINTR"),
    ("dup2", ["dup2", "dup3"], "EBADF"),
    ("getdents64", ["getdents64"], "EIO"),
    ("readlink", ["readlink", "readlinkat"], "EIO"),
    ("unlink", ["unlink", "unlinkat"], "EIO"),
]
ALL_CALLS = [name for _, names, _ in FAMILIES for name in names]
PASSING = ("same", "warned", "trouble")

ENTRY = re.compile(r"^(\d+)\s+([a-z0-9_]+)\(")


class Run:
    def __init__(self, status, stdout, stderr, files, tmp_left, trace):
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
            return Run(status, out, err, snapshot(work), sorted(os.listdir(tmp)), text)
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
            raise RuntimeError("strace ended: %s" % tracer.stderr.read().decode())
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


def judge(sc, clean, run):
    prefix = (sc.program + ": ").encode()
    has_diag = any(l.startswith(prefix) for l in run.stderr.split(b"\n"))
    if run.status == "hang":
        return "hang"
    if run.status < 0:
        return "crash"
    named = all(name.encode() in run.stderr for name in run.tmp_left)
    if run.tmp_left and not (has_diag and named):
        return "leftover"
    if run.status in (0, 1):
        if (run.status, run.stdout, run.files) != (clean.status, clean.stdout, clean.files):
            return "wrong"
        if run.stderr == clean.stderr:
            return "same"
        return "warned" if has_diag else "wrong"
    if run.status == 2:
        return "trouble" if has_diag else "silent"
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bindir", required=True)
    parser.add_argument("--shim", required=True)
    parser.add_argument("--sample", type=int, default=0,
                        help="at most this many K per call (0: every K)")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--calls", help="comma-separated families (default all, and alloc)")
    parser.add_argument("prefixes", nargs="*")
    opts = parser.parse_args()
    bindir = os.path.abspath(opts.bindir)
    shim = os.path.abspath(opts.shim)
    wanted = set(opts.calls.split(",")) if opts.calls else None

    chosen = [sc for sc in scenarios.SCENARIOS
              if not opts.prefixes or any(sc.name.startswith(p) for p in opts.prefixes)]
    if not chosen:
        print("no scenario matches %s" % opts.prefixes)
        return 2
    shared_root = tempfile.mkdtemp(prefix="tessary-faults-shared-")
    failures = 0
    total_runs = 0
    started = time.time()
    try:
        for sc in chosen:
            if sc.shared:
                sc.shared(shared_root)
            driver = Driver(bindir, shim, shared_root)
            count_file = os.path.join(shared_root, "allocations")
            clean = driver.run(sc, ["-e", "trace=" + ",".join(ALL_CALLS)],
                               count_file=count_file, keep_trace=True)
            with open(count_file) as f:
                allocations = int(f.read())
            # The clean run under the tracer must equal one without it.
            plain = driver.run(sc)
            if (plain.status, plain.stdout, plain.stderr, plain.files) != \
                    (clean.status, clean.stdout, clean.stderr, clean.files):
                print("%s: the traced clean run differs from the plain one" % sc.name)
                return 2
            if clean.status not in (0, 1) or clean.tmp_left:
                print("%s: the clean run failed: %s" % (sc.name, describe(clean)))
                return 2
            counts = count_calls(clean.trace)
            jobs = []
            for family, names, errname in FAMILIES:
                if wanted and family not in wanted:
                    continue
                for name in names:
                    for k in sample(counts.get(name, 0), opts.sample):
                        jobs.append((name, k, ["-e", "trace=" + name, "-e",
                                               "inject=%s:error=%s:when=%d" % (name, errname, k)],
                                     None))
            if not wanted or "alloc" in wanted:
                for k in sample(allocations, opts.sample):
                    jobs.append(("alloc", k, None, k))
            verdicts = {}
            with concurrent.futures.ThreadPoolExecutor(opts.jobs) as pool:
                futures = {pool.submit(driver.run, sc, args, alloc): (name, k)
                           for name, k, args, alloc in jobs}
                for fut in concurrent.futures.as_completed(futures):
                    name, k = futures[fut]
                    run = fut.result()
                    verdict = judge(sc, clean, run)
                    row = verdicts.setdefault(name, {})
                    row[verdict] = row.get(verdict, 0) + 1
                    if verdict not in PASSING:
                        failures += 1
                        print("FAIL %s %s K=%d: %s: %s" % (sc.name, name, k, verdict,
                                                          describe(run)))
            total_runs += len(jobs)
            summary = "  ".join("%s %s" % (name, "/".join("%s=%d" % kv for kv in
                                                           sorted(v.items())))
                                for name, v in sorted(verdicts.items()))
            print("%-24s %5d runs  %s" % (sc.name, len(jobs), summary), flush=True)
            for path in os.listdir(shared_root):
                os.unlink(os.path.join(shared_root, path))
    finally:
        shutil.rmtree(shared_root, ignore_errors=True)
    print("%d runs, %d failed, %.0f s" % (total_runs, failures, time.time() - started))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
