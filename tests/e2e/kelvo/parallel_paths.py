"""kelvo's parallel paths against its single-threaded path, byte for byte:
directory walks by several workers (standard output, standard error, both
on one descriptor, exit status) on generated trees with every kind of
entry, and the threaded search and side-by-side rendering on generated
pairs.  The parallel runs force threads on the smallest inputs; each
comparison also runs once on a corrupted result to prove that it can
fail."""
import os
import random
import re
import subprocess

from harness import Check, must_fail

ONE = {"TESSARY_THREADS": "1"}
MANY = {"TESSARY_THREADS": "4", "TESSARY_THREAD_MIN_BYTES": "0"}


def _run(ctx, args, env, merged=False, stdout=None):
    """(status, stdout, stderr), or with merged both streams on one pipe."""
    if not merged and stdout is None:
        return ctx.run(args, env=env)
    out = stdout if stdout is not None else subprocess.PIPE
    proc = subprocess.run(args, executable=os.path.join(ctx.bindir, args[0]), cwd=ctx.workdir,
                          env=ctx.env(env), stdin=subprocess.DEVNULL, stdout=out,
                          stderr=subprocess.STDOUT if merged else subprocess.PIPE, timeout=120)
    return proc.returncode, proc.stdout, proc.stderr


# The page headers of pr carry the time of the run.
PAGE_TIME = re.compile(rb"^\d{4}-\d\d-\d\d \d\d:\d\d", re.M)


def _timeless(result):
    status, out, err = result
    return status, PAGE_TIME.sub(b"<time>", out) if out else out, err


def _same(ctx, args, corrupt=False, merged=False, stdout=None, many_env=None):
    one = _timeless(_run(ctx, args, ONE, merged, stdout))
    many = _timeless(_run(ctx, args, dict(MANY, **(many_env or {})), merged, stdout))
    if corrupt:
        text = many[1] or b""
        lines = text.splitlines(True)
        if len(lines) > 2:
            lines[1], lines[-1] = lines[-1], lines[1]
        many = (many[0], b"".join(lines) if lines != text.splitlines(True) else text + b"x",
                many[2])
    if one != many:
        raise AssertionError("%r: single-threaded and parallel runs differ\n"
                             "status %r / %r\nstdout %d / %d bytes\nstderr %r / %r"
                             % (args, one[0], many[0], len(one[1] or b""), len(many[1] or b""),
                                one[2], many[2]))
    return one


def _lines(rng, count):
    return ["%d %s\n" % (rng.randrange(40), "x" * rng.randrange(30)) for _ in range(count)]


def _tree(ctx, seed):
    """Two trees with equal, changed, binary, one-sided, empty, type-mismatched
    and unreadable-link entries, spread over a few levels."""
    rng = random.Random(seed)
    for top in ("a", "b"):
        os.makedirs(ctx.path(top), exist_ok=True)
    dirs = [""]
    for depth in range(3):
        for k in range(rng.randrange(2, 4)):
            parent = rng.choice(dirs)
            name = os.path.join(parent, "d%d%d" % (depth, k))
            if name not in dirs:
                dirs.append(name)
    for d in dirs:
        for top in ("a", "b"):
            os.makedirs(ctx.path(top, d), exist_ok=True)
        for k in range(rng.randrange(5, 40)):
            name = os.path.join(d, "f%02d%s" % (k, rng.choice(["", ".c", " sp", "\tt"])))
            kind = rng.random()
            old = _lines(rng, rng.randrange(0, 40))
            new = list(old)
            for _ in range(rng.randrange(0, 4)):
                if new:
                    new[rng.randrange(len(new))] = "edit %d\n" % rng.randrange(9)
            if kind < 0.05:
                ctx.write(os.path.join("a", name), b"\0bin" + "".join(old).encode())
                ctx.write(os.path.join("b", name), b"\0bin" + "".join(new).encode())
            elif kind < 0.1:
                ctx.write(os.path.join("a", name), "".join(old))
            elif kind < 0.15:
                ctx.write(os.path.join("b", name), "".join(new))
            elif kind < 0.18:
                ctx.write(os.path.join("a", name), "".join(old))
                os.makedirs(ctx.path("b", name))
            elif kind < 0.21:
                os.symlink("/nonexistent/%d" % k, ctx.path("a", name))
                ctx.write(os.path.join("b", name), "".join(new))
            elif kind < 0.24:
                ctx.write(os.path.join("a", name), "".join(old))
                ctx.write(os.path.join("b", name), "".join(old).rstrip("\n"))
            else:
                ctx.write(os.path.join("a", name), "".join(old))
                ctx.write(os.path.join("b", name), "".join(new))


