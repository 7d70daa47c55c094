"""kelvo on directories: entry order (bytes, a named locale's collation,
file name case), one-sided entries, recursion, loops, unreadable
directories, special files met inside compared directories, a read error
in the middle of a walk, and --starting-file.

Devices are reached through symbolic links to /dev/null and /dev/zero,
which kelvo follows by default; sockets are made by binding a Unix socket.
"""

import os
import socket

from harness import Case, Dir, Fifo, Symlink

XY_YZ = {"a/x": b"x\n", "a/y": b"same\n", "b/y": b"same\n", "b/z": b"z\n"}
CHANGED = {"a/f": b"one\n", "b/f": b"two\n"}
F_LISTING = b"1c1\n< one\n---\n> two\n"
NESTED = {
    "a/top": b"same\n", "b/top": b"same\n",
    "a/sub/f": b"one\n", "b/sub/f": b"two\n",
    "a/sub/deep/g": b"g\n", "b/sub/deep/g": b"g\n",
    "a/only/h": b"h\n",
}
CASEY = {"a/README": b"old\n", "b/readme": b"new\n"}


CASES = [
    Case("empty-directories", ["kelvo", "a", "b"], files={"a": Dir(), "b": Dir()}),
    Case("only-in-both-ways", ["kelvo", "a", "b"], stdout=b"Only in a: x\nOnly in b: z\n",
         status=1, files=XY_YZ),
    Case("differing-pair-header", ["kelvo", "a", "b"], stdout=b"kelvo a/f b/f\n" + F_LISTING,
         status=1, files=CHANGED),
    Case("header-carries-options", ["kelvo", "-b", "a", "b"],
         stdout=b"kelvo -b a/f b/f\n" + F_LISTING, status=1, files=CHANGED),
    Case("identical-reported", ["kelvo", "-s", "a", "b"],
         stdout=b"Only in a: x\nFiles a/y and b/y are identical\nOnly in b: z\n", status=1,
         files={**XY_YZ}),
    Case("brief", ["kelvo", "-q", "a", "b"], stdout=b"Files a/f and b/f differ\n", status=1,
         files=CHANGED),
    Case("common-subdirectories", ["kelvo", "a", "b"],
         stdout=b"Only in a: only\nCommon subdirectories: a/sub and b/sub\n", status=1,
         files=NESTED),
    Case("recursive", ["kelvo", "-r", "a", "b"],
         stdout=b"Only in a: only\nkelvo -r a/sub/f b/sub/f\n" + F_LISTING, status=1,
         files=NESTED),
    Case("recursive-new-file-absent-subtree", ["kelvo", "-r", "-N", "a", "b"],
         stdout=b"kelvo -r -N a/only/h b/only/h\n1d0\n< h\n"
                b"kelvo -r -N a/sub/f b/sub/f\n" + F_LISTING, status=1, files=NESTED),
    Case("new-file-subdirectory-one-side", ["kelvo", "-N", "a", "b"],
         stdout=b"Common subdirectories: a/only and b/only\n"
                b"Common subdirectories: a/sub and b/sub\n", files=NESTED),
    Case("unidirectional-new-file", ["kelvo", "-P", "a", "b"],
         stdout=b"Only in a: x\nkelvo -P a/z b/z\n0a1\n> z\n", status=1, files=XY_YZ),
    Case("fifos-inside", ["kelvo", "a", "b"],
         stdout=b"File a/p is a fifo while file b/p is a fifo\n", status=1,
         files={"a/p": Fifo(), "b/p": Fifo()}),
    Case("file-against-directory-entry", ["kelvo", "a", "b"],
         stdout=b"File a/x is a regular file while file b/x is a directory\n", status=1,
         files={"a/x": b"x\n", "b/x/inner": b""}),
    Case("new-file-fifo-one-side", ["kelvo", "-N", "a", "b"], stdout=b"Only in a: p\n",
         status=1, files={"a/p": Fifo(), "b": Dir()}),
    Case("symlinks-followed", ["kelvo", "a", "b"], files={
        "a/l": Symlink("../t1"), "b/l": Symlink("../t2"), "t1": b"same\n", "t2": b"same\n"}),
    Case("symlinks-not-followed", ["kelvo", "--no-dereference", "a", "b"],
         stdout=b"Symbolic links a/l and b/l differ\n", status=1, files={
             "a/l": Symlink("../t1"), "b/l": Symlink("../t2"), "t1": b"s\n", "t2": b"s\n"}),
    Case("symlink-loop", ["kelvo", "-r", "a", "b"],
         stdout=b"kelvo -r a/f b/f\n" + F_LISTING,
         stderr=b"kelvo: a/self: recursive directory loop\n", status=2,
         files={**CHANGED, "a/self": Symlink("."), "b/self": Symlink(".")}),
    Case("unreadable-subdirectory", ["kelvo", "-r", "a", "b"],
         stdout=b"kelvo -r a/z b/z\n1c1\n< 1\n---\n> 2\n",
         stderr=b"kelvo: a/sub: Permission denied\n", status=2, unprivileged=True,
         files={"a/sub/f": b"", "b/sub/f": b"", "a/z": b"1\n", "b/z": b"2\n"},
         setup=lambda ctx: os.chmod(ctx.path("a/sub"), 0)),
    Case("unreadable-top-directory", ["kelvo", "a", "b"],
         stderr=b"kelvo: a: Permission denied\n", status=2, unprivileged=True,
         files={"a": Dir(mode=0o000), "b/x": b""}),

    # Entry order and case.
    Case("c-locale-order", ["kelvo", "a", "b"],
         stdout=b"Only in a: B\nOnly in b: C\nOnly in a: a\nOnly in b: b\n", status=1,
         files={"a/a": b"", "a/B": b"", "b/b": b"", "b/C": b""}),
    Case("ignore-case-order", ["kelvo", "--ignore-file-name-case", "a", "b"],
         stdout=b"Only in a: a\nOnly in b: C\n", status=1,
         files={"a/a": b"", "a/B": b"", "b/b": b"", "b/C": b""}),
    Case("case-different-names-paired", ["kelvo", "--ignore-file-name-case", "a", "b"],
         stdout=b"kelvo --ignore-file-name-case a/README b/readme\n1c1\n< old\n---\n> new\n",
         status=1, files=CASEY),
    Case("case-different-names-unpaired", ["kelvo", "a", "b"],
         stdout=b"Only in a: README\nOnly in b: readme\n", status=1, files=CASEY),
    Case("exact-partner-first", ["kelvo", "--ignore-file-name-case", "a", "b"],
         stdout=b"Only in b: readme\n", status=1,
         files={"a/README": b"x\n", "b/README": b"x\n", "b/readme": b"y\n"}),
    Case("starting-file", ["kelvo", "-S", "m", "a", "b"], stdout=b"Only in a: n\nOnly in b: z\n",
         status=1, files={"a/b": b"", "a/n": b"", "b/c": b"", "b/z": b""}),
    # The starting name itself is compared when both sides have it.
    Case("starting-file-on-both-sides", ["kelvo", "-S", "m", "a", "b"],
         stdout=b"kelvo -S m a/m b/m\n1c1\n< old\n---\n> new\n", status=1,
         files={"a/l": b"1\n", "b/l": b"2\n", "a/m": b"old\n", "b/m": b"new\n"}),
    Case("starting-file-top-level-only", ["kelvo", "-r", "-S", "m", "a", "b"],
         stdout=b"Only in a/s: a\n", status=1,
         files={"a/a": b"", "a/s/a": b"", "b/s/b0": b"", "a/s/b0": b""}),

    # Operand forms with directories.
    Case("file-against-directory-operand", ["kelvo", "f", "d"], stdout=F_LISTING, status=1,
         files={"f": b"one\n", "d/f": b"two\n"}),
    Case("directory-against-file-operand", ["kelvo", "d", "sub/f"],
         stdout=b"1c1\n< two\n---\n> one\n", status=1,
         files={"sub/f": b"one\n", "d/f": b"two\n"}),
    Case("ifdef-with-directories", ["kelvo", "-D", "X", "a", "b"],
         stderr=b"kelvo: -D option not supported with directories\n", status=2, files=CHANGED),
    Case("stdin-against-directory", ["kelvo", "-", "a"],
         stderr=b"kelvo: cannot compare '-' to a directory\n", status=2, stdin=b"", files=CHANGED),
]


