"""Helpers for the merjo tables: stand-in comparers and editors, a
merge-assist listing built from a plain longest-common-subsequence table,
checks that also compare the merged output file, and a runner that talks
to merjo at its prompt (pipes or a pseudo-terminal)."""

import os
import select
import signal
import subprocess
import time

import harness

# A comparer stand-in: records its arguments, prints the prepared listing
# and exits with the prepared status (1 unless kelvo.status says else).
FAKE_KELVO = (b"#!/bin/sh\n"
              b"printf '%s\\n' \"$@\" > kelvo.args\n"
              b"cat kelvo.listing\n"
              b"exit $(cat kelvo.status 2>/dev/null || echo 1)\n")

# One that stays alive after its listing (its pid in kelvo.pid), as a
# comparer still busy with a large pair would.
FAKE_KELVO_LINGERING = (b"#!/bin/sh\n"
                        b"echo $$ > kelvo.pid\n"
                        b"cat kelvo.listing\n"
                        b"exec sleep 30\n")

HELP_TEXT = (
    "ed:\tEdit then use both versions, each decorated with a header.\n"
    "eb:\tEdit then use both versions.\n"
    "el or e1:\tEdit then use the left version.\n"
    "er or e2:\tEdit then use the right version.\n"
    "e:\tDiscard both versions then edit a new one.\n"
    "l or 1:\tUse the left version.\n"
    "r or 2:\tUse the right version.\n"
    "s:\tSilently include common lines.\n"
    "v:\tVerbosely include common lines.\n"
    "q:\tQuit.\n").encode()


def editor(script):
    """An editor stand-in: a shell script run with the temporary file as $1."""
    return harness.File(b"#!/bin/sh\n" + script.encode(), 0o755)


def split_lines(data):
    lines = data.split(b"\n")
    if lines[-1] == b"":
        lines.pop()
        return [l + b"\n" for l in lines]
    return [l + b"\n" for l in lines[:-1]] + [lines[-1]]


def lcs_blocks(a, b):
    """Blocks ('i' or 'c', old count, new count) covering both line lists,
    from a longest common subsequence (plain dynamic programming)."""
    n, m = len(a), len(b)
    t = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n - 1, -1, -1):
        for j in range(m - 1, -1, -1):
            t[i][j] = t[i + 1][j + 1] + 1 if a[i] == b[j] else max(t[i + 1][j], t[i][j + 1])
    blocks = []

    def add(kind, l, r):
        if blocks and blocks[-1][0] == kind:
            blocks[-1] = (kind, blocks[-1][1] + l, blocks[-1][2] + r)
        else:
            blocks.append((kind, l, r))
    i = j = 0
    while i < n or j < m:
        if i < n and j < m and a[i] == b[j]:
            add("i", 1, 1)
            i, j = i + 1, j + 1
        elif j < m and (i == n or t[i][j + 1] >= t[i + 1][j]):
            add("c", 0, 1)
            j += 1
        else:
            add("c", 1, 0)
            i += 1
    return blocks


def listing_for(old, new, corrupt=False):
    """A merge-assist listing of two texts.  Display rows show the old
    line (or the new one) so that rows may begin with 'i', 'c' or a blank
    and must be skipped by count.  corrupt=True miscounts the first hunk.
    Returns the listing and what merjo shows of it, a prompt after each hunk."""
    a, b = split_lines(old), split_lines(new)
    out = []
    shown = []
    i = j = 0
    first_hunk = True
    for kind, l, r in lcs_blocks(a, b):
        shown_l = l
        if kind == "c" and corrupt and first_hunk:
            shown_l = l + 1
        if kind == "c":
            first_hunk = False
        out.append(b"%s%d,%d\n" % (kind.encode(), shown_l, r))
        for k in range(max(l, r)):
            row = a[i + k] if k < l else b[j + k]
            out.append(row.rstrip(b"\n") + b"\n")
            shown.append(out[-1])
        if kind == "c":
            shown.append(b"%")
        i, j = i + l, j + r
    return b"".join(out), b"".join(shown)


