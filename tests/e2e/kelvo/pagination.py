"""kelvo's output sink: the header line of each differing pair in a
directory comparison, quoting of names and labels in it, report lines,
pagination through pr with report lines held back, and a failing pager."""
import os
import subprocess

from harness import Case, Check, Dir, File

PR = "//bin/pr"
NL = b"\\ No newline at end of file\n"

TREE = {
    "d1/x": b"1\n", "d2/x": b"2\n",
    "d1/same": b"s\n", "d2/same": b"s\n",
    "d1/o": b"o\n", "d2/n": b"n\n",
}
SUBTREE = dict(TREE, **{"d1/s/z": b"z\n", "d2/s/z": b"zz\n"})
XLIST = b"1c1\n< 1\n---\n> 2\n"
MTIME = 1362477600  # 2013-03-05 10:00:00 UTC

CASES = [
    Case("directory_header_without_options", ["kelvo", "d1", "d2"], files=TREE, status=1,
         stdout=b"Only in d2: n\nOnly in d1: o\nkelvo d1/x d2/x\n" + XLIST),
    Case("recursive_header_each_differing_pair", ["kelvo", "-r", "d1", "d2"], files=SUBTREE,
         status=1,
         stdout=b"Only in d2: n\nOnly in d1: o\n"
                b"kelvo -r d1/s/z d2/s/z\n1c1\n< z\n---\n> zz\n"
                b"kelvo -r d1/x d2/x\n" + XLIST),
    Case("identical_tree_no_header", ["kelvo", "-r", "d1", "d2"],
         files={"d1/a": b"1\n", "d2/a": b"1\n", "d1/s/b": b"2\n", "d2/s/b": b"2\n"}),
    Case("header_name_with_blank_and_tab", ["kelvo", "d1", "d2"], status=1,
         files={"d1/new file": b"1\n", "d2/new file": b"2\n",
                "d1/t\tab": b"1\n", "d2/t\tab": b"2\n"},
         stdout=b'kelvo "d1/new file" "d2/new file"\n' + XLIST +
                b'kelvo "d1/t\\tab" "d2/t\\tab"\n' + XLIST),
    Case("header_name_with_high_byte", ["kelvo", "d1", "d2"], status=1,
         # A lone byte 0xE9 in the name (surrogate escape of the file system encoding).
         files={"d1/caf\udce9": b"1\n", "d2/caf\udce9": b"2\n"},
         stdout=b'kelvo "d1/caf\\351" "d2/caf\\351"\n' + XLIST),
    Case("header_quotes_option_words", ["kelvo", "--tabsize=4", "-r", "d1", "d2"],
         files={"d1/x": b"1\n", "d2/x": b"2\n"}, status=1,
         stdout=b"kelvo '--tabsize=4' -r d1/x d2/x\n" + XLIST),
    Case("header_uses_escaped_labels", ["kelvo", "--label", "my label", "--label", "b", "d1", "d2"],
         files={"d1/x": b"1\n", "d2/x": b"2\n"}, status=1,
         stdout=b"kelvo --label 'my label' --label b \"my label\" b\n" + XLIST),
    Case("merge_assist_message_has_leading_blank", ["kelvo", "--merjo-merge-assist", "d1", "d2"],
         files={"d1/o": b"o\n", "d2/": Dir()}, status=1, stdout=b" Only in d1: o\n"),
    Case("unified_header_escapes_names", ["kelvo", "-u", "a b", "c"], status=1,
         files={"a b": File(b"x\n", mtime=MTIME), "c": File(b"y\n", mtime=MTIME)},
         stdout=b'--- "a b"\t2013-03-05 10:00:00.000000000 +0000\n'
                b"+++ c\t2013-03-05 10:00:00.000000000 +0000\n@@ -1 +1 @@\n-x\n+y\n"),
    Case("context_header_escapes_names", ["kelvo", "-c", "a", "t\tb"], status=1,
         files={"a": File(b"x\n", mtime=MTIME), "t\tb": File(b"y\n", mtime=MTIME)},
         stdout=b"*** a\tTue Mar  5 10:00:00 2013\n"
                b'--- "t\\tb"\tTue Mar  5 10:00:00 2013\n'
                b"***************\n*** 1 ****\n! x\n--- 1 ----\n! y\n"),
    Case("brief_message_after_pages", ["kelvo", "-l", "-q", "a", "b"],
         files={"a": b"1\n", "b": b"2\n"}, status=1, stdout=b"Files a and b differ\n"),
    Case("paginate_identical_runs_no_pager", ["kelvo", "-l", "a", "b"],
         files={"a": b"1\n", "b": b"1\n"}, status=0),
]


