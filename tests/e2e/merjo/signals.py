"""merjo -o and signals: a hang-up, interrupt or termination at the
prompt stops the comparer child, removes the temporary file and ends
merjo by that very signal; an interrupt typed while the editor runs is
the editor's, and the comparer child never sees the user's interrupts."""
import os
import signal

from harness import Check, File, Skipped

from merjo_tools import (FAKE_KELVO_LINGERING, editor, finish, process_ended, read_until,
                         start_merjo, wait_file)

A = b"a\nb\nc\n"
B = b"a\nB\nC\n"
LISTING = b"i1,1\na a\nc1,1\nb|B\nc1,1\n c|C\n"

EDITOR = editor('echo edited > "$1"\n')


def setup(ctx, kelvo=FAKE_KELVO_LINGERING, ed=EDITOR):
    ctx.write("a", A)
    ctx.write("b", B)
    ctx.write("kelvo", File(kelvo, 0o755))
    ctx.write("kelvo.listing", LISTING)
    ctx.write("ed.sh", ed)
    os.mkdir(ctx.path("tmp"))
    return {"EDITOR": "./ed.sh", "TMPDIR": ctx.path("tmp")}


ARGS = ["merjo", "--kelvo-program=./kelvo", "-o", "out", "a", "b"]


def signal_at_prompt(signo, pty=False, typed=None):
    """Edits the first hunk (so a temporary file exists), then at the next
    prompt delivers signo (or types the terminal's interrupt key)."""
    def fn(ctx):
        env = setup(ctx)
        proc, w, r = start_merjo(ctx, ARGS, env=env, pty=pty)
        try:
            nl = b"\r\n" if pty else b"\n"
            read_until(r, b"b|B" + nl + b"%")
            os.write(w, b"e\n")
            read_until(r, b" c|C" + nl + b"%")
            assert len(os.listdir(ctx.path("tmp"))) == 1, os.listdir(ctx.path("tmp"))
            kelvo = int(ctx.read("kelvo.pid"))
            if typed:
                os.write(w, typed)
            else:
                proc.send_signal(signo)
            status = finish(proc)
        finally:
            if proc.poll() is None:
                proc.kill()
            if pty:
                os.close(w)
        assert status == -signo, "status %s" % status
        assert os.listdir(ctx.path("tmp")) == [], os.listdir(ctx.path("tmp"))
        assert process_ended(kelvo), "comparer child still running"
    return fn


def interrupt_in_editor(ctx):
    """Under a terminal, ^C while the editor runs: the editor handles it,
    merjo drops it and the comparer (still running) ignores it; the merge
    then completes with the comparer's status."""
    kelvo = (b"#!/bin/sh\ncat kelvo.listing\n"
             b"while [ ! -e go ]; do sleep 0.02; done\nexit 1\n")
    ed = editor("trap '' INT\n: > editing\n"
                "while [ ! -e go ]; do sleep 0.02; done\necho edited > \"$1\"\n")
    env = setup(ctx, kelvo=kelvo, ed=ed)
    proc, w, r = start_merjo(ctx, ARGS, env=env, pty=True)
    try:
        read_until(r, b"b|B\r\n%")
        os.write(w, b"e\n")
        wait_file(ctx.path("editing"))
        os.write(w, b"\x03")
        # Let the interrupt land before the editor and the comparer go on.
        read_until(r, b"^C")
        ctx.write("go", b"")
        read_until(r, b" c|C\r\n%")
        os.write(w, b"r\n")
        status = finish(proc)
    finally:
        if proc.poll() is None:
            proc.kill()
        os.close(w)
    assert status == 1, "status %s" % status
    assert ctx.read("out") == b"a\nedited\nC\n", ctx.read("out")
    assert os.listdir(ctx.path("tmp")) == []


