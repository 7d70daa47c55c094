"""octra on large regular files, where long equal stretches are compared
in place: every report kind must read exactly as for small files."""

import os
import subprocess
import time

from harness import Check

MB = 1 << 20
BASE = bytes(range(256)) * (40 * MB // 256)  # 40 MiB, no two equal neighbours


def changed(data, at, byte):
    return data[:at] + bytes([byte]) + data[at + 1:]


def run(ctx, args, discard=False):
    if discard:
        proc = subprocess.run([os.path.join(ctx.bindir, "octra")] + args, cwd=ctx.workdir,
                              env=ctx.env(), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        return proc.returncode, b"", proc.stderr
    return ctx.run(["octra"] + args)


def check_equal(ctx):
    ctx.write("a", BASE)
    ctx.write("b", BASE)
    assert run(ctx, ["a", "b"], discard=True) == (0, b"", b"")
    assert run(ctx, ["-s", "a", "b"]) == (0, b"", b"")
    assert run(ctx, ["-l", "a", "b"]) == (0, b"", b"")


def check_late_differences(ctx):
    at = 33 * MB + 5
    ctx.write("a", BASE)
    ctx.write("b", changed(changed(BASE, at, BASE[at] ^ 1), len(BASE) - 1, 0))
    first, last = at + 1, len(BASE)
    assert run(ctx, ["a", "b"], discard=True) == (1, b"", b"")
    assert run(ctx, ["-s", "a", "b"]) == (1, b"", b"")
    want = b"%8d %3o %3o\n%8d %3o %3o\n" % (first, BASE[at], BASE[at] ^ 1, last, BASE[-1], 0)
    got = run(ctx, ["-l", "a", "b"])
    assert got == (1, want, b""), got
    # The first-difference report still counts every line before it.
    got = run(ctx, ["a", "b"])
    assert got == (1, b"a b differ: char %d, line %d\n" % (first, BASE[:at].count(b"\n") + 1),
                   b""), got


def check_skips_and_limits(ctx):
    ctx.write("a", b"abc" + BASE)
    ctx.write("b", b"vwxyz" + changed(BASE, 35 * MB, BASE[35 * MB] ^ 1))
    assert run(ctx, ["-s", "-i", "3:5", "-n", str(35 * MB), "a", "b"]) == (0, b"", b"")
    got = run(ctx, ["-l", "-i", "3:5", "a", "b"])
    want = b"%8d %3o %3o\n" % (35 * MB + 1, BASE[35 * MB], BASE[35 * MB] ^ 1)
    assert got == (1, want, b""), got


def check_prefix(ctx):
    ctx.write("a", BASE)
    ctx.write("b", BASE + b"more")
    assert run(ctx, ["a", "b"], discard=True) == (1, b"", b"octra: EOF on a\n")
    assert run(ctx, ["-l", "a", "b"]) == (1, b"", b"octra: EOF on a\n")


def check_file_shrinks(ctx):
    """A file cut short while it is being compared ends the comparison
    normally (the cut file is shorter), never with a crash."""
    big = BASE * 3
    for delay in (0.0, 0.01, 0.03):
        ctx.write("a", big)
        ctx.write("b", big)
        proc = subprocess.Popen([os.path.join(ctx.bindir, "octra"), "-l", "a", "b"],
                                cwd=ctx.workdir, env=ctx.env(), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        if delay:
            time.sleep(delay)
        os.truncate(ctx.path("b"), 1000)
        out, err = proc.communicate()
        assert proc.returncode in (0, 1), (delay, proc.returncode, err)
        assert out == b"" and err in (b"", b"octra: EOF on b\n"), (delay, out, err)


CASES = [
    Check("equal", check_equal),
    Check("late-differences", check_late_differences),
    Check("skips-and-limits", check_skips_and_limits),
    Check("prefix", check_prefix),
    Check("file-shrinks", check_file_shrinks),
]
