"""Shared pieces of kelvo's property checks over generated pairs.

Generated pairs: random lines from a small vocabulary (blank lines, lone
periods, tabs, a function line), random edits between old and new,
sometimes without a final newline, drawn from a seeded random.Random so
every run sees the same pairs; and a pair whose listing carries a marker
line, so that a deliberately corrupted run shows that a check can fail.

Real clients: patch and git apply take kelvo's context and unified
listings and must give back the new file.

A model of the context and unified forms: the change runs are read from
kelvo's normal listing (with the same horizon), and the model groups them
into hunks (with -B and -I runs that join only close neighbours), widens
them by the context, marks the lines and names the function line of -p;
kelvo's listing must match it byte for byte under -T,
--suppress-blank-empty and missing final newlines too.
"""

import os
import random
import re
import subprocess

from harness import must_fail

VOCAB = [b"a", b"b", b"c", b"d", b"", b".", b"x y", b"\tt", b"int f(void)", b"}", b"a b  c"]
MARKER = b"NEW-LINE"


def gen_pair(rng, vocab=VOCAB):
    """Old and new file contents: random lines, random edits between them,
    sometimes without a final newline."""
    old = [rng.choice(vocab) for _ in range(rng.randrange(0, 25))]
    new = list(old)
    for _ in range(rng.randrange(0, 5)):
        op = rng.randrange(3)
        at = rng.randrange(len(new) + 1)
        if op == 0 and new and at < len(new):
            del new[at:at + rng.randrange(1, 4)]
        elif op == 1:
            new[at:at] = [rng.choice(vocab) for _ in range(rng.randrange(1, 4))]
        elif new and at < len(new):
            new[at] = rng.choice(vocab)
    def join(lines):
        text = b"".join(line + b"\n" for line in lines)
        if text and rng.random() < 0.15:
            text = text[:-1]
        return text
    return join(old), join(new)


def pairs(seed, count, vocab=VOCAB):
    rng = random.Random(seed)
    result = [(b"", b""), (b"", b"a\n"), (b"a\n", b""), (b"a", b"b")]
    if b"." in vocab:
        result.append((b".\n", b"..\n.\n"))
    while len(result) < count:
        result.append(gen_pair(rng, vocab))
    return result


def corruptible_pair():
    """A pair whose listing carries MARKER, so a corruption of it shows."""
    return b"1\n2\n3\n4\n5\n", b"1\n2\n" + MARKER + b"\n4\n5\n"


def corrupt(listing):
    assert MARKER in listing
    return listing.replace(MARKER, b"NEW-LIME")


def expected_status(old, new):
    return 0 if old == new else 1


def run_kelvo(ctx, options, old, new):
    ctx.write("old", old)
    ctx.write("new", new)
    status, out, err = ctx.run(["kelvo"] + options + ["old", "new"])
    assert err == b"", "kelvo %r wrote %r" % (options, err)
    want = expected_status(old, new)
    assert status == want, "kelvo %r: status %d, expected %d" % (options, status, want)
    return out


