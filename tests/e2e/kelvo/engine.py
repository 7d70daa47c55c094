"""kelvo's two-file pipeline: binary files and the byte-wise comparison
(the bytes of the first look at each file start the first compared block;
an absent side against a pipe is compared by reading, not by sizes), the
discarding and shifting of change runs, changes that do not count under -B
and -I (with the -I pattern syntax: basic expressions where \\+ and \\? are
operators, character classes, \\{m,n\\} intervals, a newline separating
alternatives, case significant even with -i, several -I joined as
alternatives), the change list order of ed scripts, the missing-newline
diagnostic of ed-style output, and an ed round trip over generated files.
"""

import random
import subprocess

from harness import Case, Check

BIN_A = b"\0abc\n" * 3
BIN_B = b"\0abd\n" * 3

CASES = [
    # Binary path.
    Case("binary_identical", ["kelvo", "a", "b"], files={"a": BIN_A, "b": BIN_A}),
    Case("binary_same_size_differ", ["kelvo", "a", "b"], files={"a": BIN_A, "b": BIN_B},
         stdout="Binary files a and b differ\n", status=2),
    Case("binary_sizes_differ", ["kelvo", "a", "b"], files={"a": BIN_A, "b": BIN_A + b"x"},
         stdout="Binary files a and b differ\n", status=2),
    Case("binary_brief", ["kelvo", "--brief", "a", "b"], files={"a": BIN_A, "b": BIN_B},
         stdout="Files a and b differ\n", status=1),
    Case("binary_labels", ["kelvo", "--label=OLD", "--label=NEW", "a", "b"],
         files={"a": BIN_A, "b": BIN_B}, stdout="Binary files OLD and NEW differ\n", status=2),
    Case("brief_labels", ["kelvo", "-q", "--label", "OLD", "--label", "NEW", "a", "b"],
         files={"a": "x\n", "b": "y\n"}, stdout="Files OLD and NEW differ\n", status=1),
    # A pipe is not a regular file: the blocks are compared, not the sizes.
    Case("binary_pipe_against_file", ["kelvo", "-", "b"], files={"b": BIN_A * 5000},
         stdin=BIN_A * 5000),
    Case("binary_pipe_against_file_differs", ["kelvo", "-", "b"], files={"b": BIN_A * 5000},
         stdin=BIN_A * 4999 + BIN_B, stdout="Binary files - and b differ\n", status=2),
    # Larger than any block: the loop runs several rounds; the difference
    # is in the last one.
    Case("binary_many_blocks", ["kelvo", "a", "b"],
         files={"a": b"\0" * 300000 + b"a", "b": b"\0" * 300000 + b"b"},
         stdout="Binary files a and b differ\n", status=2),
    Case("binary_against_absent", ["kelvo", "-N", "a", "gone"], files={"a": BIN_A},
         stdout="Binary files a and gone differ\n", status=2),
    Case("text_option_compares_lines", ["kelvo", "-a", "a", "b"],
         files={"a": b"x\n\0\n", "b": b"y\n\0\n"}, stdout=b"1c1\n< x\n---\n> y\n", status=1),
    # The same file twice.
    Case("same_file_twice", ["kelvo", "a", "a"], files={"a": "one\ntwo\n"}),
    # Changes that do not count.
    Case("blank_lines_ignored", ["kelvo", "-B", "a", "b"],
         files={"a": "x\n\n\ny\n", "b": "x\ny\n"}),
    Case("blank_lines_ignored_unified", ["kelvo", "-B", "-u", "a", "b"],
         files={"a": "x\n\n\ny\n", "b": "x\ny\n"}),
    Case("blank_lines_counted", ["kelvo", "a", "b"], files={"a": "x\n\ny\n", "b": "x\ny\n"},
         stdout="2d1\n< \n", status=1),
    Case("matching_lines_ignored", ["kelvo", "-I", "^#", "a", "b"],
         files={"a": "#one\nk\n", "b": "#two\nk\n"}),
    Case("matching_lines_brief", ["kelvo", "-q", "-I", "^#", "a", "b"],
         files={"a": "#one\nk\n", "b": "#two\nk\n"}),
    # The first run is ignorable, the second is not: status 1 and the
    # printer sees both runs (the normal listing leaves out the first).
    Case("second_run_counts", ["kelvo", "-B", "a", "b"],
         files={"a": "a\n\nb\nc\nd\ne\n", "b": "a\nb\nc\nd\nE\n"},
         stdout="6c5\n< e\n---\n> E\n", status=1),
    # With context enough to join them, both runs form one hunk, which is
    # shown whole because one of its changes counts.
    Case("second_run_counts_joined_hunk", ["kelvo", "-B", "-U4", "--label=A", "--label=B", "a", "b"],
         files={"a": "a\n\nb\nc\nd\ne\n", "b": "a\nb\nc\nd\nE\n"},
         stdout="--- A\n+++ B\n@@ -1,6 +1,5 @@\n a\n-\n b\n c\n d\n-e\n+E\n", status=1),
    # Among equal lines an insertion is listed as low as it can go.
    Case("insertion_among_equal_lines", ["kelvo", "a", "b"],
         files={"a": "x\nA\nA\ny\n", "b": "x\nA\nA\nA\ny\n"}, stdout="3a4\n> A\n", status=1),
    Case("insertion_among_equal_lines_minimal", ["kelvo", "-d", "a", "b"],
         files={"a": "x\nA\nA\ny\n", "b": "x\nA\nA\nA\ny\n"}, stdout="3a4\n> A\n", status=1),
    # ed scripts list the changes last first.
    Case("ed_descending", ["kelvo", "-e", "a", "b"],
         files={"a": "1\n2\n3\n4\n", "b": "1\nX\n3\nY\n"}, stdout="4c\nY\n.\n2c\nX\n.\n",
         status=1),
    Case("forward_ed_ascending", ["kelvo", "-f", "a", "b"],
         files={"a": "1\n2\n3\n4\n", "b": "1\nX\n3\nY\n"}, stdout="c2\nX\n.\nc4\nY\n.\n",
         status=1),
    # ed-style output completes a missing last newline and says so.
    Case("ed_old_lacks_newline", ["kelvo", "-e", "a", "b"],
         files={"a": "a\nb", "b": "a\nc\n"}, stdout="2c\nc\n.\n",
         stderr="kelvo: a: No newline at end of file\n", status=2),
    Case("ed_both_lack_newline", ["kelvo", "-e", "--label=L0", "--label=L1", "a", "b"],
         files={"a": "a\nb", "b": "a\nc"}, stdout="2c\nc\n.\n",
         stderr="kelvo: L0: No newline at end of file\nkelvo: L1: No newline at end of file\n",
         status=2),
    Case("forward_ed_new_lacks_newline", ["kelvo", "-f", "a", "b"],
         files={"a": "a\nb\n", "b": "a\nc"}, stdout="c2\nc\n.\n",
         stderr="kelvo: b: No newline at end of file\n", status=2),
    Case("normal_lacking_newline_no_diagnostic", ["kelvo", "a", "b"],
         files={"a": "a\nb", "b": "a\nb"}),
]