def pr_pages(listing, header):
    """What pr makes of a listing under a header, run now."""
    proc = subprocess.run([PR, "-h", header], input=listing, stdout=subprocess.PIPE, check=True)
    return proc.stdout


def expect_paged(ctx, args, pages, tail=b""):
    """Runs kelvo and compares with pr's own pages of each (listing,
    header); pr dates its pages with the current time, so a run that
    crosses a minute is compared with both minutes."""
    before = b"".join(pr_pages(listing, header) for listing, header in pages) + tail
    status, out, err = ctx.run(args)
    after = b"".join(pr_pages(listing, header) for listing, header in pages) + tail
    assert err == b"", err
    assert status == 1, status
    assert out in (before, after), "expected:\n%r\nactual:\n%r" % (after, out)


def paginate_one_pair(ctx):
    ctx.write("a", b"1\n2\n")
    ctx.write("b", b"1\n3")
    expect_paged(ctx, ["kelvo", "-l", "a", "b"],
                 [(b"2c2\n< 2\n---\n> 3\n" + NL, "kelvo -l a b")])


def paginate_pairs_then_messages(ctx):
    for path, data in SUBTREE.items():
        ctx.write(path, data)
    expect_paged(ctx, ["kelvo", "-l", "-r", "d1", "d2"],
                 [(b"1c1\n< z\n---\n> zz\n", "kelvo -l -r d1/s/z d2/s/z"),
                  (XLIST, "kelvo -l -r d1/x d2/x")],
                 tail=b"Only in d2: n\nOnly in d1: o\n")


def paginate_file_header_in_pages(ctx):
    """The unified file header goes through pr with the rest."""
    ctx.write("a", File(b"x\n", mtime=MTIME))
    ctx.write("b", File(b"y\n", mtime=MTIME))
    stamp = b"\t2013-03-05 10:00:00.000000000 +0000\n"
    expect_paged(ctx, ["kelvo", "-l", "-u", "a", "b"],
                 [(b"--- a" + stamp + b"+++ b" + stamp + b"@@ -1 +1 @@\n-x\n+y\n",
                   "kelvo -l -u a b")])


def paginate_check_can_fail(ctx):
    """The comparison with pr's pages must notice a wrong header."""
    ctx.write("a", b"1\n")
    ctx.write("b", b"2\n")
    try:
        expect_paged(ctx, ["kelvo", "-l", "a", "b"], [(XLIST, "kelvo a b")])
    except AssertionError:
        return
    raise AssertionError("a wrong header passed")


def failing_pager(ctx):
    """pr cannot write its pages: kelvo reports the pager and exits 2."""
    ctx.write("a", b"1\n")
    ctx.write("b", b"2\n")
    with open("/dev/full", "wb") as full:
        proc = subprocess.run([os.path.join(ctx.bindir, "kelvo"), "-l", "a", "b"],
                              cwd=ctx.workdir, env=ctx.env(), stdout=full,
                              stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    assert proc.returncode == 2, proc.returncode
    want = b"kelvo: subsidiary program '//bin/pr' failed (exit status 1)\n"
    assert proc.stderr.endswith(want), proc.stderr


CASES += [
    Check("paginate_one_pair", paginate_one_pair),
    Check("paginate_pairs_then_messages", paginate_pairs_then_messages),
    Check("paginate_file_header_in_pages", paginate_file_header_in_pages),
    Check("paginate_check_can_fail", paginate_check_can_fail),
    Check("failing_pager", failing_pager),
]
