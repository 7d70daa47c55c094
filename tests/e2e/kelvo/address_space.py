"""kelvo under an address-space limit (RLIMIT_AS, as ulimit -v sets it):
on bench-shaped generated pairs, with threads and mapping forced on the
smallest inputs, every run under a rising sequence of limits gives the
unlimited run's output and status, or, only below the least limit of the
one-thread read path (plus the stacks and buffers of the threads that
started before the limit was reached), "memory exhausted" once and status
2: never a crash, a second report or a partial listing.  A directory walk
on worker processes, under every limit of a sweep, ends within a timeout
with the unlimited run's output and status, or with status 2 and
"memory exhausted" once after a start of the listing, or with the errno
messages of the entries that could not be read: never a hang.  The
AddressSanitizer tree is skipped (its shadow memory cannot fit a limit)."""
import os
import random
import resource
import subprocess
import sys

from harness import Check, must_fail

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "bench"))
import gen  # noqa: E402  the benchmarks' generator of source-like text

FORCED = {"TESSARY_THREADS": "4", "TESSARY_THREAD_MIN_BYTES": "0", "TESSARY_MAP_MIN_BYTES": "0"}
ONE_READ = {"TESSARY_THREADS": "1", "TESSARY_THREAD_MIN_BYTES": None,
            "TESSARY_MAP_MIN_BYTES": str(1 << 40)}
# One thread with the large-input code forced: the staged classing that a
# large pair takes on one thread under a limit, the 32-bit kept indexes
# and the search's narrowest reach bands.  Under a limit the forced code
# also takes the classing's lean tables (tags only until widened, the
# shards a group at a time) and parks the line tables by releasing them.
ONE_FORCED = {"TESSARY_THREADS": "1", "TESSARY_THREAD_MIN_BYTES": "0", "TESSARY_MAP_MIN_BYTES": "0"}
MIB = 1 << 20
# What four threads may hold above the one-thread path when the limit is
# reached: their stacks (kept by the C library for reuse) and buffers.
THREADS_MARGIN = 3 * MIB
EXHAUSTED = b"kelvo: memory exhausted\n"


def _limited(ctx, args, env, limit, timeout=60):
    def preexec():
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    proc = subprocess.run(args, executable=os.path.join(ctx.bindir, args[0]), cwd=ctx.workdir,
                          env=ctx.env(env), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, preexec_fn=preexec, timeout=timeout)
    return proc.returncode, proc.stdout, proc.stderr


