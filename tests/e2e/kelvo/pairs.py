"""kelvo's pairs of names: operands (FIFOs among them), --from-file and
--to-file, standard input, new-file treatment, file against directory, and
every one-line report with its exit status."""

from harness import Case, Check, Dir, Fifo, File, Symlink

SAME = {"a": b"same\n", "b": b"same\n"}
DIFF = {"a": b"a\n", "b": b"bb\n"}
NO_SUCH = b": No such file or directory\n"


def err(*names):
    return b"".join(b"kelvo: " + n + NO_SUCH for n in names)


def check_stdin_mid_file(ctx):
    ctx.write("a", b"xxsame\n")
    ctx.write("b", b"same\n")
    status, out, e = ctx.run(
        ["sh", "-c", "{ dd bs=2 count=1 of=/dev/null 2>/dev/null; kelvo -s -q - b; } < a"])
    assert (status, out, e) == (0, b"Files - and b are identical\n", b""), (status, out, e)
    # The header shows the time of the comparison for standard input.
    ctx.write("old", File(b"xxa\n", mtime=0))
    ctx.write("new", File(b"b\n", mtime=0))
    status, out, e = ctx.run(
        ["sh", "-c", "{ dd bs=2 count=1 of=/dev/null 2>/dev/null; kelvo -u - new; } < old"])
    lines = out.split(b"\n")
    assert status == 1 and lines[0].startswith(b"--- -\t") and b"1970" not in lines[0], out
    assert lines[1:] == [b"+++ new\t1970-01-01 00:00:00.000000000 +0000", b"@@ -1 +1 @@",
                         b"-a", b"+b", b""], out
    # Without the skip the sizes differ, which settles -q at once.
    status, out, e = ctx.run(["sh", "-c", "kelvo -q - b < a"])
    assert (status, out, e) == (1, b"Files - and b differ\n", b""), (status, out, e)


def check_closed_stdin(ctx):
    ctx.write("b", b"bb\n")
    status, out, e = ctx.run(["sh", "-c", "kelvo -q -N - b <&-"])
    assert (status, out, e) == (1, b"Files - and b differ\n", b""), (status, out, e)
    status, out, e = ctx.run(["sh", "-c", "kelvo -q - b <&-"])
    assert (status, out, e) == (2, b"", b"kelvo: -: Bad file descriptor\n"), (status, out, e)


def check_fifos_on_the_command_line(ctx):
    # Outside a directory comparison two FIFOs are opened and their lines
    # compared; the writers block until kelvo opens each one.
    for fifo in ("p", "q"):
        status, out, err = ctx.run(["mkfifo", fifo])
        assert status == 0, err
    rows = (("kelvo p q", b"a\n", b"b\n", 1, b"1c1\n< a\n---\n> b\n"),
            ("kelvo -q p q", b"a\n", b"bb\n", 1, b"Files p and q differ\n"),
            ("kelvo -s p q", b"x\n", b"x\n", 0, b"Files p and q are identical\n"))
    for command, left, right, want_status, want_out in rows:
        ctx.write("left", left)
        ctx.write("right", right)
        script = "cat left > p & cat right > q & %s; s=$?; wait; exit $s" % command
        status, out, err = ctx.run(["sh", "-c", script], timeout=20)
        assert (status, out, err) == (want_status, want_out, b""), (command, status, out, err)


