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


class Scenario:
    def __init__(self, name, args, files=None, stdin=None, env=None, shared=None,
                 timeout=20):
        self.name = name
        self.args = args
        self.files = files or {}
        self.stdin = stdin
        self.env = env or {}
        self.shared = shared  # function(root) making the shared files
        self.timeout = timeout

    @property
    def program(self):
        return self.args[0]


PAIR = {"a": OLD, "b": NEW}
THREE = {"mine": MINE, "older": OLD, "yours": YOURS}

SCENARIOS = [
    Scenario("kelvo.normal", ["kelvo", "a", "b"], PAIR),
    Scenario("kelvo.unified", ["kelvo", "-u", "a", "b"], PAIR),
    Scenario("kelvo.side_by_side", ["kelvo", "-y", "a", "b"], PAIR),
    Scenario("kelvo.ed_script", ["kelvo", "-e", "a", "b"], PAIR),
    Scenario("kelvo.recursive", ["kelvo", "-r", "d1", "d2"], TREE),
    Scenario("kelvo.recursive_links", ["kelvo", "-r", "--no-dereference", "d1", "d2"], TREE),
    Scenario("kelvo.stdin", ["kelvo", "-", "b"], {"b": NEW}, stdin=OLD),
    Scenario("kelvo3.ed_script", ["kelvo3", "-e", "mine", "older", "yours"], THREE),
    Scenario("kelvo3.merge", ["kelvo3", "-m", "mine", "older", "yours"], THREE),
    Scenario("merjo.answers", ["merjo", "-o", "out", "a", "b"], PAIR,
             stdin=b"l\nr\n1\n2\nl\n"),
    Scenario("merjo.editor", ["merjo", "-o", "out", "a", "b"],
             dict(PAIR, editor=EDITOR), stdin=b"l\ner\nr\neb\nl\n",
             env={"EDITOR": "./editor"}),
    Scenario("octra.bytes", ["octra", "a", "b"], PAIR),
    Scenario("octra.mapped_list", ["octra", "-l", "@big1", "@big2"], shared=big_pair,
             timeout=60),
]
