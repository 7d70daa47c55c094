"""The git recipes of the manual pages, run as written against real git in
a scratch repository: kelvo as GIT_EXTERNAL_DIFF through its wrapper (7
arguments, 9 for a rename; a unified listing labelled with git's path
names; status 0), kelvo through git difftool, kelvo3 -m -E as a merge
driver (result in %A, status 1 on conflicts), merjo as git's merge tool
(its status not trusted).  The wrappers are the ones the package ships;
the manual page's /usr/share/doc path is mapped to the source tree."""

import os
import re
import shutil
import subprocess

from harness import Check, must_fail

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.normpath(os.path.join(HERE, "..", "..", "..", "examples", "git"))
SHIPPED = "/usr/share/doc/tessary/examples"


def recipes(ctx, program):
    """The command lines of the GIT section of a program's built page, in
    order, with the wrappers taken from the source tree."""
    with open(os.path.join(os.path.dirname(ctx.bindir), "man", program + ".1")) as f:
        source = f.read()
    section = source.split("\n.SH GIT\n", 1)[1].split("\n.SH ", 1)[0]
    lines = []
    for block in re.findall(r"\n\.nf\n(.*?)\n\.fi\n", section, re.S):
        lines += [l.replace("\\-", "-").replace(SHIPPED, EXAMPLES) for l in block.split("\n")]
    return lines


def git_env(ctx):
    return ctx.env({"GIT_CONFIG_NOSYSTEM": "1", "GIT_AUTHOR_NAME": "t", "GIT_COMMITTER_NAME": "t",
                    "GIT_AUTHOR_EMAIL": "t@example.org", "GIT_COMMITTER_EMAIL": "t@example.org",
                    "GIT_AUTHOR_DATE": "2026-01-01T00:00:00Z",
                    "GIT_COMMITTER_DATE": "2026-01-01T00:00:00Z", "GIT_PAGER": "cat",
                    "PAGER": "cat", "TERM": "dumb"})


def sh(ctx, line, stdin=b"", cwd="repo"):
    run = subprocess.run(["sh", "-c", line], input=stdin, capture_output=True,
                         cwd=ctx.path(cwd), env=git_env(ctx), timeout=60)
    return run.returncode, run.stdout.decode(), run.stderr.decode()


def git(ctx, *args, stdin=b""):
    status, out, err = sh(ctx, "git " + " ".join("'%s'" % a for a in args), stdin)
    assert status == 0, (args, status, out, err)
    return out


def repository(ctx, files):
    os.makedirs(ctx.path("repo"))
    git(ctx, "init", "-q", "-b", "main")
    for name, text in files.items():
        ctx.write("repo/" + name, text.encode())
    git(ctx, "add", "-A")
    git(ctx, "commit", "-q", "-m", "base")


EXTERNAL_DIFF = """--- a/f.txt
+++ b/f.txt
@@ -1,3 +1,3 @@
 one
-two
+2
 three
--- a/gone.txt
+++ /dev/null
@@ -1 +0,0 @@
-gone
similarity index 80%
rename from keep.txt
rename to moved.txt
index 4cf5b4f..d1bf45a 100644
--- a/keep.txt
+++ b/moved.txt
@@ -1,3 +1,4 @@
 keep
 these
 lines
+new
--- /dev/null
+++ b/n.txt
@@ -0,0 +1 @@
+added
"""


def external_diff(ctx, wrapper_dir):
    line = recipes(ctx, "kelvo")[0]
    assert line.startswith("GIT_EXTERNAL_DIFF="), line
    line = line.replace(EXAMPLES, wrapper_dir)
    status, out, err = sh(ctx, line + " HEAD~1 HEAD")
    assert (status, err) == (0, ""), (status, err)
    assert out == EXTERNAL_DIFF, out
    # As written, on the working tree.
    ctx.write("repo/f.txt", b"one\n2\nthree\nfour\n")
    status, out, err = sh(ctx, line)
    assert (status, out, err) == (0, "--- a/f.txt\n+++ b/f.txt\n@@ -1,3 +1,4 @@\n one\n 2\n"
                                     " three\n+four\n", ""), (status, out, err)


def check_external_diff(ctx):
    repository(ctx, {"f.txt": "one\ntwo\nthree\n", "keep.txt": "keep\nthese\nlines\n",
                     "gone.txt": "gone\n"})
    ctx.write("repo/f.txt", b"one\n2\nthree\n")
    git(ctx, "mv", "keep.txt", "moved.txt")
    ctx.write("repo/moved.txt", b"keep\nthese\nlines\nnew\n")
    ctx.write("repo/n.txt", b"added\n")
    git(ctx, "rm", "-q", "gone.txt")
    git(ctx, "add", "-A")
    git(ctx, "commit", "-q", "-m", "changes")
    external_diff(ctx, EXAMPLES)
    git(ctx, "checkout", "-q", "f.txt")
    # git passes 7 or 9 arguments; anything else is trouble.
    status, out, err = sh(ctx, "sh %s/kelvo-git-diff a b c" % EXAMPLES)
    assert (status, out, err) == (2, "", "kelvo-git-diff: git passes 7 or 9 arguments, not 3\n")
    # A wrapper that hands kelvo's status 1 to git makes git stop.
    os.makedirs(ctx.path("broken"))
    with open(os.path.join(EXAMPLES, "kelvo-git-diff")) as f:
        text = f.read()
    assert text.count("[ $status -le 1 ] && exit 0\n") == 1
    ctx.write("broken/kelvo-git-diff", text.replace("[ $status -le 1 ] && exit 0\n", "").encode())
    must_fail(lambda ctx: external_diff(ctx, ctx.path("broken")))(ctx)