def _least(ctx, args, env, want):
    """The least limit, to a quarter MiB, at which the run gives want."""
    lo, hi = 0, 64 * MIB
    assert _limited(ctx, args, env, hi) == want, "%r fails under %d MiB" % (args, hi // MIB)
    while hi - lo > MIB // 4:
        mid = (lo + hi) // 2
        if _limited(ctx, args, env, mid) == want:
            hi = mid
        else:
            lo = mid
    return hi


def _pairs(ctx):
    """A sparse and a dense pair of source-like text, as the benchmarks
    make them at a small size."""
    for name, seed, size, rate in (("sparse", 1, 400_000, 0.001), ("dense", 3, 200_000, 0.05)):
        rng = random.Random(seed)
        old = gen.lines_of_size(rng, size)
        gen.write(ctx.path(name + ".a"), old)
        gen.write(ctx.path(name + ".b"), gen.edited(rng, old, rate))
    return ("sparse", "dense")


def _skip_sanitized():
    if os.environ.get("TESSARY_SANITIZED") == "ON":
        print("skipped: the sanitizers' shadow memory does not fit an address-space limit")
        raise SystemExit(77)


def _start(ctx):
    """The least limit at which the program starts: below it the loader
    reports instead."""
    return _least(ctx, ["kelvo", "--version"], ONE_READ,
                  _limited(ctx, ["kelvo", "--version"], ONE_READ, None))


def _check(ctx, corrupt=False):
    _skip_sanitized()
    start = _start(ctx)
    sparse, dense = _pairs(ctx)
    # The if-then-else listing writes every line, from the prefix slots of
    # the line tables to their last suffix line.
    for name, options in ((sparse, []), (sparse, ["-y", "-W", "100"]), (dense, ["-u"]),
                          (dense, ["-y", "-W", "100"]), (dense, ["-DX"])):
        args = ["kelvo"] + options + [name + ".a", name + ".b"]
        want = _limited(ctx, args, FORCED, None)
        assert want[0] == 1 and want[2] == b"", want[0::2]
        floor = _least(ctx, args, ONE_READ, want)
        if corrupt:
            want = (want[0], want[1] + b"x", want[2])
        # From a little below the one-thread read path's least limit to
        # well above it, half a MiB at a time, with threads and mapping
        # forced, with the large-input code forced on one thread, and on
        # that path itself.  A run that ends for want of memory may have
        # written the start of the listing.
        for env, margin in ((FORCED, THREADS_MARGIN), (ONE_FORCED, THREADS_MARGIN),
                            (ONE_READ, 0)):
            for limit in range(max(floor - 2 * MIB, start), floor + 5 * MIB, MIB // 2):
                got = _limited(ctx, args, env, limit)
                if got == want:
                    continue
                if (limit < floor + margin and got[0::2] == (2, EXHAUSTED)
                        and want[1].startswith(got[1])):
                    continue
                raise AssertionError("%r %r under %.2f MiB (one-thread read path from"
                                     " %.2f MiB): status %r, %d bytes out of %d, stderr %r"
                                     % (env, args, limit / MIB, floor / MIB, got[0],
                                        len(got[1]), len(want[1]), got[2]))

def _tree(ctx):
    """Three directory pairs of ten files each, every old file replaced
    by three of its lines: listings from a few hundred bytes to a hundred
    KiB per pair, which the workers capture in memory."""
    rng = random.Random(5)
    for d in range(3):
        for f in range(10):
            old = gen.lines_of_size(rng, rng.choice([1000, 30000, 120000]))
            for side, lines in (("a", old), ("b", old[:3])):
                os.makedirs(ctx.path("%s/d%d" % (side, d)), exist_ok=True)
                gen.write(ctx.path("%s/d%d/f%d.c" % (side, d, f)), lines)


def _walk(ctx, corrupt=False):
    _skip_sanitized()
    start = _start(ctx)
    _tree(ctx)
    args = ["kelvo", "-r", "a", "b"]
    want = _limited(ctx, args, FORCED, None)
    assert want[0] == 1 and want[2] == b"", want[0::2]
    if corrupt:
        want = (want[0], want[1] + b"x", want[2])
    assert _limited(ctx, args, FORCED, 64 * MIB) == want, "the walk fails under 64 MiB"
    # An eighth of a MiB at a time, from where the program starts to where
    # the walk no longer runs short; a run that waits for ever fails at
    # its timeout.
    for limit in range(start, start + 4 * MIB, MIB // 8):
        got = _limited(ctx, args, FORCED, limit, timeout=10)
        if got == want:
            continue
        status, out, err = got
        lines = err.splitlines(True)
        if status == 2 and lines and (
                (lines == [EXHAUSTED] and want[1].startswith(out))
                or all(line.endswith(b": Cannot allocate memory\n") for line in lines)
                or (lines[-1] == EXHAUSTED
                    and all(line.endswith(b": Cannot allocate memory\n") for line in lines[:-1]))):
            continue
        raise AssertionError("%r under %.3f MiB: status %r, %d bytes out of %d, stderr %r"
                             % (args, limit / MIB, status, len(out), len(want[1]), err[:300]))


CASES = [
    Check("same_output_or_exhausted_once", _check),
    Check("check_can_fail", must_fail(lambda ctx: _check(ctx, corrupt=True))),
    Check("walk_workers_answer_or_end", _walk),
    Check("walk_check_can_fail", must_fail(lambda ctx: _walk(ctx, corrupt=True))),
]
