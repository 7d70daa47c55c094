"""kelvo's mapped input files when something happens to them from outside:
a file cut short while it is compared ends the run with its read error and
keeps what was already printed; a SIGBUS sent by another process keeps its
default effect (the process ends by the signal) instead of turning into a
read error; a file rewritten in place while kelvo still reads its pages
ends the run with a diagnostic and status 2 instead of a listing built
from two versions of it."""

import fcntl
import os
import signal
import struct
import termios
import subprocess
import time

from harness import Check

MB = 1 << 20


def start(ctx, args, env=None):
    return subprocess.Popen(args, executable=os.path.join(ctx.bindir, args[0]), cwd=ctx.workdir,
                            env=ctx.env(env), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)


def wait_for_mapping(proc, path, limit=10.0):
    """True once proc maps path; False when it ends first."""
    want = os.path.realpath(path)
    end = time.monotonic() + limit
    while time.monotonic() < end:
        try:
            with open("/proc/%d/maps" % proc.pid) as maps:
                if any(line.rstrip("\n").endswith(want) for line in maps):
                    return True
        except OSError:
            return False
        if proc.poll() is not None:
            return False
        time.sleep(0.0005)
    return False


def check_output_kept_before_truncated_mapping(ctx):
    # a/1 and b/1 are reported first; kelvo is stopped while it compares
    # the large a/2 and b/2 in place, b/2 is cut to nothing, and it goes
    # on.  The earlier report must survive the read error.  A run where
    # the comparison ended before it could be stopped says nothing and is
    # tried again, with larger files.
    ctx.write("a/1", b"same\n")
    ctx.write("b/1", b"same\n")
    for size in (64 * MB, 128 * MB, 256 * MB, 256 * MB, 256 * MB):
        for name in ("a/2", "b/2"):
            with open(ctx.path(name), "wb") as f:
                f.truncate(size)
        proc = start(ctx, ["kelvo", "-s", "a", "b"])
        try:
            if wait_for_mapping(proc, ctx.path("b/2")):
                proc.send_signal(signal.SIGSTOP)
                os.truncate(ctx.path("b/2"), 0)
                proc.send_signal(signal.SIGCONT)
            out, err = proc.communicate(timeout=60)
        finally:
            if proc.poll() is None:
                proc.kill()
        if proc.returncode == 0:
            continue
        want = (2, b"Files a/1 and b/1 are identical\n", b"kelvo: b/2: Input/output error\n")
        assert (proc.returncode, out, err) == want, (proc.returncode, out, err)
        return
    raise AssertionError("the comparison always ended before it could be stopped")


def check_sigbus_sent_keeps_default_effect(ctx):
    # kelvo maps the large file, then waits on the FIFO for the rest of
    # the other side; a SIGBUS sent now ends it by that signal.
    if os.environ.get("TESSARY_SANITIZED") == "ON":
        print("skipped under the sanitizers")  # they own the fault handling
        return
    ctx.write("big", b"line\n" * 100000)
    os.mkfifo(ctx.path("fifo"))
    proc = start(ctx, ["kelvo", "big", "fifo"], env={"TESSARY_MAP_MIN_BYTES": "0"})
    w = None
    try:
        for _ in range(1000):
            try:
                w = os.open(ctx.path("fifo"), os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError:
                time.sleep(0.01)
        assert w is not None, "the FIFO was never opened"
        # The first block of each side comes first; the mapping after it.
        os.write(w, b"line\n" * 2000)
        assert wait_for_mapping(proc, ctx.path("big")), "big was never mapped"
        time.sleep(0.05)  # into the blocking read
        proc.send_signal(signal.SIGBUS)
        proc.wait(timeout=30)
    finally:
        if w is not None:
            os.close(w)
        if proc.poll() is None:
            proc.kill()
    out, err = proc.communicate(timeout=30)
    assert (proc.returncode, out, err) == (-signal.SIGBUS, b"", b""), (proc.returncode, out, err)


def wait_for_full_pipe(proc, limit=10.0):
    """Returns once proc's standard output pipe stops filling (the program
    blocks writing to it)."""
    end = time.monotonic() + limit
    last, since = -1, time.monotonic()
    while time.monotonic() < end and proc.poll() is None:
        queued = struct.unpack("i", fcntl.ioctl(proc.stdout.fileno(), termios.FIONREAD,
                                                b"\0\0\0\0"))[0]
        if queued != last:
            last, since = queued, time.monotonic()
        elif queued > 0 and time.monotonic() - since > 0.1:
            return
        time.sleep(0.005)
    raise AssertionError("the listing never filled the pipe")


def check_rewritten_in_place_while_listed(ctx, env):
    # The listing outgrows the pipe, so kelvo is still printing lines from
    # its mapping of a when a later stretch of a is rewritten in place.
    old = b"".join(b"old line %d\n" % i for i in range(300000))
    ctx.write("a", old)
    ctx.write("b", b"".join(b"new line %d\n" % i for i in range(300000)))
    # Times well in the past, so that the rewrite changes them for sure.
    past = time.time() - 3600
    os.utime(ctx.path("a"), (past, past))
    proc = start(ctx, ["kelvo", "a", "b"], env=env)
    try:
        wait_for_full_pipe(proc)
        with open(ctx.path("a"), "r+b") as f:
            f.seek(len(old) // 2)
            f.write(b"OLD" * 1000)
        out, err = proc.communicate(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
    assert out.startswith(b"1,300000c1,300000\n< old line 0\n"), out[:80]
    assert (proc.returncode, err) == (2, b"kelvo: a: file changed while it was compared\n"), (
        proc.returncode, err)
    # Unchanged, the same comparison is a plain listing.
    ctx.write("a", old)
    status, out, err = ctx.run(["kelvo", "a", "b"], env=env)
    assert (status, err) == (1, b"") and out.endswith(b"> new line 299999\n"), (status, err)


MAPPED = {"TESSARY_THREADS": "1", "TESSARY_MAP_MIN_BYTES": "0"}
THREADED = {"TESSARY_THREADS": "4", "TESSARY_THREAD_MIN_BYTES": "0",
            "TESSARY_MAP_MIN_BYTES": "0"}


CASES = [
    Check("output-kept-before-truncated-mapping", check_output_kept_before_truncated_mapping),
    Check("sigbus-sent-keeps-default-effect", check_sigbus_sent_keeps_default_effect),
    Check("rewritten-in-place-while-listed",
          lambda ctx: check_rewritten_in_place_while_listed(ctx, MAPPED)),
    Check("rewritten-in-place-while-listed-on-threads",
          lambda ctx: check_rewritten_in_place_while_listed(ctx, THREADED)),
]