def check_difftool(ctx):
    repository(ctx, {"f.txt": "one\ntwo\nthree\n"})
    ctx.write("repo/f.txt", b"one\n2\nthree\n")
    lines = recipes(ctx, "kelvo")[1:]
    assert len(lines) == 3 and lines[0].startswith("git difftool -y -x "), lines
    status, out, err = sh(ctx, lines[0])
    assert (status, err) == (0, ""), (status, err)
    body = out.split("\n", 2)
    assert body[0].startswith("--- ") and body[1] == "+++ f.txt\t" + body[1].split("\t")[1], out
    assert body[2] == "@@ -1,3 +1,3 @@\n one\n-two\n+2\n three\n", out
    assert sh(ctx, lines[1])[0] == 0
    status, out, err = sh(ctx, lines[2])
    assert (status, err) == (0, ""), (status, err)
    ctx.write("two", b"one\ntwo\nthree\n")
    want = ctx.run(["kelvo", "-y", "two", "repo/f.txt"])
    assert want[0] == 1 and out == want[1].decode(), out


def branches(ctx, base, ours, theirs):
    repository(ctx, {"f.txt": base})
    git(ctx, "checkout", "-q", "-b", "other")
    ctx.write("repo/f.txt", theirs.encode())
    git(ctx, "commit", "-q", "-am", "theirs")
    git(ctx, "checkout", "-q", "main")
    ctx.write("repo/f.txt", ours.encode())
    git(ctx, "commit", "-q", "-am", "ours")


def kelvo3_driver(ctx):
    for line in recipes(ctx, "kelvo3"):
        assert sh(ctx, line)[0] == 0, line
    assert ctx.read("repo/.gitattributes") == b"*.txt merge=kelvo3\n"


def check_merge_driver_conflict(ctx):
    branches(ctx, "a\nb\nc\nd\ne\n", "a\nb\nc\nd\nX\n", "a\nB\nc\nd\nE\n")
    kelvo3_driver(ctx)
    status, out, err = sh(ctx, "git merge other")
    assert status == 1 and "CONFLICT (content): Merge conflict in f.txt" in out, (status, out)
    assert ctx.read("repo/f.txt") == (b"a\nB\nc\nd\n<<<<<<< ours f.txt\nX\n=======\nE\n"
                                      b">>>>>>> theirs f.txt\n"), ctx.read("repo/f.txt")
    assert git(ctx, "status", "--short", "f.txt") == "UU f.txt\n"


def check_merge_driver_clean(ctx):
    branches(ctx, "a\nb\nc\nd\ne\n", "a\nb\nc\nd\nX\n", "a\nB\nc\nd\ne\n")
    kelvo3_driver(ctx)
    status, out, err = sh(ctx, "git merge -q --no-edit other")
    assert (status, err) == (0, ""), (status, out, err)
    assert ctx.read("repo/f.txt") == b"a\nB\nc\nd\nX\n"
    assert git(ctx, "status", "--short", "f.txt") == ""
    # The driver ran: git's own merge would have found the same, so a
    # driver that reports trouble must fail the merge.
    git(ctx, "reset", "-q", "--hard", "HEAD~1")
    git(ctx, "config", "merge.kelvo3.driver", "sh %s/kelvo3-git-merge" % EXAMPLES)
    status, out, err = sh(ctx, "git merge -q --no-edit other")
    assert status != 0 and "usage: kelvo3-git-merge" in err, (status, out, err)
    assert ctx.read("repo/f.txt") == b"a\nb\nc\nd\nX\n"


def check_mergetool(ctx):
    branches(ctx, "a\nb\nc\nd\ne\n", "a\nb\nc\nd\nX\n", "a\nB\nc\nd\nE\n")
    status, out, err = sh(ctx, "git merge other")
    assert status == 1, (status, out, err)
    lines = recipes(ctx, "merjo")
    assert lines[1] == "git config mergetool.merjo.trustExitCode false", lines
    for line in lines[:-1]:
        assert sh(ctx, line)[0] == 0, line
    status, out, err = sh(ctx, lines[-1], stdin=b"l\nr\n")
    assert status == 0, (status, out, err)
    assert ctx.read("repo/f.txt") == b"a\nb\nc\nd\nE\n", ctx.read("repo/f.txt")
    assert "M  f.txt\n" in git(ctx, "status", "--short")


CASES = [
    Check("external-diff", check_external_diff),
    Check("difftool", check_difftool),
    Check("merge-driver-conflict", check_merge_driver_conflict),
    Check("merge-driver-clean", check_merge_driver_clean),
    Check("mergetool", check_mergetool),
]
