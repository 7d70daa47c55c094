"""The runs the fault-injection suite fails calls in.

Each scenario is a command line with its inputs: small files created in
the run's own working directory, optional large files shared by every run
of the scenario (created once, only read), standard input and extra
environment.  The inputs are built so that the clean run reaches each
program's main paths: changed, added and deleted lines, a conflict for
kelvo3 -m, an answer of each kind for merjo, an edited hunk through the
editor, and for octra -l files long enough to be compared mapped.
"""

import os
import re

MIB = 1 << 20


def lines(words):
    return "".join(w + "\n" for w in words).encode()


BASE = ["line %d" % i for i in range(1, 41)]


def edited(changes):
    out = list(BASE)
    for index, text in sorted(changes.items(), reverse=True):
        if text is None:
            del out[index]
        else:
            out[index] = text
    return out


OLD = lines(BASE)
NEW = lines(edited({3: "line four", 10: None, 25: "line 26 changed", 39: "the end"})
            + ["appended"])

MINE = lines(edited({3: "mine 4", 20: "mine 21"}))
YOURS = lines(edited({3: "yours 4", 30: "yours 31"}))

TREE = {
    "d1/same": OLD,
    "d1/changed": OLD,
    "d1/only1": b"only in d1\n",
    "d1/sub/deep": OLD,
    "d1/sub/gone": b"x\n",
    "d1/link": ("symlink", "same"),
    "d2/same": OLD,
    "d2/changed": NEW,
    "d2/only2": b"only in d2\n",
    "d2/sub/deep": NEW,
    "d2/sub/new": b"y\n",
    "d2/link": ("symlink", "changed"),
}

# The editor stand-in appends a line to the text it is given.
EDITOR = ("#!/bin/sh\nprintf 'edited by the editor\\n' >> \"$1\"\n", 0o755)