def interrupt_ignored_from_start(ctx):
    """A merjo started with interrupts ignored keeps ignoring them."""
    env = setup(ctx, kelvo=b"#!/bin/sh\ncat kelvo.listing\nexit 1\n")
    proc, w, r = start_merjo(ctx, ARGS, env=env,
                             preexec=lambda: signal.signal(signal.SIGINT, signal.SIG_IGN))
    try:
        read_until(r, b"b|B\n%")
        proc.send_signal(signal.SIGINT)
        os.write(w, b"l\nr\n")
        read_until(r, b" c|C\n%")
        status = finish(proc)
    finally:
        if proc.poll() is None:
            proc.kill()
    assert status == 1, "status %s" % status
    assert ctx.read("out") == b"a\nb\nC\n", ctx.read("out")


def quit_ends_busy_comparer(ctx):
    """After q merjo closes the pipe: a comparer still writing ends by
    SIGPIPE even when merjo itself was started with SIGPIPE ignored."""
    env = setup(ctx, kelvo=b"#!/bin/sh\nprintf 'c1,1\\nb|B\\n'\n"
                           b"while :; do printf 'i0,0\\n'; done\n")
    proc, w, r = start_merjo(ctx, ARGS, env=env,
                             preexec=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
    try:
        read_until(r, b"b|B\n%")
        os.write(w, b"q\n")
        status = finish(proc)
    finally:
        if proc.poll() is None:
            proc.kill()
    assert status == 2, "status %s" % status


def signal_while_comparer_busy(ctx):
    """A termination while merjo waits for the first listing line (the
    comparer still computing) is acted on at once."""
    env = setup(ctx, kelvo=b"#!/bin/sh\necho $$ > kelvo.pid\nexec sleep 30\n")
    proc, _, _ = start_merjo(ctx, ARGS, env=env)
    try:
        wait_file(ctx.path("kelvo.pid"))
        kelvo = int(ctx.read("kelvo.pid"))
        proc.send_signal(signal.SIGTERM)
        status = finish(proc, timeout=10)
    finally:
        if proc.poll() is None:
            proc.kill()
    assert status == -signal.SIGTERM, "status %s" % status
    assert process_ended(kelvo), "comparer child still running"


def fault_runs_cleanup(ctx):
    """The fault guard's action is merjo's clean-up: a fault (here a
    SIGSEGV sent at the prompt) stops the comparer and removes the
    temporary file before the report."""
    if os.environ.get("TESSARY_SANITIZED") == "ON":
        raise Skipped("under the sanitizers")  # they own the fault handling
    env = setup(ctx)
    proc, w, r = start_merjo(ctx, ARGS, env=env)
    try:
        read_until(r, b"b|B\n%")
        os.write(w, b"e\n")
        read_until(r, b" c|C\n%")
        kelvo = int(ctx.read("kelvo.pid"))
        proc.send_signal(signal.SIGSEGV)
        status = finish(proc)
        rest = os.read(r, 4096)
    finally:
        if proc.poll() is None:
            proc.kill()
    assert status == -signal.SIGSEGV, "status %s" % status
    assert rest == b"merjo: program error\n", rest
    assert os.listdir(ctx.path("tmp")) == [], os.listdir(ctx.path("tmp"))
    assert process_ended(kelvo), "comparer child still running"


CASES = [
    Check("fault-runs-cleanup", fault_runs_cleanup),
    Check("signal-while-comparer-busy", signal_while_comparer_busy),
    Check("quit-ends-busy-comparer", quit_ends_busy_comparer),
    Check("sigint-at-prompt", signal_at_prompt(signal.SIGINT)),
    Check("sigterm-at-prompt", signal_at_prompt(signal.SIGTERM)),
    Check("sighup-at-prompt", signal_at_prompt(signal.SIGHUP)),
    Check("terminal-interrupt-at-prompt", signal_at_prompt(signal.SIGINT, pty=True, typed=b"\x03")),
    Check("terminal-interrupt-in-editor", interrupt_in_editor),
    Check("interrupt-ignored-from-start", interrupt_ignored_from_start),
]
