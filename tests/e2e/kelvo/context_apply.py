"""Reference checks: over generated pairs (fixed seed), patch turns the old
file into the new one with kelvo's context and unified listings, and git
apply does with the unified ones; one corrupted listing per client shows
that the check can fail.  The generator is shared with kelvo_ed_apply."""
import os
import subprocess

from harness import Check, must_fail
from kelvo_tools import corrupt, corruptible_pair, pairs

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


CASES = [
    Check("patch_context_0", patch_check(["-C", "0"], 11)),
    Check("patch_context_1", patch_check(["-C", "1"], 12)),
    Check("patch_context_3", patch_check(["-c"], 13)),
    Check("patch_unified_0", patch_check(["-U", "0"], 21)),
    Check("patch_unified_1", patch_check(["-U", "1"], 22)),
    Check("patch_unified_3", patch_check(["-u"], 23)),
    Check("git_apply_unified_0", git_check(["-U", "0"], 31, True)),
    Check("git_apply_unified_1", git_check(["-U", "1"], 32, False)),
    Check("git_apply_unified_3", git_check(["-u"], 33, False)),
    Check("patch_catches_a_corrupted_context_listing", corrupted(["-c"], apply_patch)),
    Check("patch_catches_a_corrupted_unified_listing", corrupted(["-u"], apply_patch)),
    Check("git_apply_catches_a_corrupted_listing",
          corrupted(["-u", "-L", "a/f", "-L", "b/f"], lambda c, o, l: apply_git(c, o, l, False))),
]