def big_pair(root):
    """Two files of 80 MiB, equal but for a few bytes past the mapped chunks."""
    paths = [os.path.join(root, "big1"), os.path.join(root, "big2")]
    block = bytes(range(256)) * (MIB // 256)
    for n, path in enumerate(paths):
        with open(path, "wb") as f:
            for _ in range(80):
                f.write(block)
            f.write(b"tail %d\n" % n)
        if n == 1:
            with open(path, "r+b") as f:
                for pos in (70 * MIB + 5, 75 * MIB + 77):
                    f.seek(pos)
                    f.write(b"!")
    return paths


def large_pair(root):
    """Two files of 6 MiB of distinct lines with scattered changes: several
    read blocks each, and storage large enough to be mapped."""
    lines_a = [b"%07d some text to make the line longer\n" % i for i in range(150000)]
    lines_b = list(lines_a)
    for i in range(1000, 150000, 9973):
        lines_b[i] = b"changed %d\n" % i
    del lines_b[77777:77790]
    for name, data in (("large1", lines_a), ("large2", lines_b)):
        with open(os.path.join(root, name), "wb") as f:
            f.write(b"".join(data))


def undated(text):
    """A paginated listing without the pager's page-header dates."""
    return re.sub(rb"(?m)^\d{4}-\d\d-\d\d \d\d:\d\d ", b"DATE ", text)


class Scenario:
    def __init__(self, name, args, files=None, stdin=None, env=None, shared=None,
                 timeout=20, normalise=None, calls=None):
        self.name = name
        self.args = args
        self.files = files or {}
        self.stdin = stdin
        self.env = env or {}
        self.shared = shared  # function(root) making the shared files
        self.timeout = timeout
        self.normalise = normalise  # function(stdout) dropping what varies between runs
        self.calls = calls  # the call families swept (default all, and alloc)

    @property
    def program(self):
        return self.args[0]


# A function moved from one file of a tree to another, a third pair only
# changed, and entries on one side: the moved lines are gathered across the
# pairs before the first is written.
FUNCTION = ["static int compute_total(int count)", "{", "  int total = 0;",
            "  for (int i = 0; i < count; i++)", "    total += weight(i);", "  return total;", "}"]
MOVED_TREE = {
    "d1/one.c": lines(["int a;"] + FUNCTION + ["int b;"]),
    "d2/one.c": lines(["int a;", "int b;"]),
    "d1/three.c": OLD,
    "d2/three.c": NEW,
    "d1/sub/two.c": lines(["int c;", "int d;"]),
    "d2/sub/two.c": lines(["int c;"] + FUNCTION + ["int d;"]),
    "d1/only1": b"only in d1\n",
    "d2/same": OLD,
    "d1/same": OLD,
}
MOVED_ARGS = ["kelvo", "-r", "--color=always", "--color-moved", "d1", "d2"]

PAIR = {"a": OLD, "b": NEW}
THREE = {"mine": MINE, "older": OLD, "yours": YOURS}

SCENARIOS = [
    Scenario("kelvo.normal", ["kelvo", "a", "b"], PAIR),
    Scenario("kelvo.unified", ["kelvo", "-u", "a", "b"], PAIR),
    Scenario("kelvo.side_by_side", ["kelvo", "-y", "a", "b"], PAIR),
    Scenario("kelvo.unified_color", ["kelvo", "--color=always", "-u", "a", "b"], PAIR),
    Scenario("kelvo.side_by_side_color", ["kelvo", "--color=always", "-y", "a", "b"], PAIR),
    Scenario("kelvo.ed_script", ["kelvo", "-e", "a", "b"], PAIR),
    Scenario("kelvo.context_functions", ["kelvo", "-c", "-p", "a", "b"], PAIR),
    Scenario("kelvo.ignore_matching", ["kelvo", "-I", "^line [0-9]*$", "-I", "appended", "a", "b"],
             PAIR),
    Scenario("kelvo.if_then_else", ["kelvo", "-D", "X", "a", "b"], PAIR),
    Scenario("kelvo.recursive", ["kelvo", "-r", "d1", "d2"], TREE),
    Scenario("kelvo.recursive_brief", ["kelvo", "-rq", "d1", "d2"], TREE),
    # The walk on worker processes, forced on the small tree: a worker
    # that cannot start, write or read gives its entries back to the walk.
    Scenario("kelvo.recursive_workers", ["kelvo", "-r", "d1", "d2"], TREE,
             env={"TESSARY_THREADS": "3", "TESSARY_THREAD_MIN_BYTES": "0"}),
    Scenario("kelvo.excluded", ["kelvo", "-r", "-x", "o*", "-x", "[s]ub", "d1", "d2"], TREE,
             env={"LC_ALL": "C.UTF-8"}),
    Scenario("kelvo.from_file", ["kelvo", "--from-file=a", "b", "d2/changed"],
             dict(TREE, a=OLD, b=NEW)),
    Scenario("kelvo.recursive_links", ["kelvo", "-r", "--no-dereference", "d1", "d2"], TREE),
    Scenario("kelvo.recursive_moved", MOVED_ARGS, MOVED_TREE, env={"TESSARY_THREADS": "1"}),
    # The same walk on the workers, the larger pairs handed back: the
    # allocations of the walker and of its workers.
    Scenario("kelvo.recursive_moved_workers", MOVED_ARGS, MOVED_TREE,
             env={"TESSARY_THREADS": "3", "TESSARY_THREAD_MIN_BYTES": "0",
                  "TESSARY_WALK_LARGE_BYTES": "100"}, calls=("alloc",)),
    Scenario("kelvo.large", ["kelvo", "@large1", "@large2"], shared=large_pair, timeout=60),
    Scenario("kelvo.paginated", ["kelvo", "-l", "a", "b"], PAIR, normalise=undated),
    # A listing larger than a pipe holds: kelvo is still writing when a
    # pager that could not start has ended.
    Scenario("kelvo.paginated_large", ["kelvo", "-l", "a", "b"],
             {"a": lines(["old line %d" % i for i in range(4000)]),
              "b": lines(["new line %d" % i for i in range(4000)])}, normalise=undated),
    Scenario("kelvo.stdin", ["kelvo", "-", "b"], {"b": NEW}, stdin=OLD),
    Scenario("kelvo3.listing", ["kelvo3", "mine", "older", "yours"], THREE),
    Scenario("kelvo3.ed_script", ["kelvo3", "-e", "mine", "older", "yours"], THREE),
    Scenario("kelvo3.merge", ["kelvo3", "-m", "mine", "older", "yours"], THREE),
    Scenario("kelvo3.merge_stdin", ["kelvo3", "-m", "-", "older", "yours"],
             {"older": OLD, "yours": YOURS}, stdin=MINE),
    Scenario("merjo.answers", ["merjo", "-o", "out", "a", "b"], PAIR,
             stdin=b"l\nr\n1\n2\nl\n"),
    Scenario("merjo.editor", ["merjo", "-o", "out", "a", "b"],
             dict(PAIR, editor=EDITOR), stdin=b"l\ner\nr\neb\nl\n",
             env={"EDITOR": "./editor"}),
    Scenario("merjo.edit_commands", ["merjo", "-o", "out", "a", "b"],
             dict(PAIR, editor=EDITOR), stdin=b"ed\ne\nel\ne1\ne2\n", env={"EDITOR": "./editor"}),
    Scenario("octra.bytes", ["octra", "a", "b"], PAIR),
    Scenario("octra.skips", ["octra", "-l", "-i", "3:4", "-n", "200", "a", "b"], PAIR),
    Scenario("octra.stdin", ["octra", "-", "b"], {"b": NEW}, stdin=OLD),
    Scenario("octra.mapped_list", ["octra", "-l", "@big1", "@big2"], shared=big_pair,
             timeout=60),
]


class Report:
    """A failure the program must report: failing each K of the call in
    turn, every run passes and one ends in status 2 with a line of standard
    error matching this regular expression."""

    def __init__(self, name, scenario, call, line):
        self.name = name
        self.scenario = scenario
        self.call = call
        self.line = line


REPORTS = [
    # The child cannot put the pipe on its standard output: it must not
    # write its listing anywhere else, and the parent must not take the
    # empty pipe for "no differences".
    Report("kelvo3_child_output", "kelvo3.ed_script", "dup2", r"kelvo3: dup2: Bad file descriptor"),
    Report("kelvo3_merge_child_output", "kelvo3.merge", "dup2",
           r"kelvo3: subsidiary program 'kelvo' failed \(exit status 2\)"),
    Report("merjo_child_output", "merjo.answers", "dup2", r"merjo: dup2: Bad file descriptor"),
    # The parent's copy of the pipe's write end must be closed, or the
    # reader waits for ever.
    Report("kelvo3_pipe_close", "kelvo3.ed_script", "close", r"kelvo3: close: Input/output error"),
    Report("merjo_pipe_close", "merjo.answers", "close", r"merjo: close: Input/output error"),
    # The same for the pager's pipe; the pager's own copy of the write end
    # must not outlive its start, or it never sees the end of its input.
    Report("kelvo_pager_pipe_close", "kelvo.paginated", "close",
           r"kelvo: close: Input/output error"),
    # A pager that ends before it has read everything is reported as
    # failed; it does not end kelvo by a broken pipe.
    Report("kelvo_pager_start", "kelvo.paginated_large", "dup2",
           r"kelvo: subsidiary program '.*' failed \(exit status 2\)"),
    # Memory running out while a function-line pattern is compiled or
    # searched is trouble, not a pattern to drop or a line that does not
    # match (either would print another listing with status 1).
    Report("kelvo_function_pattern_memory", "kelvo.context_functions", "alloc",
           r"kelvo: memory exhausted"),
    Report("kelvo_ignore_pattern_memory", "kelvo.ignore_matching", "alloc",
           r"kelvo: memory exhausted"),
    # A temporary file that cannot be removed is named.
    Report("merjo_temporary_removal", "merjo.editor", "unlink",
           r"merjo: cannot remove temporary file '/\S+/tmp/merjo\w{6}': Input/output error"),
]
