"""The directory walk on worker processes against the one-at-a-time walk,
byte for byte (standard output, standard error, exit status), on the tree
shapes that stress the hand-off between them: large entries, which a
worker hands back to the walking process (the size at which it does is
lowered so that the trees stay small), at every place in walk order and
inside directories a worker walks itself; and chains of directories
thousands of levels deep, alone and with wide levels.  The shapes are
drawn from seeds; each comparison also runs once on a corrupted result
to prove that it can fail.  Every row sets its own thread settings, so it
means the same in every pass of the suite."""
import os
import random

from harness import Check, must_fail

LARGE = "3000"
ONE = {"TESSARY_THREADS": "1", "TESSARY_THREAD_MIN_BYTES": None,
       "TESSARY_MAP_MIN_BYTES": None, "TESSARY_WALK_LARGE_BYTES": LARGE}
MANY = {"TESSARY_THREADS": "4", "TESSARY_THREAD_MIN_BYTES": "0",
        "TESSARY_MAP_MIN_BYTES": "0", "TESSARY_WALK_LARGE_BYTES": LARGE}

OPTIONS = [["-r"], ["-r", "-q"], ["-r", "-s"], ["-r", "-u"], ["-r", "-N"],
           ["-r", "-x", "m*"], ["-r", "-s", "-N", "-q"]]


def _same(ctx, args, corrupt=False):
    one = ctx.run(args, env=ONE)
    many = ctx.run(args, env=MANY)
    if corrupt:
        many = (many[0], (many[1] or b"") + b"x", many[2])
    if one != many:
        raise AssertionError("%r: one-at-a-time and parallel walks differ\n"
                             "status %r / %r\nstdout %d / %d bytes\nstderr %r / %r"
                             % (args, one[0], many[0], len(one[1] or b""), len(many[1] or b""),
                                one[2][:400], many[2][:400]))
    return one


def _remove_tree(path):
    """Removes a tree of any depth with one descriptor open at a time
    (a recursive removal runs out of stack or of path length first)."""
    fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY)
    names = []
    while True:
        sub = None
        with os.scandir(fd) as entries:
            for entry in entries:
                if entry.is_dir(follow_symlinks=False):
                    sub = entry.name
                else:
                    os.unlink(entry.name, dir_fd=fd)
        if sub is not None:
            inner = os.open(sub, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = inner
            names.append(sub)
            continue
        if not names:
            break
        outer = os.open("..", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = outer
        os.rmdir(names.pop(), dir_fd=fd)
    os.close(fd)
    os.rmdir(path)


def _clear(ctx):
    for top in ("a", "b"):
        if os.path.exists(ctx.path(top)):
            _remove_tree(ctx.path(top))


def _content(rng, large):
    size = rng.randrange(2000, 6000) if large else rng.randrange(0, 200)
    lines = "".join("%d %s\n" % (rng.randrange(50), "y" * rng.randrange(20))
                    for _ in range(size // 12 + 1))
    data = lines.encode()
    if rng.random() < 0.25:
        data = b"\0" + data
    return data


def _large_tree(ctx, seed):
    """Directories at depths up to four with small files and a few large
    ones, equal or differing, text or binary, some on one side only; the
    names put large entries first, in the middle and last."""
    rng = random.Random(seed)
    dirs = [""]
    for depth in range(4):
        for k in range(rng.randrange(1, 4)):
            parent = rng.choice(dirs)
            name = os.path.join(parent, rng.choice(["aa", "m%d" % k, "zz", "d%d%d" % (depth, k)]))
            if name not in dirs:
                dirs.append(name)
    for top in ("a", "b"):
        for d in dirs:
            os.makedirs(ctx.path(top, d), exist_ok=True)
    for d in dirs:
        names = ["f%02d" % k for k in range(rng.randrange(3, 25))]
        for place in rng.sample(["aa.big", "mm.big", "zz.big"], rng.randrange(1, 4)):
            names.append(place)
        for name in names:
            large = name.endswith(".big") or rng.random() < 0.03
            old = _content(rng, large)
            kind = rng.random()
            if kind < 0.4:
                new = old
            elif kind < 0.8:
                new = old[: len(old) // 2] + b"changed\n" + old[len(old) // 2:]
            else:
                new = None
            if kind < 0.9 or new is not None:
                ctx.write(os.path.join("a", d, name), old)
            if new is not None:
                ctx.write(os.path.join("b", d, name), new)
            elif kind >= 0.9:
                ctx.write(os.path.join("b", d, name), old)


def _large_entries(ctx, corrupt=False):
    for seed in range(6):
        _clear(ctx)
        _large_tree(ctx, seed)
        for options in OPTIONS:
            _same(ctx, ["kelvo"] + options + ["a", "b"], corrupt)
            if corrupt:
                return


def _chain(ctx, top, depth, width, content, rng):
    """A chain of depth directories named d, with width small files at
    every level when width is not zero, made through descriptors (a path
    that long is beyond what path-based calls take)."""
    os.mkdir(ctx.path(top))
    fd = os.open(ctx.path(top), os.O_RDONLY)
    try:
        for level in range(depth):
            for k in range(width):
                f = os.open("w%d" % k, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
                os.write(f, b"%d\n" % (rng.randrange(3) if k % 7 == 0 else level))
                os.close(f)
            os.mkdir("d", dir_fd=fd)
            inner = os.open("d", os.O_RDONLY, dir_fd=fd)
            os.close(fd)
            fd = inner
        f = os.open("f", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
        os.write(f, content)
        os.close(f)
    finally:
        os.close(fd)


def _deep(ctx, corrupt=False):
    every = (["-r"], ["-r", "-q"], ["-r", "-s"], ["-r", "-N"], ["-r", "-x", "w1*"])
    # Each run of the deepest chain costs a second or so of path lookups.
    for depth, width, runs in ((1000, 0, every), (3000, 0, every[:1]), (250, 8, every)):
        _clear(ctx)
        _chain(ctx, "a", depth, width, b"x\n", random.Random(depth))
        _chain(ctx, "b", depth, width, b"y\n", random.Random(depth + 1))
        for options in runs:
            try:
                _same(ctx, ["kelvo"] + options + ["a", "b"], corrupt)
            except AssertionError:
                # The work folder's own removal cannot take the deep chains.
                _clear(ctx)
                raise
    _clear(ctx)


def _large_answers(ctx, corrupt=False):
    """Side-by-side listings of a few hundred kilobytes each, past the
    size at which a worker sends an answer on its own, from several
    workers at once: the walker holds a bounded amount of them."""
    rng = random.Random(5)
    for k in range(6):
        old = ["%d %s\n" % (i, "z" * rng.randrange(9)) for i in range(120)]
        new = [line if rng.random() < 0.7 else "new %d\n" % i for i, line in enumerate(old)]
        ctx.write("a/p%d" % k, "".join(old))
        ctx.write("b/p%d" % k, "".join(new))
    for options in (["-r", "-y", "-t", "-W", "3000"], ["-r", "-y", "-W", "2999", "-s"]):
        _same(ctx, ["kelvo"] + options + ["a", "b"], corrupt)


CASES = [
    Check("large_entries_match_one_at_a_time", _large_entries),
    Check("large_entries_check_can_fail", must_fail(lambda ctx: _large_entries(ctx, corrupt=True))),
    Check("large_answers_match_one_at_a_time", _large_answers),
    Check("deep_trees_match_one_at_a_time", _deep),
    Check("deep_trees_check_can_fail", must_fail(lambda ctx: _deep(ctx, corrupt=True))),
]
