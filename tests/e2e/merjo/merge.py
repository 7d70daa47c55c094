"""merjo -o: the interactive merge driven from a pipe, against a stand-in
comparer that prints a prepared merge-assist listing.  Each row checks
standard output (display rows and prompts), standard error, the status
and the merged file; among them standard output closed by the caller,
odd bytes in a command line, and an empty TMPDIR."""

import os
import re
import subprocess

import harness

from harness import Dir, File
from merjo_tools import FAKE_KELVO, HELP_TEXT, editor, merge_check

A = b"a\nb\nc\nd\ne\n"
B = b"a\nB\nc\ne\nf\n"
# Display rows begin with "i", "c" or a blank on purpose: they are skipped
# by count, never read as commands.
LISTING = (b"i1,1\ni1,1 common a\n"
           b"c1,1\nc1,1 b|B\n"
           b"i1,1\n c common\n"
           b"c1,0\nd <\n"
           b"i1,1\ne common\n"
           b"c0,1\n> f\n")
SHOWN = [b"i1,1 common a\nc1,1 b|B\n", b" c common\nd <\n", b"e common\n> f\n"]


def base(**extra):
    files = {"a": A, "b": B, "kelvo": File(FAKE_KELVO, 0o755), "kelvo.listing": LISTING}
    files.update(extra)
    return files


MERJO = ["merjo", "--kelvo-program=./kelvo", "-o", "out"]
ALL_SHOWN = b"%".join(SHOWN) + b"%"


def merge(name, stdin, out, stdout=ALL_SHOWN, stderr=b"", status=1, args=None, files=None,
          **kw):
    return merge_check(name, (args or MERJO) + ["a", "b"], stdin=stdin, files=files or base(),
                       stdout=stdout, stderr=stderr, status=status, out=out, **kw)


# An editor that shows what it was given (in edits.log) and appends a line.
EDITOR = {"ed.sh": editor('cat "$1" >> edits.log\necho "edited $#" >> "$1"\n')}
ED_ENV = {"EDITOR": "./ed.sh"}

# FILE1 lines 5 to 7 against FILE2 line 5.
A8 = b"1\n2\n3\n4\n5\n6\n7\n8\n"
B8 = b"1\n2\n3\n4\nX\n8\n"
LISTING8 = b"i4,4\n1\n2\n3\n4\nc3,1\n5|X\n6<\n7<\ni1,1\n8\n"