def _edit(rng, lines):
    out = list(lines)
    for _ in range(rng.randrange(0, 12)):
        at = rng.randrange(0, len(out) + 1)
        op = rng.randrange(3)
        word = "%s\n" % rng.choice("abcdefgh")
        if op == 0 and at < len(out):
            del out[at]
        elif op == 1:
            out.insert(at, word)
        elif at < len(out):
            out[at] = word
    return out


def _ed_round_trip(ctx, corrupt):
    rng = random.Random(20261220)
    for round_no in range(60):
        old = ["%s\n" % rng.choice("abcdefgh") for _ in range(rng.randrange(0, 30))]
        new = _edit(rng, old)
        ctx.write("old", "".join(old).encode())
        ctx.write("new", "".join(new).encode())
        status, script, err = ctx.run(["kelvo", "-e", "old", "new"])
        assert status == (1 if old != new else 0), (status, err)
        if corrupt and script:
            script = b"\n".join(script.split(b"\n")[1:])
        subprocess.run(["ed", "-s", ctx.path("old")], input=script + b"w\nq\n",
                       capture_output=True, check=False)
        if ctx.read("old") != "".join(new).encode():
            raise AssertionError("round %d: ed script does not rebuild the new file" % round_no)


def _changed_lines(script):
    """Deleted plus inserted lines of an ed script."""
    total, lines, i = 0, script.split(b"\n"), 0
    while i < len(lines) and lines[i]:
        cmd = lines[i].decode()
        i += 1
        first, _, last = cmd[:-1].partition(",")
        if cmd[-1] in "cd":
            total += int(last or first) - int(first) + 1
        if cmd[-1] in "ac":
            while lines[i] != b".":
                total += 1
                i += 1
            i += 1
    return total