def apply_patch(ctx, old, listing):
    ctx.write("p_old", old)
    ctx.write("p.diff", listing)
    out_path = ctx.path("p_out")
    if os.path.exists(out_path):
        os.remove(out_path)
    proc = subprocess.run(["patch", "-s", "-f", "-F", "0", "--no-backup-if-mismatch",
                           "-r", os.devnull, "-o", out_path, ctx.path("p_old"),
                           ctx.path("p.diff")],
                          cwd=ctx.workdir, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    assert proc.returncode == 0, "patch failed: %r\n%r" % (proc.stdout, listing)
    return ctx.read("p_out")


def apply_git(ctx, old, listing, zero_context):
    root = ctx.path("git_apply")
    os.makedirs(root, exist_ok=True)
    with open(os.path.join(root, "f"), "wb") as f:
        f.write(old)
    with open(os.path.join(root, "f.diff"), "wb") as f:
        f.write(listing)
    args = ["git", "apply"] + (["--unidiff-zero"] if zero_context else []) + ["f.diff"]
    env = dict(os.environ, GIT_CEILING_DIRECTORIES=ctx.workdir, HOME=ctx.workdir)
    proc = subprocess.run(args, cwd=root, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)
    assert proc.returncode == 0, "git apply failed: %r\n%r" % (proc.stdout, listing)
    with open(os.path.join(root, "f"), "rb") as f:
        return f.read()


def has_bare_deletion(listing):
    """A context hunk whose new part is its range line alone after deleted
    lines.  patch 2.7 reads the single number of an empty range ("--- 4
    ----") as one line and rejects such a hunk, so these listings are
    left out of the patch check of context 0."""
    lines = listing.split(b"\n")
    for k, line in enumerate(lines):
        if line.startswith(b"--- ") and line.endswith(b" ----") and k > 0:
            after = lines[k + 1] if k + 1 < len(lines) else b""
            deleted = lines[k - 1].startswith(b"- ") or lines[k - 1].startswith(b"\\ ")
            if deleted and not after.startswith((b"+ ", b"! ", b"  ", b"\\ ")):
                return True
    return False


def check_client(ctx, options, applier, old, new, mutate=None, skip=None):
    """Returns False when `skip` leaves the listing out."""
    listing = run_kelvo(ctx, options, old, new)
    if skip and skip(listing):
        return False
    if mutate:
        listing = mutate(listing)
    got = applier(ctx, old, listing)
    assert got == new, "%r: %r -> %r, expected %r\nlisting %r" % (options, old, got, new, listing)
    return True


def patch_check(options, seed):
    skip = has_bare_deletion if options == ["-C", "0"] else None

    def fn(ctx):
        applied = sum(check_client(ctx, options, apply_patch, old, new, skip=skip)
                      for old, new in pairs(seed, 60))
        assert applied >= 40, "only %d listings applied" % applied
    return fn


def git_check(options, seed, zero_context):
    labels = ["-L", "a/f", "-L", "b/f"]

    def fn(ctx):
        for old, new in pairs(seed, 40):
            if old == new:
                continue  # git apply refuses an empty listing
            check_client(ctx, options + labels,
                         lambda c, o, l: apply_git(c, o, l, zero_context), old, new)
    return fn


def corrupted(options, applier):
    old, new = corruptible_pair()
    return must_fail(lambda ctx: check_client(ctx, options, applier, old, new, corrupt))


NL = b"\\ No newline at end of file\n"
MODEL_VOCAB = [b"", b"", b"a", b"b", b"#x", b"fn(v)", b" ", b"\tt", b"c"]
LABELS = ["-L", "A", "-L", "B"]
# The same horizon in every run, so that the normal listing and the
# listing under test come from the same change list.
HORIZON = "--horizon-lines=1000"


def split(text):
    return text.splitlines(keepends=True)


def runs_of(normal):
    """(old index, new index, deleted, inserted) of each normal hunk."""
    runs = []
    for line in normal.split(b"\n"):
        m = re.fullmatch(rb"(\d+)(?:,(\d+))?([acd])(\d+)(?:,(\d+))?", line)
        if not m:
            continue
        a, b, letter, c, d = m.groups()
        a, c = int(a), int(c)
        b = int(b) if b else a
        d = int(d) if d else c
        if letter == b"a":
            runs.append((a, c - 1, 0, d - c + 1))
        elif letter == b"d":
            runs.append((a - 1, c, b - a + 1, 0))
        else:
            runs.append((a - 1, c - 1, b - a + 1, d - c + 1))
    return runs


class Model:
    def __init__(self, old, new, context, blank, regexp, function, tab, sbe):
        self.files = (split(old), split(new))
        self.context, self.blank, self.regexp = context, blank, regexp
        self.function, self.tab, self.sbe = function, tab, sbe

    def ignorable(self, line):
        text = line[:-1] if line.endswith(b"\n") else line
        return (self.blank and text == b"") or bool(self.regexp and re.search(self.regexp, text))

    def run_ignorable(self, run):
        o, n, dl, il = run
        lines = self.files[0][o:o + dl] + self.files[1][n:n + il]
        return all(self.ignorable(x) for x in lines)

    def groups(self, runs):
        active = self.blank or self.regexp
        flags = [active and self.run_ignorable(r) for r in runs]
        distance = 2 * self.context + 1
        out, k = [], 0
        while k < len(runs):
            group = [runs[k]]
            while k + 1 < len(runs):
                o, _, dl, _ = runs[k]
                gap = runs[k + 1][0] - (o + dl)
                threshold = self.context if flags[k] or flags[k + 1] else distance
                if gap >= threshold:
                    break
                k += 1
                group.append(runs[k])
            out.append(group)
            k += 1
        return out

    def line(self, mark, text, unified):
        """One shown line; mark is b"" for an unchanged unified line."""
        empty = text == b"\n"
        if unified:
            if mark == b"":
                head = b"" if self.sbe and empty else (b"\t" if self.tab else b" ")
            else:
                head = mark + (b"\t" if self.tab and not (self.sbe and empty) else b"")
        elif self.sbe and empty:
            head = mark.lstrip(b" ")[:1] if mark != b" " else b""
        else:
            head = mark + (b"\t" if self.tab else b" ")
        body = head + text
        return body + b"\n" + NL if not text.endswith(b"\n") else body

    def function_text(self, first0):
        for line in reversed(self.files[0][:first0]):
            if re.match(rb"[A-Za-z$_]", line):
                piece = line.rstrip(b"\n").lstrip(b" \t\v\f\r")[:40].rstrip(b" \t\n\v\f\r")
                return b" " + piece
        return b""

    def listing(self, runs, unified):
        active = self.blank or self.regexp
        c = self.context
        old, new = self.files
        out = b""
        for group in self.groups(runs):
            if active and all(self.run_ignorable(r) for r in group):
                continue
            deletes = sum(r[2] for r in group)
            inserts = sum(r[3] for r in group)
            f0, f1 = group[0][0], group[0][1]
            l0 = group[-1][0] + group[-1][2] - 1
            l1 = group[-1][1] + group[-1][3] - 1
            f0, f1 = max(f0 - c, 0), max(f1 - c, 0)
            l0 = l0 + c if l0 < len(old) - c else len(old) - 1
            l1 = l1 + c if l1 < len(new) - c else len(new) - 1
            fn = self.function_text(f0) if self.function else b""
            if unified:
                out += b"@@ -%s +%s @@%s\n" % (urange(f0, l0), urange(f1, l1), fn)
                i, j = f0, f1
                for o, n, dl, il in group:
                    while i < o:
                        out += self.line(b"", old[i], True)
                        i, j = i + 1, j + 1
                    for k in range(dl):
                        out += self.line(b"-", old[i + k], True)
                    for k in range(il):
                        out += self.line(b"+", new[j + k], True)
                    i, j = i + dl, j + il
                while i <= l0:
                    out += self.line(b"", old[i], True)
                    i += 1
            else:
                out += b"***************%s\n*** %s ****\n" % (fn, crange(f0, l0))
                if deletes:
                    out += self.side(group, 0, f0, l0, b"-")
                out += b"--- %s ----\n" % crange(f1, l1)
                if inserts:
                    out += self.side(group, 1, f1, l1, b"+")
        return out

    def side(self, group, s, first, last, only):
        out = b""
        for i in range(first, last + 1):
            mark = b" "
            for run in group:
                start, count = run[s], run[2 + s]
                if start <= i < start + count:
                    mark = b"!" if run[2] and run[3] else only
            out += self.line(mark, self.files[s][i], False)
        return out


def crange(a, b):
    return b"%d,%d" % (a + 1, b + 1) if a < b else b"%d" % (b + 1)


def urange(a, b):
    if a < b:
        return b"%d,%d" % (a + 1, b - a + 1)
    return b"%d" % (b + 1) if a == b else b"%d,0" % (b + 1)


def model_pair(rng):
    old = [rng.choice(MODEL_VOCAB) for _ in range(rng.randrange(0, 30))]
    new = list(old)
    for _ in range(rng.randrange(1, 6)):
        at = rng.randrange(len(new) + 1)
        op = rng.randrange(3)
        if op == 0 and at < len(new):
            del new[at:at + rng.randrange(1, 3)]
        elif op == 1:
            new[at:at] = [rng.choice(MODEL_VOCAB) for _ in range(rng.randrange(1, 3))]
        elif at < len(new):
            new[at] = rng.choice(MODEL_VOCAB)

    def join(lines):
        text = b"".join(x + b"\n" for x in lines)
        return text[:-1] if text and rng.random() < 0.2 else text
    return join(old), join(new)


def model_check(unified_forms, mutate=None, count=150):
    """Runs kelvo's context (False) or unified (True) listings of generated
    pairs against the model."""
    def fn(ctx):
        rng = random.Random(20261221)
        compared = 0
        for _ in range(count):
            old, new = model_pair(rng)
            ctx.write("a", old)
            ctx.write("b", new)
            _, normal, _ = ctx.run(["kelvo", HORIZON, "a", "b"])
            runs = runs_of(normal)
            context = rng.choice([0, 1, 2, 3])
            blank, regexp = rng.random() < 0.4, rng.random() < 0.3
            function, tab, sbe = rng.random() < 0.3, rng.random() < 0.2, rng.random() < 0.2
            for unified in unified_forms:
                args = ["kelvo", ("-U" if unified else "-C"), str(context), HORIZON] + LABELS
                args += (["-B"] if blank else []) + (["-I", "^#"] if regexp else [])
                args += (["-p"] if function else []) + (["-T"] if tab else [])
                args += ["--suppress-blank-empty"] if sbe else []
                status, got, err = ctx.run(args + ["a", "b"])
                model = Model(old, new, context, blank, rb"^#" if regexp else None,
                              function, tab, sbe)
                body = model.listing(runs, unified)
                want = (b"--- A\n+++ B\n" if unified else b"*** A\n--- B\n") + body if body else b""
                if mutate:
                    got = mutate(got)
                assert err == b"", err
                assert got == want, "%r\nold %r\nnew %r\ngot:\n%s\nwant:\n%s" % (
                    args, old, new, got.decode(errors="replace"), want.decode(errors="replace"))
                compared += 1
        assert compared == len(unified_forms) * count
    return fn


def swap_marks(listing):
    return listing.replace(b"\n! ", b"\n+ ").replace(b"\n-", b"\n ", 1)


# The pair the terminal-width tables of kelvo and merjo show, and its
# side-by-side rows at a width.
PAIR_AT_WIDTH = {"a": "same\nold line\n", "b": "same\nnew line\n"}


def side_rows_at_width(width):
    """The side-by-side listing of PAIR_AT_WIDTH at the given width (tab size 8, no -t): columns
    of half, the right one at offset, the gutter mark in the middle of the
    gap between, reached with tabs and blanks."""
    offset = (width + 8 + 3) // 16 * 8
    half = min(offset - 3, width - offset)

    def pad(text, to):
        col = len(text)
        out = text
        while (col // 8 + 1) * 8 <= to:
            out += "\t"
            col = (col // 8 + 1) * 8
        return out + " " * (to - col)
    same = "same"[:half]
    old, new = "old line"[:half], "new line"[:half]
    return (pad(same, offset) + same + "\n" +
            pad(old, half + (offset - half - 1) // 2) + "|" + "\t" + new + "\n")
