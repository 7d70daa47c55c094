"""kelvo's fast input paths give the plain path's bytes: files mapped instead
of read, and lines split, hashed and classed on several threads.  Each
check runs the same comparison four ways on generated pairs and trees (one
thread reading the files; one thread over mapped files; several threads
over mapped files, with the size thresholds lowered so that small inputs
take those paths too, to 0 and to one byte, which classes them as a large
and as a mid-sized pair) and wants the same standard output, standard error
and exit status.  A file truncated while kelvo still reads its mapping ends
the run with the file's read error and status 2."""

import os
import random
import subprocess
import time

from harness import Check, must_fail

PLAIN = {"TESSARY_THREADS": "1", "TESSARY_MAP_MIN_BYTES": str(1 << 62)}
MAPPED = {"TESSARY_THREADS": "1", "TESSARY_MAP_MIN_BYTES": "0"}
THREADED = {"TESSARY_THREADS": "6", "TESSARY_THREAD_MIN_BYTES": "0",
            "TESSARY_MAP_MIN_BYTES": "0"}
# A least size of one byte rather than 0 gives the threaded classing of a
# pair below its memory-lean size: one window for all chunks, the tags
# carried in the shard lists, the classes numbered on one thread.
THREADED_SMALL_PAIR = {"TESSARY_THREADS": "6", "TESSARY_THREAD_MIN_BYTES": "1",
                       "TESSARY_MAP_MIN_BYTES": "0"}
PATHS = (("plain", PLAIN), ("mapped", MAPPED), ("threaded", THREADED),
         ("threaded small-pair", THREADED_SMALL_PAIR))

WORDS = ["alpha", "beta", "gamma", "delta", "  x = 1;", "}", "", "\tif (a) {",
         "return b;", "ALPHA", "Beta  ", "gamma\t"]


def text_lines(rng, count, vocabulary):
    out = []
    for _ in range(count):
        r = rng.random()
        if r < 0.5:
            out.append(rng.choice(WORDS))
        else:
            out.append("%s %d" % (rng.choice(WORDS).strip(), rng.randrange(vocabulary)))
    return out


def edited(rng, lines, rate):
    out = []
    for line in lines:
        r = rng.random()
        if r < rate / 3:
            continue
        if r < 2 * rate / 3:
            out.append("new %d" % rng.randrange(1000))
        elif r < rate:
            out.append(line.upper())
            continue
        out.append(line)
    return out


def joined(lines, complete, cr=False):
    end = "\r\n" if cr else "\n"
    text = end.join(lines)
    if complete and lines:
        text += end
    return text.encode()


def pair(rng, count):
    a = text_lines(rng, count, rng.choice((5, 300, 100000)))
    b = edited(rng, a, rng.choice((0.002, 0.05, 0.4)))
    cr = rng.random() < 0.2
    return (joined(a, rng.random() < 0.7, cr), joined(b, rng.random() < 0.7, cr))


OPTION_SETS = [[], ["-u"], ["-c"], ["-e"], ["-n"], ["-y", "-W", "100"], ["-i"], ["-w"],
               ["-b"], ["-E", "-Z"], ["--strip-trailing-cr"], ["-d", "-U", "5"], ["-q"],
               ["-s"], ["-B"], ["-D", "X"], ["-f"], ["--horizon-lines=3", "-u"],
               ["-u", "-F", "^[a-z]"]]


# corrupt, when given, spoils the run of the path at index corrupt_path.
def same_on_every_path(ctx, args, what, corrupt=None, corrupt_path=2):
    runs = []
    for _, env in PATHS:
        runs.append(ctx.run(["kelvo"] + args, env=env))
    if corrupt:
        runs[corrupt_path] = corrupt(runs[corrupt_path])
    for (name, _), run in list(zip(PATHS, runs))[1:]:
        if run != runs[0]:
            raise AssertionError("%s: %s path differs from the plain one for %r:\n%r\n%r" % (
                what, name, args, run[:1] + (run[1][:300], run[2][:300]),
                runs[0][:1] + (runs[0][1][:300], runs[0][2][:300])))


def check_generated_pairs(corrupt=None):
    def check(ctx):
        rng = random.Random(14)
        for round in range(12 if corrupt is None else 1):
            a, b = pair(rng, rng.choice((3, 40, 2000, 30000)))
            ctx.write("a", a)
            ctx.write("b", b)
            options = OPTION_SETS if round < 2 else rng.sample(OPTION_SETS, 5)
            for opts in options:
                same_on_every_path(ctx, opts + ["a", "b"], "round %d" % round, corrupt)
    return check