UTF8 = {"LC_ALL": "en_US.UTF-8"}
# Both sides hold empty files; only the names matter.
NAMES = {"a/B": b"", "a/a": b"", "a/c": b"", "a/_x": b"", "b/A": b"", "b/b": b""}

DEVICES = {
    "a/n": Symlink("/dev/null"), "b/n": Symlink("/dev/zero"),
    "a/m": Symlink("/dev/null"), "b/m": Symlink("/dev/null"),
    "a/r": Symlink("/dev/null"), "b/r": b"x\n",
}


def sockets(*paths):
    def setup(ctx):
        for path in paths:
            s = socket.socket(socket.AF_UNIX)
            s.bind(ctx.path(path))
            s.close()
    return setup


# a/m is a link to a file whose every read fails; the entries sorting
# before it are compared and listed, the ones after it never are.
READ_ERROR = {
    "a/l": b"1\n", "b/l": b"2\n",
    "a/m": Symlink("/proc/self/mem"), "b/m": b"x\n",
    "a/z": b"1\n", "b/z": b"2\n",
}

CASES += [
    # Collation of en_US: lower case before upper case at the same letter,
    # punctuation ignored at the first level, so "_x" sorts as "x".
    Case("collated-order", ["kelvo", "a", "b"], env=UTF8, status=1, files=NAMES,
         stdout=b"Only in a: a\nOnly in b: A\nOnly in b: b\nOnly in a: B\nOnly in a: c\n"
                b"Only in a: _x\n"),
    # Special files inside directories are never read: two different
    # devices, a device against a regular file, and two sockets give the
    # type line; the same device on both sides is the same object.
    Case("special-files-inside", ["kelvo", "-s", "a", "b"], status=1, files=DEVICES,
         setup=sockets("a/s", "b/s"),
         stdout=b"Files a/m and b/m are identical\n"
                b"File a/n is a character special file while file b/n is a character special file\n"
                b"File a/r is a character special file while file b/r is a regular file\n"
                b"File a/s is a socket while file b/s is a socket\n"),
    Case("same-device-inside", ["kelvo", "a", "b"], files={"a/m": Symlink("/dev/null"),
                                                          "b/m": Symlink("/dev/null")}),
    # A socket on one side only under new-file treatment.
    Case("socket-one-side-new-file", ["kelvo", "-N", "a", "b"], status=1,
         files={"a/k": b"", "b/k": b""}, setup=sockets("a/s"), stdout=b"Only in a: s\n"),
    # Without following links, links with equal texts are equal and a
    # link against a file is a type mismatch.
    Case("special-files-not-followed", ["kelvo", "--no-dereference", "a", "b"], status=1,
         files=DEVICES, setup=sockets("a/s", "b/s"),
         stdout=b"Symbolic links a/n and b/n differ\n"
                b"File a/r is a symbolic link while file b/r is a regular file\n"
                b"File a/s is a socket while file b/s is a socket\n"),
    # A read error ends the whole run with status 2, after what was listed.
    Case("read-error-ends-the-walk", ["kelvo", "a", "b"], status=2, files=READ_ERROR,
         stdout=b"kelvo a/l b/l\n1c1\n< 1\n---\n> 2\n",
         stderr=b"kelvo: a/m: Input/output error\n"),
]


CASES += [
    # readme sorts after README and Readme on side 1; it is brought forward
    # to pair with a/readme, and the other two are present on side 1 only.
    Case("exact-partner-brought-forward", ["kelvo", "--ignore-file-name-case", "a", "b"],
         stdout=b"Only in b: README\nOnly in b: Readme\n", status=1,
         files={"a/readme": b"1\n", "b/readme": b"1\n", "b/README": b"2\n",
                "b/Readme": b"3\n"}),
    Case("exact-partner-brought-forward-reversed",
         ["kelvo", "--ignore-file-name-case", "b", "a"],
         stdout=b"Only in b: README\nOnly in b: Readme\n", status=1,
         files={"a/readme": b"1\n", "b/readme": b"1\n", "b/README": b"2\n",
                "b/Readme": b"3\n"}),
    Case("loop-on-one-side-is-compared", ["kelvo", "-r", "a", "b"],
         stdout=b"Only in a/self: self\n", status=1,
         files={"a/f": b"1\n", "a/self": Symlink("."), "b/f": b"1\n", "b/self/f": b"1\n"}),
]