CASES = [
    merge("left-every-hunk", b"l\nl\nl\n", A),
    merge("right-every-hunk", b"r\nr\nr\n", B),
    merge("digits-and-blanks", b"1\n \t2 \r\n\v1\f\n", b"a\nb\nc\ne\n"),
    merge("empty-line-shows-help", b"\nr\nr\nr\n", B,
          stdout=SHOWN[0] + b"%%" + SHOWN[1] + b"%" + SHOWN[2] + b"%", stderr=HELP_TEXT),
    merge("bad-commands-show-help", b"x\ne x\nrr\nel r\nr\nr\nr\n", B,
          stdout=SHOWN[0] + b"%%%%%" + SHOWN[1] + b"%" + SHOWN[2] + b"%", stderr=HELP_TEXT * 4),
    # The whole rest of a malformed line is discarded, however long, and
    # the next line is the next command; a rest that ends the input leaves
    # nothing more to read, which is quitting.
    merge("words-after-a-command-discarded", b"r please\nx y z\nel ok\nr\nr\nr\n", B,
          stdout=SHOWN[0] + b"%%%%" + SHOWN[1] + b"%" + SHOWN[2] + b"%", stderr=HELP_TEXT * 3),
    merge("words-after-a-command-to-end-of-input", b"r junk", b"a\n",
          stdout=SHOWN[0] + b"%%", stderr=HELP_TEXT, status=2),
    merge("quit", b"q\n", b"a\n", stdout=SHOWN[0] + b"%", status=2),
    merge("end-of-input-is-quit", b"r\n", b"a\nB\nc\n", stdout=SHOWN[0] + b"%" + SHOWN[1] + b"%",
          status=2),
    merge("edit-then-end-of-input", b"e\n", b"a\nedited 1\nc\n",
          stdout=SHOWN[0] + b"%" + SHOWN[1] + b"%", status=2, env=ED_ENV, files=base(**EDITOR),
          tmp_empty=True),
    merge("end-of-input-inside-a-command", b"r", b"a\n", stdout=SHOWN[0] + b"%", status=2),
    # After s the same hunk is asked again; later common rows are not
    # shown but still copied.
    merge("s-then-l", b"s\nl\nl\nl\n", A,
          stdout=SHOWN[0] + b"%%" + b"d <\n%" + b"> f\n%"),
    merge("s-then-v", b"s\nv\nr\nr\nr\n", B,
          stdout=SHOWN[0] + b"%%%" + SHOWN[1] + b"%" + SHOWN[2] + b"%"),
    merge("suppress-option", b"r\nr\nr\n", B, args=MERJO + ["-s"],
          stdout=b"c1,1 b|B\n%d <\n%> f\n%"),
    # "ed": each side headed by its name and line numbers; a side without
    # lines gets no header.
    merge("ed-headers", b"ed\ned\ned\n",
          b"a\n--- a 2\nb\n+++ b 2\nB\nedited 1\nc\n--- a 4\nd\nedited 1\ne\n+++ b 5\nf\nedited 1\n",
          env=ED_ENV, files=base(**EDITOR), tmp_empty=True,
          extra={"edits.log": b"--- a 2\nb\n+++ b 2\nB\n--- a 4\nd\n+++ b 5\nf\n"}),
    merge_check("ed-header-ranges", MERJO + ["a", "b"], stdin=b"ed\n", env=ED_ENV,
                files={"a": A8, "b": B8, "kelvo": File(FAKE_KELVO, 0o755),
                       "kelvo.listing": LISTING8, **EDITOR},
                stdout=b"1\n2\n3\n4\n5|X\n6<\n7<\n%8\n", status=1,
                out=b"1\n2\n3\n4\n--- a 5,7\n5\n6\n7\n+++ b 5\nX\nedited 1\n8\n"),
    merge("edit-commands", b"eb\nel\n e  r \n", b"a\nb\nB\nedited 1\nc\nd\nedited 1\ne\nf\nedited 1\n",
          env=ED_ENV, files=base(**EDITOR), tmp_empty=True),
    merge("edit-commands-digits", b"e1\ne2\ne\n", b"a\nb\nedited 1\nc\nedited 1\ne\nedited 1\n",
          env=ED_ENV, files=base(**EDITOR), tmp_empty=True,
          extra={"edits.log": b"b\n"}),
    # EDITOR's words are split without a shell: no metacharacter acts.
    merge("editor-words", b"e\nr\nr\n", b"a\n--flag\nc\ne\nf\n",
          env={"EDITOR": " ./ed2.sh\t--flag "},
          files=base(**{"ed2.sh": editor('echo "$1" > "$2"\n')})),
    merge("editor-no-shell", b"e\n", b"a\n", stdout=SHOWN[0] + b"%",
          stderr=b"merjo: subsidiary program './ed.sh;touch pwned' not found\n", status=2,
          env={"EDITOR": "./ed.sh;touch pwned"}, files=base(**EDITOR), tmp_empty=True,
          extra={"pwned": None}),
    merge("editor-fails", b"e\n", b"a\n", stdout=SHOWN[0] + b"%",
          stderr=b"merjo: subsidiary program './bad.sh' failed (exit status 1)\n", status=2,
          env={"EDITOR": "./bad.sh"}, files=base(**{"bad.sh": editor("exit 1\n")}),
          tmp_empty=True),
    merge("editor-empty", b"e\n", b"a\n", stdout=SHOWN[0] + b"%",
          stderr=b"merjo: subsidiary program '' not found\n", status=2, env={"EDITOR": ""},
          tmp_empty=True),
    merge("editor-not-executable", b"e\n", b"a\n", stdout=SHOWN[0] + b"%",
          stderr=b"merjo: subsidiary program './plain' could not be invoked\n", status=2,
          env={"EDITOR": "./plain"}, files=base(plain=b"text\n"), tmp_empty=True),
    merge("tmpdir-missing", b"e\n", b"a\n", stdout=SHOWN[0] + b"%",
          stderr=b"merjo: mkstemp: No such file or directory\n", status=2,
          env={"TMPDIR": "nowhere", "EDITOR": "./ed.sh"}, files=base(**EDITOR)),
    merge("temporary-file-reused", b"e\ne\ne\n", b"a\nedited 1\nc\nedited 1\ne\nedited 1\n",
          env={"EDITOR": "./ed3.sh"},
          files=base(**{"ed3.sh": editor('echo "$1" >> names\necho "edited $#" > "$1"\n')}),
          tmp_empty=True),
    # Identical files: every run common, no prompt, the status of the comparer.
    merge_check("identical", MERJO + ["a", "b"], stdin=b"",
                files={"a": A, "b": A, "kelvo": File(FAKE_KELVO, 0o755), "kelvo.status": b"0\n",
                       "kelvo.listing": b"i5,5\n1\n2\n3\n4\n5\n"},
                stdout=b"1\n2\n3\n4\n5\n", status=0, out=A),
    merge_check("empty-files", MERJO + ["a", "b"],
                files={"a": b"", "b": b"", "kelvo": File(FAKE_KELVO, 0o755),
                       "kelvo.status": b"0\n", "kelvo.listing": b""}, status=0, out=b""),
    merge_check("message-line", MERJO + ["a", "b"],
                files={"a": b"\0x", "b": b"\0y", "kelvo": File(FAKE_KELVO, 0o755),
                       "kelvo.listing": b" Binary files a and b differ\n"},
                stdout=b"Binary files a and b differ\n", status=1, out=b""),
    merge_check("last-lines-without-newline", MERJO + ["a", "b"], stdin=b"r\n",
                files={"a": b"x\ny", "b": b"x\nz", "kelvo": File(FAKE_KELVO, 0o755),
                       "kelvo.listing": b"i1,1\nx x\nc1,1\ny|z"},
                stdout=b"x x\ny|z%", status=1, out=b"x\nz"),
    # -l: the comparer shows a common run by its FILE1 lines only, even
    # when an ignored blank line makes FILE2's side longer.
    merge_check("left-column-uneven-run", MERJO + ["-l", "-B", "a", "b"], stdin=b"r\n",
                files={"a": b"p\nq\nold\n", "b": b"p\n\nq\nnew\n",
                       "kelvo": File(FAKE_KELVO, 0o755),
                       "kelvo.listing": b"i2,3\np (\nq (\nc1,1\nold|new\n"},
                stdout=b"p (\nq (\nold|new\n%", status=1, out=b"p\nq\nnew\n",
                extra={"kelvo.args": b"--left-column\n-B\n--merjo-merge-assist\n--\na\nb\n"}),
    merge("comparer-arguments", b"r\nr\nr\n", B, args=MERJO + ["-s", "-W", "-w", "40"],
          stdout=b"c1,1 b|B\n%d <\n%> f\n%",
          extra={"kelvo.args": b"-w\n-W\n40\n--merjo-merge-assist\n--\na\nb\n"}),
] + [
    merge(name, b"", None, stdout=b"", stderr=err, status=2,
          files=base(**{"kelvo.listing": listing}))
    for name, listing, err in [
        ("listing-bad-kind", b"x1,1\n", b"merjo: x1,1\n"),
        ("listing-one-count", b"c1\n", b"merjo: c1\n"),
        ("listing-negative", b"c-1,1\n", b"merjo: c-1,1\n"),
        ("listing-empty-count", b"i,1\n", b"merjo: i,1\n"),
        ("listing-trailing-text", b"i1,1 \n", b"merjo: i1,1 \n"),
        ("listing-overflow", b"i99999999999999999999,1\n", b"merjo: i99999999999999999999,1\n"),
        ("listing-percent-is-text", b"c%s%n,1\n", b"merjo: c%s%n,1\n"),
        ("listing-line-too-long", b"i1,1" + b"0" * 251 + b"\n", b""),
        ("listing-cut-off", b"i1,1", b""),
    ]
] + [
    merge_check("longest-listing-line", MERJO + ["a", "b"],
                files={"a": b"x\n", "b": b"x\n", "kelvo": File(FAKE_KELVO, 0o755),
                       "kelvo.status": b"0\n", "kelvo.listing": b"i" + b"0" * 250 + b"1,1\nx\n"},
                stdout=b"x\n", status=0, out=b"x\n"),
    merge_check("comparer-not-found", ["merjo", "--kelvo-program=./nosuch", "-o", "out", "a", "b"],
                files={"a": A, "b": B},
                stderr=b"merjo: subsidiary program './nosuch' not found\n", status=2, out=b""),
    merge_check("comparer-trouble", MERJO + ["a", "b"],
                files=base(**{"kelvo.status": b"2\n", "kelvo.listing": b""}),
                stderr=b"merjo: subsidiary program './kelvo' failed (exit status 2)\n", status=2,
                out=b""),
    # Operands: a directory takes the other operand's last component.
    merge_check("directory-operand", MERJO + ["d", "x/b"], stdin=b"ed\n", env=ED_ENV,
                files={"d/b": b"1\n", "x/b": b"2\n", "kelvo": File(FAKE_KELVO, 0o755),
                       "kelvo.listing": b"c1,1\n1|2\n", **EDITOR},
                stdout=b"1|2\n%", status=1, out=b"--- d/b 1\n1\n+++ x/b 1\n2\nedited 1\n",
                extra={"kelvo.args": b"--merjo-merge-assist\n--\nd\nx/b\n"}),
    merge_check("directory-operand-slash", MERJO + ["x/b", "d/"], stdin=b"ed\n", env=ED_ENV,
                files={"d/b": b"1\n", "x/b": b"2\n", "kelvo": File(FAKE_KELVO, 0o755),
                       "kelvo.listing": b"c1,1\n2|1\n", **EDITOR},
                stdout=b"2|1\n%", status=1, out=b"--- x/b 1\n2\n+++ d/b 1\n1\nedited 1\n"),
    merge_check("two-directories", MERJO + ["d", "e"], files={"d": Dir(), "e": Dir()},
                stderr=b"merjo: both files to be compared are directories\n", status=2),
    merge_check("standard-input", MERJO + ["-", "b"], files={"b": b""},
                stderr=b"merjo: cannot interactively merge standard input\n", status=2),
    merge_check("standard-input-second", MERJO + ["b", "-"], files={"b": b""},
                stderr=b"merjo: cannot interactively merge standard input\n", status=2),
    merge_check("missing-file", MERJO + ["nosuch", "b"], files={"b": b""},
                stderr=b"merjo: nosuch: No such file or directory\n", status=2),
    merge_check("output-unwritable", ["merjo", "-o", "no/out", "a", "b"],
                files={"a": b"", "b": b""},
                stderr=b"merjo: no/out: No such file or directory\n", status=2),
]