# Lines that differ only in what an option ignores: the spacing, kind and
# place of white space, tabs against blanks (carriage returns and
# backspaces before a tab, which tab expansion counts in columns), case and
# carriage returns before the newline; and leading zero bytes, which make
# lines hash alike on the one-thread path.
SPACINGS = [" ", "  ", "\t", " \t", "\t ", "\v", "\r\t", "\b\t", ""]


def spaced(rng, words):
    line = rng.choice(("", "", "", " ", "\t", "\0"))
    for i, w in enumerate(words):
        if rng.random() < 0.15:
            w = w.upper() if rng.random() < 0.5 else w.capitalize()
        line += w + (rng.choice(SPACINGS) if i + 1 < len(words) else "")
    return line + rng.choice(("", "", "", " ", "\t ", "\r"))


def option_pair(rng, count):
    vocabulary = [[rng.choice(("if", "x", "foo", "{", "}", "a = b;", "Return")) for _ in
                   range(rng.randrange(1, 4))] for _ in range(rng.choice((8, 400)))]
    a_words = [rng.choice(vocabulary) for _ in range(count)]
    b_words = [w for w in a_words if rng.random() > 0.03]
    for _ in range(count // 30):
        b_words.insert(rng.randrange(len(b_words) + 1), rng.choice(vocabulary))
    return (joined([spaced(rng, w) for w in a_words], rng.random() < 0.7),
            joined([spaced(rng, w) for w in b_words], rng.random() < 0.7))


IGNORE_OPTION_SETS = [["-i"], ["-E"], ["-Z"], ["-b"], ["-w"], ["-E", "-Z"], ["-i", "-b"],
                      ["-i", "-w", "-u"], ["-b", "-E"], ["-i", "-E", "--tabsize=3"],
                      ["-Z", "-i", "-e"], ["-w", "--strip-trailing-cr"], ["-b", "-B"],
                      ["-w", "-I", "^if"], ["-E", "-y", "-W", "90"]]


def check_ignore_options(corrupt=None, corrupt_path=2):
    def check(ctx):
        rng = random.Random(17)
        for round in range(4 if corrupt is None else 1):
            a, b = option_pair(rng, rng.choice((50, 3000)))
            ctx.write("a", a)
            ctx.write("b", b)
            for opts in IGNORE_OPTION_SETS:
                # -a: the leading zero bytes are text, so the lines are classed.
                same_on_every_path(ctx, ["-a"] + opts + ["a", "b"],
                                   "ignore options, round %d" % round, corrupt, corrupt_path)
    return check


# Carriage returns everywhere: before newlines, lone, in runs, at the end
# of an incomplete last line; files with none to drop; and sides where only
# one has them, so that --strip-trailing-cr makes unequal bytes equal lines.
def cr_pair(rng, count):
    def line():
        text = rng.choice(("a", "b x", "", "\tc", "a\rb", "\r"))
        return text + rng.choice(("\r", "\r", "", "\r\r", "\r \r"))
    a = [line() for _ in range(count)]
    b = [w if rng.random() > 0.05 else line() for w in a]
    if rng.random() < 0.3:
        b = [w.rstrip("\r") for w in b]
    end = rng.choice(("", "\n", "\r", "\r\n"))
    return ("\n".join(a) + end).encode(), ("\n".join(b) + rng.choice(("", "\n"))).encode()


CR_OPTION_SETS = [["--strip-trailing-cr"], ["--strip-trailing-cr", "-u"],
                  ["--strip-trailing-cr", "-y", "-W", "60"], ["--strip-trailing-cr", "-b", "-e"],
                  ["--strip-trailing-cr", "-q"]]


def check_carriage_returns(corrupt=None):
    def check(ctx):
        rng = random.Random(23)
        for round in range(6 if corrupt is None else 1):
            a, b = cr_pair(rng, rng.choice((5, 200, 4000)))
            ctx.write("a", a)
            ctx.write("b", a if round == 2 else b)
            for opts in CR_OPTION_SETS:
                same_on_every_path(ctx, opts + ["a", "b"], "carriage returns, round %d" % round,
                                corrupt)
    return check


def check_page_sized_files(ctx):
    # Files that end exactly at a page boundary, or one byte short or past
    # it, with and without a final newline: the appended newline and the
    # zero word after the data need room past the mapped pages.
    for size in (4095, 4096, 4097, 8192, 65536):
        for last in (b"\n", b"x"):
            body = (b"%07d\n" % 1) * (size // 8)
            a = (body + b"y" * size)[:size - 1] + last
            b = a[:size // 2] + b"changed\n" + a[size // 2:]
            ctx.write("a", a)
            ctx.write("b", b)
            for opts in ([], ["-u"], ["-e"], ["--strip-trailing-cr"], ["-s"]):
                same_on_every_path(ctx, opts + ["a", "b"], "size %d" % size)
                same_on_every_path(ctx, opts + ["a", "a"], "size %d, same file" % size)
            ctx.write("c", a)
            same_on_every_path(ctx, ["-s", "a", "c"], "size %d, identical" % size)


def check_rewritten_pages_kept(ctx):
    # Pages of a mapped file that were only read are given back during the
    # classing and the listing and read again later; those rewritten here
    # (carriage returns stripped in place, the appended newline) must keep
    # their new bytes.  Hundreds of hunks make the listing give pages back
    # too; the threaded path also gives back and rewrites the line tables.
    # Run both with and without a final newline, with a carriage return on
    # every line or only from the middle on (so that the first rewritten
    # page lies far into the file).
    rng = random.Random(16)
    lines = ["line %d %s" % (i, rng.choice(WORDS)) for i in range(6000)]
    for complete in (True, False):
        for cr_from in (0, 3000):
            a = b"".join((l + ("\r\n" if i >= cr_from else "\n")).encode()
                         for i, l in enumerate(lines))
            b_lines = [l if i % 9 else l + " changed" for i, l in enumerate(lines)]
            b = b"".join((l + ("\r\n" if i >= cr_from else "\n")).encode()
                         for i, l in enumerate(b_lines))
            if not complete:
                a, b = a[:-1], b[:-1]
            ctx.write("a", a)
            ctx.write("b", b)
            for opts in (["--strip-trailing-cr"], ["--strip-trailing-cr", "-u"],
                         ["--strip-trailing-cr", "-w", "-e"], ["-u"]):
                same_on_every_path(ctx, opts + ["a", "b"],
                                "rewritten pages, complete %s, cr from %d" % (complete, cr_from))


def check_trees(ctx):
    rng = random.Random(15)
    for i in range(40):
        a, b = pair(rng, rng.choice((2, 50, 800)))
        sub = "d%d" % (i % 6)
        ctx.write(os.path.join("t1", sub, "f%d" % i), a)
        if i % 9 != 4:
            ctx.write(os.path.join("t2", sub, "f%d" % i), b if i % 3 == 0 else a)
        if i % 11 == 5:
            ctx.write(os.path.join("t2", sub, "g%d" % i), b)
    for opts in (["-r"], ["-r", "-u"], ["-r", "-q"], ["-r", "-N", "-u"], ["-r", "-s", "-w"]):
        same_on_every_path(ctx, opts + ["t1", "t2"], "trees")


def check_truncated_while_mapped(ctx):
    # The listing outgrows the pipe, so kelvo is still printing side 0's
    # lines from the mapping when the file is cut to nothing.
    ctx.write("a", b"".join(b"old line %d\n" % i for i in range(300000)))
    ctx.write("b", b"".join(b"new line %d\n" % i for i in range(300000)))
    for env in (MAPPED, THREADED):
        proc = subprocess.Popen(["kelvo", "a", "b"], executable=os.path.join(ctx.bindir, "kelvo"),
                                cwd=ctx.workdir,
                                env=ctx.env(env), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        first = proc.stdout.read(65536)
        if not first.startswith(b"1,300000c1,300000\n< old line 0\n"):
            proc.kill()
            raise AssertionError("unexpected start of the listing: %r" % first[:80])
        os.truncate(ctx.path("a"), 0)
        rest, err = proc.communicate(timeout=60)
        if err != b"kelvo: a: Input/output error\n" or proc.returncode != 2:
            raise AssertionError("status %d, stderr %r" % (proc.returncode, err))
        # Put the file back for the next run.
        ctx.write("a", b"".join(b"old line %d\n" % i for i in range(300000)))
        time.sleep(0.01)


def drop_last_byte(run):
    status, out, err = run
    return status, out[:-1], err


CASES = [
    Check("generated_pairs_all_paths_agree", check_generated_pairs()),
    Check("corrupted_threaded_output_is_caught", must_fail(check_generated_pairs(drop_last_byte))),
    Check("ignore_options_all_paths_agree", check_ignore_options()),
    Check("corrupted_ignore_option_output_is_caught",
          must_fail(check_ignore_options(drop_last_byte))),
    Check("corrupted_small_pair_output_is_caught",
          must_fail(check_ignore_options(drop_last_byte, corrupt_path=3))),
    Check("strip_trailing_cr_all_paths_agree", check_carriage_returns()),
    Check("corrupted_strip_trailing_cr_output_is_caught",
          must_fail(check_carriage_returns(drop_last_byte))),
    Check("page_sized_files", check_page_sized_files),
    Check("rewritten_pages_kept", check_rewritten_pages_kept),
    Check("trees_all_paths_agree", check_trees),
    Check("file_truncated_while_mapped", check_truncated_while_mapped),
]
