"""The fault guard of kelvo, kelvo3 and octra: a SIGSEGV that is not a
stack overflow (here one sent by another process) is reported as
"program error" and then ends the program by that signal.

Each program is caught blocked on a FIFO the test holds open, so the
signal arrives after start-up, while it waits for input.
"""

import os
import signal
import subprocess
import time

from harness import Check, File, Skipped


def wait_for_reader(path, proc):
    """Opens the FIFO for writing once the program has it open for reading."""
    for _ in range(1000):
        try:
            return os.open(path, os.O_WRONLY | os.O_NONBLOCK)
        except OSError:
            assert proc.poll() is None, "ended early with %s" % proc.returncode
            time.sleep(0.01)
    raise AssertionError("the FIFO was never opened")


def program_error(args):
    def check(ctx):
        if os.environ.get("TESSARY_SANITIZED") == "ON":
            raise Skipped("under the sanitizers")  # they own the fault handling
        ctx.write("plain", b"x\n")
        ctx.write("stand-in", File("#!/bin/sh\ncat fifo >/dev/null\n", 0o755))
        os.mkfifo(ctx.path("fifo"))
        proc = subprocess.Popen(args, executable=os.path.join(ctx.bindir, args[0]),
                                cwd=ctx.workdir, env=ctx.env(), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        w = wait_for_reader(ctx.path("fifo"), proc)
        try:
            time.sleep(0.05)  # into the blocking read
            proc.send_signal(signal.SIGSEGV)
            proc.wait(timeout=30)
        finally:
            os.close(w)  # lets a stand-in comparer end and close its output
            if proc.poll() is None:
                proc.kill()
        out, err = proc.communicate(timeout=30)
        want = (-signal.SIGSEGV, b"", args[0].encode() + b": program error\n")
        assert (proc.returncode, out, err) == want, (proc.returncode, out, err)
    return check


CASES = [
    Check("kelvo-program-error", program_error(["kelvo", "fifo", "plain"])),
    Check("octra-program-error", program_error(["octra", "fifo", "plain"])),
    Check("kelvo3-program-error",
          program_error(["kelvo3", "--kelvo-program=./stand-in", "plain", "plain", "plain"])),
]
