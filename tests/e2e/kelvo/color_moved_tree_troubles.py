"""kelvo's moved lines across a tree at the edges of the walk: with
kelvo -r --color=always --color-moved the whole walk is held back and
written afterwards, yet every status, every message and every failure to
write standard output must reach the user as the walk without
--color-moved gives them.  Trees with a function moved between files next
to one-sided entries, binary pairs, broken links and (for an unprivileged
user) unreadable files and folders, under -N too, one at a time, on the
walk's workers and with a worker ending without an answer: the same
status and standard error, and the listing with its escapes stripped the
same.  Output to a full device and to a pipe
without a reader (broken-pipe signal taken or ignored): the same status
and diagnostic.  Each reference check runs once on a corrupted result that
must fail."""
import os
import re
import shutil
import subprocess

from harness import Check, File, Symlink, make_files, must_fail

ESCAPE = re.compile(rb"\x1b\[[0-9;]*m")

TOTAL = ["static int compute_total(int count)", "{", "  int total = 0;",
         "  for (int i = 0; i < count; i++)", "    total += weight(i);", "  return total;", "}"]


def text(lines):
    return "".join(line + "\n" for line in lines)


# The walk meets a binary pair, then broken links (trouble), then the
# function moved from one.c to sub/two.c, entries on one side, and a pair
# only changed.
TREE = {"a/bin": b"\0abc", "b/bin": b"\0abd",
        "a/broken": Symlink("nowhere"), "b/broken": Symlink("nowhere"),
        "a/one.c": text(["int a;"] + TOTAL + ["int b;"]), "b/one.c": text(["int a;", "int b;"]),
        "a/only": "x\n", "b/sub/only": "y\n",
        "a/sub/two.c": text(["int c;", "int d;"]),
        "b/sub/two.c": text(["int c;"] + TOTAL + ["int d;"]),
        "a/three.c": "int x = 1;\n", "b/three.c": "int x = 2;\n"}
# Without the trouble: the first failing write is after a differing pair.
CALM = {k: v for k, v in TREE.items() if "broken" not in k}
# Unreadable for the unprivileged user: a file of a pair with a move, and
# a folder.
LOCKED = dict(CALM)
LOCKED["a/one.c"] = File(text(["int a;"] + TOTAL + ["int b;"]), mode=0)
LOCKED["a/sub/deeper/f"] = "1\n"
LOCKED["b/sub/deeper/f"] = "2\n"

R = ["kelvo", "-r", "--color=always"]
ONE = {"TESSARY_THREADS": "1", "TESSARY_THREAD_MIN_BYTES": None, "TESSARY_MAP_MIN_BYTES": None}
MANY = {"TESSARY_THREADS": "4", "TESSARY_THREAD_MIN_BYTES": "0", "TESSARY_MAP_MIN_BYTES": "0",
        "TESSARY_WALK_LARGE_BYTES": "100"}
MANY_NO_TAPE = dict(MANY, TESSARY_WALK_TAPE_BYTES="0")
# A worker that ends without answering its first entry.
WORKER_LOST = dict(MANY, TESSARY_TEST_WORKER_EXIT="1:1")
ENVS = (ONE, MANY, MANY_NO_TAPE, WORKER_LOST)


def fresh(ctx):
    for top in ("a", "b"):
        subprocess.run(["chmod", "-R", "u+rwx", ctx.path(top)], stderr=subprocess.DEVNULL)
        shutil.rmtree(ctx.path(top), ignore_errors=True)


def lock_folder(ctx):
    os.chmod(ctx.path("a", "sub", "deeper"), 0)


def as_ordinary_walk(corrupt):
    def check(ctx):
        compared = 0
        for tree, unprivileged in ((TREE, False), (LOCKED, True)):
            fresh(ctx)
            make_files(ctx.workdir, tree)
            if unprivileged:
                lock_folder(ctx)
            for args in ([], ["-N"], ["-u"]):
                for env in ENVS:
                    plain = ctx.run(R + args + ["a", "b"], env=env, unprivileged=unprivileged)
                    got = ctx.run(R + ["--color-moved"] + args + ["a", "b"], env=env,
                                  unprivileged=unprivileged)
                    assert unprivileged or b"\x1b[1;35m" in got[1], (args, got)
                    if corrupt:
                        got = (got[0], got[1], got[2].replace(b"kelvo: ", b"", 1))
                    assert plain[0] == 2, plain
                    assert (got[0], got[2]) == (plain[0], plain[2]), (args, env, plain, got)
                    assert ESCAPE.sub(b"", got[1]) == ESCAPE.sub(b"", plain[1]), (args, env)
                    compared += 1
        assert compared == 24, compared
    return check


def to_closed_pipe(ctx, args, env, ignore_signal):
    read_end, write_end = os.pipe()
    os.close(read_end)
    try:
        proc = subprocess.run(args, cwd=ctx.workdir, env=ctx.env(env), stdin=subprocess.DEVNULL,
                              stdout=write_end, stderr=subprocess.PIPE, timeout=60,
                              executable=os.path.join(ctx.bindir, "kelvo"),
                              restore_signals=not ignore_signal)
    finally:
        os.close(write_end)
    return proc.returncode, proc.stderr


def failing_output(corrupt):
    def check(ctx):
        for tree in (TREE, CALM):
            fresh(ctx)
            make_files(ctx.workdir, tree)
            for env in ENVS:
                runs = []
                for words in (R, R + ["--color-moved"]):
                    line = " ".join(words + ["a", "b"])
                    full = ctx.run(["sh", "-c", line + " >/dev/full"], env=env)
                    runs.append([(full[0], full[2])] + [
                        to_closed_pipe(ctx, words + ["a", "b"], env, ignore)
                        for ignore in (False, True)])
                plain, gathered = runs
                if corrupt:
                    gathered[0] = (1, gathered[0][1])
                assert plain[0][0] == 2 and b"No space left on device" in plain[0][1], plain
                assert plain[1][0] == -13 and plain[2][0] == 2, plain
                assert b"standard output: Broken pipe" in plain[2][1], plain
                assert gathered == plain, (env, plain, gathered)
    return check


CASES = [
    Check("statuses-and-messages-as-the-ordinary-walk", as_ordinary_walk(False)),
    Check("ordinary-walk-check-can-fail", must_fail(as_ordinary_walk(True))),
    Check("failed-writes-as-the-ordinary-walk", failing_output(False)),
    Check("failed-writes-check-can-fail", must_fail(failing_output(True))),
]
