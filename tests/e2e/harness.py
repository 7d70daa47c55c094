"""End-to-end harness: runs the built programs as a user would.

A case table is a module in <program>/ (or common/) with a list CASES of Case rows (and,
for property checks over generated inputs, Check rows that run a function).
Each row becomes its own CTest test named "<module>.<row name>".

A Case gives argv (argv[0] is the program name as the user types it; the
harness runs the built program of that name with argv[0] unchanged, so
diagnostics start with it), standard input, the files to create in a fresh
working directory, and the exact expected standard output, standard error
and exit status.  Every run has LC_ALL=C and TZ=UTC unless the row sets env.
"""

import fcntl
import locale
import os
import pty
import pwd
import select
import stat
import struct
import subprocess
import tempfile
import termios
import tty

PROGRAMS = ("kelvo", "kelvo3", "merjo", "octra")
ANY = object()  # expected value that is not checked
# The exit status of run.py for a row that was skipped (CTest's skip code).
SKIPPED = 77


class Skipped(Exception):
    """Raised by a row that cannot run in this tree (say, under the
    sanitizers); its text says why."""


class Dir:
    """A directory to create (its entries are given as further paths)."""

    def __init__(self, mode=0o755):
        self.mode = mode


class Symlink:
    def __init__(self, target):
        self.target = target


class Fifo:
    pass


class File:
    """File contents with an explicit mode (plain bytes get 0644)."""

    def __init__(self, data, mode=0o644, mtime=None):
        self.data = data if isinstance(data, bytes) else data.encode()
        self.mode = mode
        self.mtime = mtime


class Case:
    def __init__(self, name, args, stdout=b"", stderr=b"", status=0, stdin=None,
                 files=None, env=None, unprivileged=False, setup=None, timeout=60):
        self.name = name
        self.args = list(args)
        self.stdout = stdout
        self.stderr = stderr
        self.status = status
        self.stdin = stdin
        self.files = files or {}
        self.env = env
        self.unprivileged = unprivileged
        self.setup = setup
        self.timeout = timeout


class Check:
    """A row that runs fn(ctx); fn raises AssertionError on a failure."""

    def __init__(self, name, fn, files=None):
        self.name = name
        self.fn = fn
        self.files = files or {}


def as_bytes(value):
    if value is None or value is ANY or isinstance(value, bytes):
        return value
    return value.encode()


def make_files(root, files):
    for path, spec in files.items():
        full = os.path.join(root, path)
        parent = os.path.dirname(full)
        if parent:
            os.makedirs(parent, exist_ok=True)
        if isinstance(spec, Dir):
            os.makedirs(full, exist_ok=True)
            os.chmod(full, spec.mode)
        elif isinstance(spec, Symlink):
            os.symlink(spec.target, full)
        elif isinstance(spec, Fifo):
            os.mkfifo(full)
        else:
            if not isinstance(spec, File):
                spec = File(spec)
            with open(full, "wb") as f:
                f.write(spec.data)
            os.chmod(full, spec.mode)
            if spec.mtime is not None:
                os.utime(full, (spec.mtime, spec.mtime))


class Context:
    """What a Check or a setup function gets: the working directory and a
    way to run the programs."""

    def __init__(self, bindir, workdir):
        self.bindir = bindir
        self.workdir = workdir

    def path(self, *parts):
        return os.path.join(self.workdir, *parts)

    def write(self, name, data):
        make_files(self.workdir, {name: data})

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def env(self, extra=None):
        env = {
            "PATH": self.bindir + ":/usr/local/bin:/usr/bin:/bin",
            "LC_ALL": "C",
            "TZ": "UTC",
            "HOME": self.workdir,
        }
        # Sanitizer, thread and mapping settings of the test run reach the
        # programs too, so that the whole suite runs on either path.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS",
                     "TESSARY_THREADS", "TESSARY_THREAD_MIN_BYTES", "TESSARY_MAP_MIN_BYTES"):
            if name in os.environ:
                env[name] = os.environ[name]
        if extra:
            env.update(extra)
        return {k: v for k, v in env.items() if v is not None}

    def run(self, args, stdin=None, env=None, unprivileged=False, timeout=60, cwd=None):
        """Runs one program; returns (status, stdout, stderr).  A death by
        signal gives a negative status, as subprocess reports it."""
        args = list(args)
        # Extra option words for every direct run of kelvo, to prove that
        # an option (say --color=never) leaves every listing unchanged.
        extra = os.environ.get("TESSARY_E2E_KELVO_OPTIONS")
        # A run without any further word is left alone: its message names
        # the last word typed.
        if extra and len(args) > 1 and os.path.basename(args[0]) == "kelvo":
            args[1:1] = extra.split()
        executable = None
        if args[0] in PROGRAMS:
            executable = os.path.join(self.bindir, args[0])
        preexec = None
        if unprivileged and os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")

            def preexec():
                os.setgroups([])
                os.setgid(nobody.pw_gid)
                os.setuid(nobody.pw_uid)
        if isinstance(stdin, str):
            stdin = stdin.encode()
        kwargs = {}
        if stdin is None:
            kwargs["stdin"] = subprocess.DEVNULL
        else:
            kwargs["input"] = stdin
        proc = subprocess.run(args, executable=executable, cwd=cwd or self.workdir,
                              env=self.env(env), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout,
                              preexec_fn=preexec, **kwargs)
        return proc.returncode, proc.stdout, proc.stderr