# Writing the merge over an input would empty it before it is read.
CASES += [
    merge_check("output-is-" + which, ["merjo", "-o", target, "a", "b"],
                files={"a": b"1\n", "b": b"2\n", "l": harness.Symlink("b")},
                stderr=b"merjo: output file '%s' is also an input file\n" % target.encode(),
                status=2, extra={"a": b"1\n", "b": b"2\n"})
    for which, target in [("file1", "a"), ("file2", "./b"), ("link-to-file2", "l")]
]

# Write failures end the merge with status 2 and the system's reason.
CASES.append(merge_check("output-device-full", ["merjo", "--kelvo-program=./kelvo", "-o", "/dev/full",
                                                "a", "b"], stdin=b"r\nr\nr\n", files=base(),
                         stdout=ALL_SHOWN, stderr=b"merjo: fclose: No space left on device\n",
                         status=2))


def display_device_full(ctx):
    import os
    import subprocess
    harness.make_files(ctx.workdir, base())
    with open("/dev/full", "wb") as full:
        proc = subprocess.run(MERJO + ["a", "b"], executable=os.path.join(ctx.bindir, "merjo"),
                              input=b"r\nr\nr\n", stdout=full, stderr=subprocess.PIPE,
                              cwd=ctx.workdir, env=ctx.env(), timeout=60)
    assert (proc.returncode, proc.stderr) == (
        2, b"merjo: write failed: No space left on device\n"), (proc.returncode, proc.stderr)