def _large_round_trip(ctx):
    """Files large and different enough that the search gives up
    optimality (cost limit, and the snake heuristic with -H): the script
    must still rebuild the new file; with -d it is also no longer."""
    rng = random.Random(4242)
    old = ["line %d\n" % rng.randrange(3000) for _ in range(20000)]
    new = []
    for i, line in enumerate(old):
        stretch = (i // 400) % 3  # equal, lightly and heavily edited stretches
        rate = (0.0, 0.05, 0.5)[stretch]
        if rng.random() < rate:
            if rng.random() < 0.5:
                new.append("new %d\n" % rng.randrange(3000))
            continue
        new.append(line)
    ctx.write("old", "".join(old).encode())
    ctx.write("new", "".join(new).encode())
    sizes = {}
    for opts in ([], ["-H"], ["-d"]):
        status, script, err = ctx.run(["kelvo", "-e"] + opts + ["old", "new"])
        assert status == 1 and not err, (opts, status, err)
        ctx.write("work", "".join(old).encode())
        subprocess.run(["ed", "-s", ctx.path("work")], input=script + b"w\nq\n",
                       capture_output=True, check=False)
        if ctx.read("work") != "".join(new).encode():
            raise AssertionError("kelvo -e %s: script does not rebuild the new file" % opts)
        sizes[tuple(opts)] = _changed_lines(script)
    assert sizes[("-d",)] <= min(sizes.values()), sizes


def _blank_only_changes(ctx, options):
    """Files that differ only in added blank lines: with -B nothing counts;
    one more change of a text line makes them differ again."""
    rng = random.Random(77)
    for round_no in range(40):
        text = ["%s\n" % rng.choice("abcdefgh") for _ in range(rng.randrange(1, 40))]
        old, new = list(text), list(text)
        # Blank lines added to one side only, so that a shortest script
        # consists of them alone.
        side = rng.choice((old, new))
        for _ in range(rng.randrange(1, 6)):
            side.insert(rng.randrange(len(side) + 1), "\n")
        ctx.write("old", "".join(old).encode())
        ctx.write("new", "".join(new).encode())
        status, out, err = ctx.run(["kelvo"] + options + ["old", "new"])
        if (status, out, err) != (0, b"", b""):
            raise AssertionError("round %d: blank lines counted: %r" % (round_no, (status, out)))
        new[rng.randrange(len(new))] = "changed\n"
        ctx.write("new", "".join(new).encode())
        status, out, err = ctx.run(["kelvo"] + options + ["old", "new"])
        if status != 1 or not out:
            raise AssertionError("round %d: a real change did not count" % round_no)


def _blank_only_changes_corrupted(ctx):
    try:
        _blank_only_changes(ctx, [])
    except AssertionError:
        return
    raise AssertionError("blank-line differences went unnoticed without -B")


def _ed_round_trip_corrupted(ctx):
    try:
        _ed_round_trip(ctx, corrupt=True)
    except AssertionError:
        return
    raise AssertionError("a corrupted ed script went unnoticed")


CASES += [
    Check("ed_round_trip", lambda ctx: _ed_round_trip(ctx, corrupt=False)),
    Check("ed_round_trip_corrupted_is_caught", _ed_round_trip_corrupted),
    Check("large_round_trip_with_shortcuts", _large_round_trip),
    Check("blank_only_changes_do_not_count", lambda ctx: _blank_only_changes(ctx, ["-B"])),
    Check("blank_only_changes_unified", lambda ctx: _blank_only_changes(ctx, ["-B", "-u"])),
    Check("blank_only_changes_check_can_fail", _blank_only_changes_corrupted),
]


REST = b"\0" * 300000
# The only difference lies in the first buffer-full; everything after it
# is equal, so a block loop that lost those bytes would call them equal.
FIRST_A = b"y" * 4096 + REST
FIRST_B = b"y" * 10 + b"\0" + b"y" * 4085 + REST

CASES += [
    Case("difference_in_first_buffer", ["kelvo", "a", "b"], files={"a": FIRST_A, "b": FIRST_B},
         stdout="Binary files a and b differ\n", status=2),
    Case("difference_in_first_buffer_of_pipe", ["kelvo", "-", "b"], files={"b": FIRST_B},
         stdin=FIRST_A, stdout="Binary files - and b differ\n", status=2),
    # An absent side has size 0 but a pipe's size says nothing: the pipe
    # is read and its bytes decide.
    Case("pipe_against_absent", ["kelvo", "-N", "-", "gone"], stdin=b"\0abc\n",
         stdout="Binary files - and gone differ\n", status=2),
    Case("absent_against_pipe_labels", ["kelvo", "-N", "--label=L0", "--label=L1", "gone", "-"],
         stdin=b"\0abc\n", stdout="Binary files L0 and L1 differ\n", status=2),
    Case("empty_pipe_against_absent_brief", ["kelvo", "-q", "-N", "-", "gone"], stdin=b""),
    # Equal text whose last lines lack their newline: the script is empty,
    # yet both last lines were completed for it, and the run says so.
    Case("ed_no_change_lacking_newlines", ["kelvo", "-e", "a", "b"], files={"a": "x", "b": "x"},
         stderr="kelvo: a: No newline at end of file\nkelvo: b: No newline at end of file\n",
         status=2),
]


FOO_PAIR = {"a": b"x\nfoo1\ny\n", "b": b"x\nfoo22\ny\n"}
FOO_LISTING = b"2c2\n< foo1\n---\n> foo22\n"


def ignored_with(name, *args):
    return Case(name, ["kelvo"] + list(args) + ["a", "b"], files=FOO_PAIR)


def listed_with(name, *args):
    return Case(name, ["kelvo"] + list(args) + ["a", "b"], stdout=FOO_LISTING, status=1,
                files=FOO_PAIR)


CASES += [
    ignored_with("class-and-plus", "-I", "foo[[:digit:]]\\+"),
    listed_with("plain-plus-is-literal", "-I", "foo[0-9]+"),
    ignored_with("optional", "-I", "foo2\\?[12]"),
    listed_with("plain-question-mark-is-literal", "-I", "foo2?[12]"),
    ignored_with("interval", "-I", "^fo\\{2\\}[0-9]\\{1,2\\}$"),
    listed_with("interval-too-short", "-I", "^fo\\{2\\}[0-9]\\{2\\}$"),
    ignored_with("newline-separates-alternatives", "-I", "bar\nfoo"),
    ignored_with("bar-separates-alternatives", "-I", "foo1\\|foo22"),
    listed_with("case-counts-with-ignore-case", "-i", "-I", "FOO"),
    # Several -I: a line is ignorable when any of them matches it.
    ignored_with("several-patterns", "-I", "foo1", "-I", "foo22"),
    listed_with("one-pattern-of-two-lines", "-I", "foo1"),
]


def one_word_a_line(words):
    return "".join(w + "\n" for w in words.split()).encode()


CASES += [
    # Discarding: a line occurring five times in the other file still
    # counts as common; the shortest listing keeps P in line with one of
    # b's five.  Were five already "many", one twelve-line change would
    # come out instead.
    Case("five-occurrences-are-common", ["kelvo", "a", "b"],
         files={"a": one_word_a_line("u v w P x y z"), "b": one_word_a_line("P P P P P")},
         stdout=b"1,3d0\n< u\n< v\n< w\n5,7c2,5\n< x\n< y\n< z\n---\n> P\n> P\n> P\n> P\n",
         status=1),
    # Shifting: the change of a slides up to face the change of b at line
    # 1, above the lowest place it could lie.
    Case("shift-aligns-above-lowest-place", ["kelvo", "a", "b"],
         files={"a": one_word_a_line("b b a"), "b": one_word_a_line("a b a b")},
         stdout=b"1c1\n< b\n---\n> a\n3a4\n> b\n", status=1),
]