TREE_OPTIONS = [
    ["-r"], ["-q", "-r"], ["-r", "-u"], ["-r", "-N"], ["-r", "-s"], ["-r", "-e"],
    ["-r", "--unidirectional-new-file"], ["-r", "-x", "*.c"], ["-r", "-S", "f10"],
    ["-r", "-y", "-W", "60"], ["-r", "-c", "-p"], ["-r", "-l"], ["-q", "-r", "-s", "-N"], [],
]


def _trees(ctx, corrupt=False):
    for seed in (1, 2, 3):
        if os.path.exists(ctx.path("a")):
            subprocess.run(["rm", "-rf", ctx.path("a"), ctx.path("b")], check=True)
        _tree(ctx, seed)
        for options in TREE_OPTIONS:
            args = ["kelvo"] + options + ["a", "b"]
            status = _same(ctx, args, corrupt)[0]
            assert status in (1, 2), (args, status)
            _same(ctx, args, merged=True)
            if corrupt:
                return


def _worker_ends(ctx, corrupt=False):
    """A worker that ends without answering (here made to end when it is
    given its Nth entry): what it held is compared in the main process,
    and the walk's output is still that of one worker."""
    _tree(ctx, 1)
    for options, worker, entry in ((["-r"], 0, 1), (["-r"], 3, 2), (["-q", "-r", "-N"], 1, 5)):
        setting = {"TESSARY_TEST_WORKER_EXIT": "%d:%d" % (worker, entry)}
        _same(ctx, ["kelvo"] + options + ["a", "b"], corrupt, many_env=setting)
        if corrupt:
            return
        _same(ctx, ["kelvo"] + options + ["a", "b"], merged=True, many_env=setting)


def _full_output(ctx):
    """A write failure in the middle of the walk: the same diagnostic and
    status on both paths."""
    _tree(ctx, 4)
    with open("/dev/full", "wb") as full:
        status, _, err = _same(ctx, ["kelvo", "-r", "a", "b"], stdout=full)
    assert status == 2 and b"No space left on device" in err, (status, err)


def _pairs(ctx, corrupt=False):
    rng = random.Random(77)
    for round_ in range(4):
        count = rng.choice([300, 2000, 6000])
        alphabet = rng.choice([3, 50, 5000])
        old = ["%d\n" % rng.randrange(alphabet) for _ in range(count)]
        new = []
        rate = rng.choice([0.02, 0.2, 0.6])
        for line in old:
            r = rng.random()
            if r < rate / 2:
                continue
            if r < rate:
                new.append("%d\n" % rng.randrange(alphabet))
            new.append(line)
        ctx.write("old", "".join(old))
        ctx.write("new", "".join(new))
        for options in (["-d"], [], ["-H"], ["-d", "-u"], ["-e"], ["-y"],
                        ["-y", "-W", "31", "-t", "--merjo-merge-assist"]):
            _same(ctx, ["kelvo"] + options + ["old", "new"], corrupt)
            if corrupt:
                return


CASES = [
    Check("trees_match_single_threaded", _trees),
    Check("trees_check_can_fail", must_fail(lambda ctx: _trees(ctx, corrupt=True))),
    Check("write_failure_mid_walk", _full_output),
    Check("worker_end_compared_here", _worker_ends),
    Check("worker_end_check_can_fail", must_fail(lambda ctx: _worker_ends(ctx, corrupt=True))),
    Check("pairs_match_single_threaded", _pairs),
    Check("pairs_check_can_fail", must_fail(lambda ctx: _pairs(ctx, corrupt=True))),
]