CASES.append(harness.Check("display-device-full", display_device_full))


def closed_standard_input(ctx):
    """With standard input closed, no input file takes its place: the first
    prompt meets end of input and the merge stops there."""
    import os
    import subprocess
    # FILE1 outgrows one block, so a command reader on its descriptor would
    # see its lines.
    big = b"a\n" + b"x\n" * 40000
    harness.make_files(ctx.workdir, base(a=big, **{
        "kelvo.listing": b"i1,1\ni1,1 common a\nc1,1\nc1,1 b|B\n" + b"x\n" * 39999}))
    proc = subprocess.run(["sh", "-c", 'exec "$0" "$@" <&-', os.path.join(ctx.bindir, "merjo")]
                          + MERJO[1:] + ["a", "b"], capture_output=True, cwd=ctx.workdir,
                          env=ctx.env(), timeout=60)
    assert (proc.returncode, proc.stdout, proc.stderr) == (2, SHOWN[0] + b"%", b""), proc
    assert ctx.read("out") == b"a\n", ctx.read("out")


CASES.append(harness.Check("closed-standard-input", closed_standard_input))


A3 = b"a\nb\nc\n"
B3 = b"a\nB\nc\n"
LISTING3 = b"i1,1\na a\nc1,1\nb|B3\ni1,1\nc c\n"
SAME3 = b"i3,3\na a\nb b\nc c\n"