def show(label, data):
    if data is ANY:
        return "%s: (not checked)\n" % label
    text = data.decode("utf-8", "backslashreplace")
    return "--- %s (%d bytes) ---\n%s%s" % (label, len(data), text,
                                           "" if text.endswith("\n") else "\n[no final newline]\n")


def run_case(case, bindir):
    workdir = tempfile.mkdtemp(prefix="tessary-e2e-")
    try:
        os.chmod(workdir, 0o755)
        make_files(workdir, case.files)
        ctx = Context(bindir, workdir)
        if isinstance(case, Check):
            case.fn(ctx)
            return True, ""
        if case.setup:
            case.setup(ctx)
        status, out, err = ctx.run(case.args, stdin=case.stdin, env=case.env,
                                   unprivileged=case.unprivileged, timeout=case.timeout)
        report = []
        for label, want, got in (("stdout", as_bytes(case.stdout), out),
                                 ("stderr", as_bytes(case.stderr), err)):
            if want is not ANY and want != got:
                report.append(show("expected " + label, want) + show("actual " + label, got))
        if case.status is not ANY and case.status != status:
            report.append("expected status %s, actual status %s\n" % (case.status, status))
        if report:
            return False, "argv: %r\n" % (case.args,) + "".join(report)
        return True, ""
    finally:
        # Tests may leave unreadable or very deep trees behind.
        subprocess.run(["chmod", "-R", "u+rwx", workdir], stderr=subprocess.DEVNULL)
        subprocess.run(["rm", "-rf", workdir])


def must_fail(fn):
    """A reference check run over deliberately corrupted output: it passes
    only when the check reports the mismatch, proving the check can fail."""

    def wrapped(ctx):
        try:
            fn(ctx)
        except AssertionError:
            return
        raise AssertionError("the corrupted output was not detected")

    return wrapped


def utf8_locale():
    """The name of a UTF-8 locale this machine has, or None."""
    for name in ("C.UTF-8", "en_US.UTF-8"):
        try:
            locale.setlocale(locale.LC_CTYPE, name)
            return name
        except locale.Error:
            continue
        finally:
            locale.setlocale(locale.LC_CTYPE, "C")
    return None


def run_on_terminal(ctx, program, args, stdin=None, env=None, columns=None):
    """Runs program with standard output on a pseudo-terminal in raw mode,
    standard input from the bytes stdin (or nothing); returns (status, what
    the terminal received).  columns sets the terminal's window width (a
    new pseudo-terminal reports none)."""
    master, slave = pty.openpty()
    tty.setraw(slave)
    if columns is not None:
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    proc = subprocess.Popen(args, executable=os.path.join(ctx.bindir, program),
                            cwd=ctx.workdir, env=ctx.env(env),
                            stdin=subprocess.DEVNULL if stdin is None else subprocess.PIPE,
                            stdout=slave, stderr=subprocess.PIPE)
    if stdin is not None:
        proc.stdin.write(stdin)
        proc.stdin.close()
    # The terminal stays open here until the program and its children have
    # ended: a terminal closed by its last writer can lose the bytes still
    # on their way to the reading side.  The program's end is seen as its
    # standard error closing; what it wrote is read as it comes, so that a
    # full terminal never stops it.
    received = b""
    err = b""
    streams = [master, proc.stderr.fileno()]
    while proc.stderr.fileno() in streams:
        ready, _, _ = select.select(streams, [], [])
        for fd in ready:
            chunk = os.read(fd, 4096)
            if fd == master:
                received += chunk
            elif chunk:
                err += chunk
            else:
                streams.remove(fd)
    status = proc.wait()
    while select.select([master], [], [], 0.2)[0]:
        chunk = os.read(master, 4096)
        if not chunk:
            break
        received += chunk
    os.close(slave)
    os.close(master)
    return status, received