CASES = [
    # The same name twice is not read when identical input shows nothing.
    Case("same-name-unread", ["kelvo", "a", "a"], files={"a": File(b"x\n", 0)},
         unprivileged=True),
    Case("same-name-reported", ["kelvo", "-s", "a", "a"],
         stdout=b"Files a and a are identical\n", files={"a": File(b"x\n", 0)},
         unprivileged=True),
    Case("same-name-side-by-side-reads", ["kelvo", "-y", "a", "a"],
         stderr=b"kelvo: a: Permission denied\n", status=2, files={"a": File(b"x\n", 0)},
         unprivileged=True),
    Case("identical", ["kelvo", "a", "b"], files=SAME),
    Case("identical-reported", ["kelvo", "-s", "a", "b"],
         stdout=b"Files a and b are identical\n", files=SAME),
    Case("identical-labels", ["kelvo", "-s", "-L", "x", "--label=y", "a", "b"],
         stdout=b"Files x and y are identical\n", files=SAME),
    Case("stdin-twice", ["kelvo", "-s", "-", "-"], stdin=b"x\ny\n",
         stdout=b"Files - and - are identical\n"),
    Case("stdin-pipe", ["kelvo", "-s", "a", "-"], stdin=b"same\n",
         stdout=b"Files a and - are identical\n", files=SAME),
    Check("stdin-mid-file", check_stdin_mid_file),
    Check("closed-stdin", check_closed_stdin),

    # Brief mode decides from the sizes without opening either file.
    Case("brief-sizes", ["kelvo", "-q", "a", "b"], stdout=b"Files a and b differ\n", status=1,
         files={"a": File(b"a\n", 0), "b": File(b"bb\n", 0)}, unprivileged=True),
    Case("brief-sizes-labels", ["kelvo", "-q", "-L", "old", "-L", "new", "a", "b"],
         stdout=b"Files old and new differ\n", status=1, files=DIFF),
    Case("brief-ignore-case-reads", ["kelvo", "-q", "-i", "a", "b"],
         stderr=b"kelvo: a: Permission denied\nkelvo: b: Permission denied\n", status=2,
         files={"a": File(b"a\n", 0), "b": File(b"bb\n", 0)}, unprivileged=True),
    Case("brief-blank-lines-reads", ["kelvo", "-q", "-B", "a", "b"],
         stderr=b"kelvo: b: Permission denied\n", status=2,
         files={"a": b"a\n", "b": File(b"bb\n", 0)}, unprivileged=True),
    Case("brief-equal-sizes", ["kelvo", "-q", "a", "b"], stdout=b"Files a and b differ\n",
         status=1, files={"a": b"a\n", "b": b"b\n"}),

    # Missing and unreadable sides.
    Case("missing-both", ["kelvo", "x", "y"], stderr=err(b"x", b"y"), status=2),
    Case("missing-second", ["kelvo", "a", "y"], stderr=err(b"y"), status=2, files=SAME),
    Case("unreadable", ["kelvo", "a", "b"], stderr=b"kelvo: a: Permission denied\n", status=2,
         files={"a": File(b"x\n", 0), "b": b"y\n"}, unprivileged=True),
    Case("new-file-first", ["kelvo", "-q", "-N", "x", "b"], stdout=b"Files x and b differ\n",
         status=1, files=DIFF),
    Case("new-file-second", ["kelvo", "-q", "-N", "a", "y"], stdout=b"Files a and y differ\n",
         status=1, files=DIFF),
    Case("new-file-both-missing", ["kelvo", "-N", "x", "y"], stderr=err(b"x", b"y"), status=2),
    Case("new-file-empty-side", ["kelvo", "-s", "-N", "x", "e"],
         stdout=b"Files x and e are identical\n", files={"e": b""}),
    Case("unidirectional-first", ["kelvo", "-q", "-P", "x", "b"],
         stdout=b"Files x and b differ\n", status=1, files=DIFF),
    Case("unidirectional-second", ["kelvo", "-q", "-P", "a", "y"], stderr=err(b"y"), status=2,
         files=DIFF),
    # An empty file without permissions is absent under -N, so never opened.
    Case("new-file-no-permissions", ["kelvo", "-s", "-N", "e", "f"],
         stdout=b"Files e and f are identical\n",
         files={"e": File(b"", 0), "f": File(b"", 0)}, unprivileged=True),
    Case("new-file-no-permissions-in-directories", ["kelvo", "-s", "-N", "d", "e"],
         stdout=b"Files d/x and e/x are identical\nFiles d/y and e/y are identical\n",
         files={"d/x": File(b"", 0), "e/x": File(b"", 0), "d/y": File(b"", 0), "e": Dir()},
         unprivileged=True),
    Case("no-permissions-without-new-file", ["kelvo", "e", "f"],
         stderr=b"kelvo: e: Permission denied\nkelvo: f: Permission denied\n", status=2,
         files={"e": File(b"", 0), "f": File(b"", 0)}, unprivileged=True),

    # --from-file and --to-file: every pair runs, the worst status wins.
    Case("from-file", ["kelvo", "-q", "--from-file=a", "a", "b", "x", "c"],
         stdout=b"Files a and b differ\n", stderr=err(b"x"), status=2,
         files={"a": b"a\n", "b": b"bb\n", "c": b"a\n"}),
    Case("from-file-differ", ["kelvo", "-q", "--from-file", "a", "c", "b"],
         stdout=b"Files a and b differ\n", status=1,
         files={"a": b"a\n", "b": b"bb\n", "c": b"a\n"}),
    Case("from-file-directory", ["kelvo", "-s", "--from-file=d", "f", "g"],
         stdout=b"Files d/f and f are identical\nFiles d/g and g are identical\n",
         files={"d/f": b"1\n", "d/g": b"2\n", "f": b"1\n", "g": b"2\n"}),
    # Standard input is closed after its first pair.
    Case("from-file-stdin-twice", ["kelvo", "-q", "--from-file=-", "a", "b"], stdin=b"a\n",
         stderr=b"kelvo: -: Bad file descriptor\n", status=2, files=DIFF),
    Case("from-file-stdin-twice-new-file", ["kelvo", "-q", "-N", "--from-file=-", "a", "b"],
         stdin=b"a\n", stdout=b"Files - and b differ\n", status=1, files=DIFF),
    Case("from-file-no-operands", ["kelvo", "--from-file=a"]),
    Case("to-file", ["kelvo", "-q", "-s", "--to-file=b", "a", "b"],
         stdout=b"Files a and b differ\nFiles b and b are identical\n", status=1, files=DIFF),

    # A file against a directory: the directory's entry of the same name.
    Case("file-against-dir", ["kelvo", "-s", "a/b/f", "d"],
         stdout=b"Files a/b/f and d/f are identical\n",
         files={"a/b/f": b"x\n", "d/f": b"x\n"}),
    Case("dir-against-file", ["kelvo", "-s", "d//", "f"], stdout=b"Files d/f and f are identical\n",
         files={"f": b"x\n", "d/f": b"x\n"}),
    Case("file-against-dir-case", ["kelvo", "-s", "--ignore-file-name-case", "f", "d"],
         stdout=b"Files f and d/F are identical\n", files={"f": b"x\n", "d/F": b"x\n"}),
    Case("file-against-dir-exact-case-wins", ["kelvo", "-s", "--ignore-file-name-case", "f", "d"],
         stdout=b"Files f and d/f are identical\n",
         files={"f": b"x\n", "d/F": b"y\n", "d/f": b"x\n"}),
    Case("file-against-dir-case-matters", ["kelvo", "f", "d"], stderr=err(b"d/f"), status=2,
         files={"f": b"x\n", "d/F": b"x\n"}),
    Case("file-against-dir-entry-is-dir", ["kelvo", "f", "d"],
         stdout=b"File f is a regular file while file d/f is a directory\n", status=1,
         files={"f": b"x\n", "d/f": Dir()}),
    Case("empty-file-against-dir-entry-is-dir", ["kelvo", "-L", "x", "-L", "y", "f", "d"],
         stdout=b"File x is a regular empty file while file y is a directory\n", status=1,
         files={"f": b"", "d/f": Dir()}),
    Case("device-against-dir-entry", ["kelvo", "/dev/null", "d"],
         stdout=b"File /dev/null is a character special file while file d/null is a directory\n",
         status=1, files={"d/null": Dir()}),
    Case("fifo-against-dir-entry", ["kelvo", "d", "p"],
         stdout=b"File d/p is a directory while file p is a fifo\n", status=1,
         files={"p": Fifo(), "d/p": Dir()}),
    Case("link-against-dir-entry", ["kelvo", "--no-dereference", "l", "d"],
         stdout=b"File l is a symbolic link while file d/l is a directory\n", status=1,
         files={"l": Symlink("d"), "d/l": Dir()}),
    Case("stdin-against-dir", ["kelvo", "-", "d"],
         stderr=b"kelvo: cannot compare '-' to a directory\n", status=2, files={"d": Dir()}),
    Case("dir-against-stdin", ["kelvo", "d", "-"],
         stderr=b"kelvo: cannot compare '-' to a directory\n", status=2, files={"d": Dir()}),
    # Report lines held back for pagination are printed before a fatal error.
    Case("fatal-prints-queued-reports", ["kelvo", "-l", "-q", "--to-file=d", "b", "-"],
         stdout=b"Files b and d/b differ\n",
         stderr=b"kelvo: cannot compare '-' to a directory\n", status=2,
         files={"b": b"1\n", "d/b": b"22\n"}),
    Case("queued-reports-at-the-end", ["kelvo", "-l", "-q", "--to-file=d", "b", "c"],
         stdout=b"Files b and d/b differ\n", stderr=b"kelvo: d/c: No such file or directory\n",
         status=2, files={"b": b"1\n", "c": b"1\n", "d/b": b"22\n"}),
    Case("ifdef-directories", ["kelvo", "-D", "X", "d", "e"],
         stderr=b"kelvo: -D option not supported with directories\n", status=2,
         files={"d": Dir(), "e": Dir()}),

    # One-line reports inside a directory comparison.
    Case("only-in", ["kelvo", "d", "e"], stdout=b"Only in d: x\nOnly in e: y\n", status=1,
         files={"d/x": b"1\n", "e/y": b"1\n"}),
    Case("common-subdirectories", ["kelvo", "d", "e"],
         stdout=b"Common subdirectories: d/s and e/s\n", files={"d/s": Dir(), "e/s": Dir()}),
    Case("common-subdirectories-new-file", ["kelvo", "-N", "d", "e"],
         stdout=b"Common subdirectories: d/s and e/s\n", files={"d/s": Dir(), "e": Dir()}),
    Case("new-file-recursive", ["kelvo", "-q", "-N", "-r", "d", "e"],
         stdout=b"Files d/s/f and e/s/f differ\n", status=1, files={"d/s/f": b"1\n", "e": Dir()}),
    Case("new-file-recursive-listing", ["kelvo", "-N", "-r", "d", "e"],
         stdout=b"kelvo -N -r d/s/f e/s/f\n1,2d0\n< 1\n< 2\n", status=1,
         files={"d/s/f": b"1\n2\n", "e": Dir()}),
    Case("new-file-recursive-inserted", ["kelvo", "-N", "-r", "e", "d"],
         stdout=b"kelvo -N -r e/s/f d/s/f\n0a1\n> 1\n", status=1,
         files={"d/s/f": b"1\n", "e": Dir()}),
    Case("dir-against-file-entry", ["kelvo", "d", "e"],
         stdout=b"File d/x is a directory while file e/x is a regular file\n", status=1,
         files={"d/x": Dir(), "e/x": b"1\n"}),
    Case("fifos-in-directories", ["kelvo", "d", "e"],
         stdout=b"File d/p is a fifo while file e/p is a fifo\n", status=1,
         files={"d/p": Fifo(), "e/p": Fifo()}),
    Case("fifo-on-one-side-new-file", ["kelvo", "-N", "d", "e"], stdout=b"Only in e: p\n",
         status=1, files={"d": Dir(), "e/p": Fifo()}),
    Case("identical-entries-reported", ["kelvo", "-s", "d", "e"],
         stdout=b"Files d/f and e/f are identical\n", files={"d/f": b"1\n", "e/f": b"1\n"}),

    # Symbolic links themselves.
    Case("links-differ", ["kelvo", "--no-dereference", "d", "e"],
         stdout=b"Symbolic links d/l and e/l differ\n", status=1,
         files={"d/l": Symlink("x"), "e/l": Symlink("y")}),
    Case("links-same", ["kelvo", "-s", "--no-dereference", "d", "e"],
         stdout=b"Files d/l and e/l are identical\n",
         files={"d/l": Symlink("x"), "e/l": Symlink("x")}),
    Case("links-followed", ["kelvo", "-s", "d", "e"], stdout=b"Files d/l and e/l are identical\n",
         files={"d/l": Symlink("../t"), "e/l": Symlink("../u"), "t": b"1\n", "u": b"1\n"}),
    Case("dangling-link-followed", ["kelvo", "d", "e"], stderr=err(b"e/l"), status=2,
         files={"d/l": Symlink("../t"), "e/l": Symlink("../none"), "t": b"1\n"}),
    Case("link-against-file", ["kelvo", "--no-dereference", "l", "f"],
         stdout=b"File l is a symbolic link while file f is a regular file\n", status=1,
         files={"l": Symlink("f"), "f": b"1\n"}),
    Case("links-top-level", ["kelvo", "--no-dereference", "l", "m"],
         stdout=b"Symbolic links l and m differ\n", status=1,
         files={"l": Symlink("f"), "m": Symlink("ff")}),
    # A link present on one side only under -N compares with an empty text.
    Case("link-on-one-side-new-file", ["kelvo", "-N", "--no-dereference", "d", "e"],
         stdout=b"Symbolic links d/l and e/l differ\n", status=1,
         files={"d/l": Symlink("x"), "e": Dir()}),
    Check("fifos-on-the-command-line", check_fifos_on_the_command_line),
]