def merge_check(name, args, stdin=b"", files=None, stdout=b"", stderr=b"", status=0, out=None,
                env=None, tmp_empty=False, extra=None):
    """A row that runs merjo and compares stdout, stderr, status and the
    merged file "out" (None: not compared).  tmp_empty: a directory "tmp"
    is TMPDIR and must be empty afterwards.  extra: {file: expected bytes}."""
    files = dict(files or {})

    def fn(ctx):
        harness.make_files(ctx.workdir, files)
        run_env = dict(env or {})
        if tmp_empty:
            os.mkdir(ctx.path("tmp"))
            run_env["TMPDIR"] = ctx.path("tmp")
        got_status, got_out, got_err = ctx.run(args, stdin=stdin, env=run_env)
        problems = []
        for label, want, got in (("stdout", stdout, got_out), ("stderr", stderr, got_err)):
            want = harness.as_bytes(want)
            if want is not harness.ANY and want != got:
                problems.append(harness.show("expected " + label, want) +
                                harness.show("actual " + label, got))
        if status != got_status:
            problems.append("expected status %s, actual %s\n" % (status, got_status))
        if out is not None:
            got_file = ctx.read("out") if os.path.exists(ctx.path("out")) else None
            if got_file != harness.as_bytes(out):
                problems.append(harness.show("expected out", harness.as_bytes(out)) +
                                ("(no out file)\n" if got_file is None
                                 else harness.show("actual out", got_file)))
        for path, want in (extra or {}).items():
            got_file = ctx.read(path) if os.path.exists(ctx.path(path)) else None
            if got_file != harness.as_bytes(want):
                problems.append("%s: expected %r, actual %r\n" % (path, want, got_file))
        if tmp_empty and os.listdir(ctx.path("tmp")):
            problems.append("temporary files left: %r\n" % os.listdir(ctx.path("tmp")))
        if problems:
            raise AssertionError("argv %r\n%s" % (args, "".join(problems)))
    return harness.Check(name, fn)


def read_until(fd, marker, deadline=10.0):
    """Reads fd until the bytes read end with marker; returns them."""
    data = b""
    end = time.monotonic() + deadline
    while not data.endswith(marker):
        left = end - time.monotonic()
        if left <= 0:
            raise AssertionError("no %r in time; got %r" % (marker, data))
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:  # a pseudo-terminal whose other side closed
                chunk = b""
            if not chunk:
                raise AssertionError("end of output before %r; got %r" % (marker, data))
            data += chunk
    return data


def wait_file(path, deadline=10.0):
    end = time.monotonic() + deadline
    while not os.path.exists(path):
        if time.monotonic() > end:
            raise AssertionError("%s never appeared" % path)
        time.sleep(0.01)


def process_ended(pid, deadline=10.0):
    """True once pid is gone or a zombie."""
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        try:
            with open("/proc/%d/stat" % pid) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            if state in ("Z", "X"):
                return True
        except (FileNotFoundError, ProcessLookupError):
            return True
        time.sleep(0.02)
    return False


def start_merjo(ctx, args, env=None, pty=False, preexec=None):
    """Starts merjo on pipes, or on a new pseudo-terminal as its
    controlling terminal; returns (process, write fd, read fd)."""
    argv = list(args)
    exe = os.path.join(ctx.bindir, argv[0])
    if not pty:
        proc = subprocess.Popen(argv, executable=exe, cwd=ctx.workdir, env=ctx.env(env),
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, preexec_fn=preexec)
        return proc, proc.stdin.fileno(), proc.stdout.fileno()
    import fcntl
    import termios
    master, slave = os.openpty()

    def become_session_leader():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    proc = subprocess.Popen(argv, executable=exe, cwd=ctx.workdir, env=ctx.env(env),
                            stdin=slave, stdout=slave, stderr=slave,
                            preexec_fn=become_session_leader)
    os.close(slave)
    return proc, master, master


def finish(proc, timeout=20):
    try:
        return proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        raise AssertionError("merjo did not end")


SIGNAL_NAMES = {signal.SIGINT: "SIGINT", signal.SIGTERM: "SIGTERM"}
