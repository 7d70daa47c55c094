"""kelvo on directories: entry order under a named locale's collation,
special files (devices, sockets) met inside compared directories, and a
read error in the middle of a walk.

Devices are reached through symbolic links to /dev/null and /dev/zero,
which kelvo follows by default; sockets are made by binding a Unix socket.
"""

import socket

from harness import Case, Symlink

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

# A name made of multibyte characters, on one side only.
ETE = {"a/\u00e9t\u00e9": b"1\n", "a/k": b"k\n", "b/k": b"k\n"}
ETE_ONLY = "Only in a: \u00e9t\u00e9\n".encode()


def excluding(name, args, hidden, env):
    return Case(name, ["kelvo"] + args + ["a", "b"], env=env, files=ETE,
                stdout=b"" if hidden else ETE_ONLY, status=0 if hidden else 1)


CASES = [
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
    # Exclusion over multibyte names: case folding lowers whole
    # characters, and "?" stands for one character, in a UTF-8 locale;
    # in the C locale each byte is a character of its own.
    excluding("fold-literal-utf8", ["--ignore-file-name-case", "-x", "\u00c9T\u00c9"], True, UTF8),
    excluding("fold-literal-c", ["--ignore-file-name-case", "-x", "\u00c9T\u00c9"], False, None),
    excluding("literal-without-fold-utf8", ["-x", "\u00c9T\u00c9"], False, UTF8),
    excluding("fold-wildcard-utf8", ["--ignore-file-name-case", "-x", "\u00c9*"], True, UTF8),
    excluding("question-mark-utf8", ["-x", "?t?"], True, UTF8),
    excluding("question-mark-c", ["-x", "?t?"], False, None),
]