def closed_stdout(name, listing, b, stdin, stderr, out):
    """merjo run with descriptor 1 closed: the display cannot be written,
    which is trouble (status 2), and none of it lands in the output file."""
    def fn(ctx):
        harness.make_files(ctx.workdir, {"a": A3, "b": b, "kelvo": File(FAKE_KELVO, 0o755),
                                         "kelvo.listing": listing,
                                         "kelvo.status": b"0\n" if b == A3 else b"1\n"})
        proc = subprocess.run(["merjo", "--kelvo-program=./kelvo", "-o", "out", "a", "b"],
                              executable=os.path.join(ctx.bindir, "merjo"), input=stdin,
                              capture_output=True, cwd=ctx.workdir, env=ctx.env(), timeout=60,
                              preexec_fn=lambda: os.close(1))
        assert (proc.returncode, proc.stdout, proc.stderr) == (2, b"", stderr), proc
        assert ctx.read("out") == out, ctx.read("out")
    return harness.Check(name, fn)


CASES += [
    closed_stdout("closed-stdout-identical", SAME3, A3, b"",
                  b"merjo: standard output: Bad file descriptor\n", A3),
    closed_stdout("closed-stdout-at-prompt", LISTING3, B3, b"r\n",
                  b"merjo: write failed: Bad file descriptor\n", b"a\n"),
    # A3 null byte after "e" is not one of the letters that may follow it.
    merge_check("e-then-null-byte", ["merjo", "--kelvo-program=./kelvo", "-o", "out", "a", "b"],
                stdin=b"e\0\nr\n",
                files={"a": A3, "b": B3, "kelvo": File(FAKE_KELVO, 0o755), "kelvo.listing": LISTING3},
                stdout=b"a a\nb|B3\n%%c c\n", stderr=HELP_TEXT, status=1, out=B3),
]


def empty_tmpdir(ctx):
    """An empty TMPDIR counts as unset: the temporary file is made in
    /var/tmp (not in the root directory) and removed at the end."""
    harness.make_files(ctx.workdir, {"a": A3, "b": B3, "kelvo": File(FAKE_KELVO, 0o755),
                                     "kelvo.listing": LISTING3,
                                     "ed.sh": editor('echo "$1" > name.log\necho new > "$1"\n')})
    status, out, err = ctx.run(["merjo", "--kelvo-program=./kelvo", "-o", "out", "a", "b"],
                               stdin=b"e\n", env={"TMPDIR": "", "EDITOR": "./ed.sh"})
    assert (status, out, err) == (1, b"a a\nb|B3\n%c c\n", b""), (status, out, err)
    assert ctx.read("out") == b"a\nnew\nc\n", ctx.read("out")
    name = ctx.read("name.log").decode().rstrip("\n")
    assert re.fullmatch(r"/var/tmp//merjo[^/]{6}", name), name
    assert not os.path.exists(name), name + " left behind"


CASES.append(harness.Check("empty-tmpdir", empty_tmpdir))


def prompts_before_help_and_editor(ctx):
    """With every answer given at once, the rows and prompts are written
    late, in blocks, but still before the help that a bad command brings
    (standard output and error going to one pipe) and before anything an
    editor writes to the same terminal."""
    harness.make_files(ctx.workdir, base(**{"ed.sh": editor('echo "editor ran" >&2\n')}))
    proc = subprocess.run(MERJO + ["a", "b"], executable=os.path.join(ctx.bindir, "merjo"),
                          input=b"x\nr\ner\nr\n", stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, cwd=ctx.workdir,
                          env=ctx.env({"EDITOR": "./ed.sh"}), timeout=60)
    want = (SHOWN[0] + b"%" + HELP_TEXT + b"%" + SHOWN[1] + b"%" + b"editor ran\n" + SHOWN[2]
            + b"%")
    assert (proc.returncode, proc.stdout) == (1, want), (proc.returncode, proc.stdout)


CASES.append(harness.Check("prompts-before-help-and-editor", prompts_before_help_and_editor))
