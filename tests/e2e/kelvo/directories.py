"""kelvo on directories: entry order, one-sided entries, recursion, loops,
unreadable directories, --starting-file and the exclusion patterns."""

import os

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
EXCLUDES = {
    "a/x.o": b"1\n", "b/x.o": b"2\n", "a/.o": b"1\n", "a/keep": b"k\n", "b/keep": b"k\n",
    "a/dir.o/f": b"1\n", "a/sub/y.o": b"1\n", "a/sub/k": b"1\n", "b/sub/k": b"1\n",
}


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
    Case("starting-file-top-level-only", ["kelvo", "-r", "-S", "m", "a", "b"],
         stdout=b"Only in a/s: a\n", status=1,
         files={"a/a": b"", "a/s/a": b"", "b/s/b0": b"", "a/s/b0": b""}),

    # Exclusion.
    Case("exclude-wildcard-every-depth", ["kelvo", "-r", "-x", "*.o", "a", "b"], files=EXCLUDES),
    Case("exclude-not-operand", ["kelvo", "-x", "*.o", "x.o", "y.o"],
         stdout=b"1c1\n< 1\n---\n> 2\n", status=1, files={"x.o": b"1\n", "y.o": b"2\n"}),
    Case("exclude-escaped-literal", ["kelvo", "-x", "a\\*b", "a", "b"],
         stdout=b"Only in a: axb\n", status=1,
         files={"a/a*b": b"", "a/axb": b"", "b": Dir()}),
    Case("exclude-case-fold-before", ["kelvo", "--ignore-file-name-case", "-x", "readme", "a", "b"],
         files={"a/README": b"1\n", "b": Dir()}),
    Case("exclude-case-fold-after", ["kelvo", "-x", "readme", "--ignore-file-name-case", "a", "b"],
         stdout=b"Only in a: README\n", status=1, files={"a/README": b"1\n", "b": Dir()}),
    Case("exclude-wildcard-case-fold", ["kelvo", "--ignore-file-name-case", "-x", "*.TXT", "a",
                                        "b"], files={"a/n.txt": b"1\n", "b": Dir()}),
    Case("exclude-one-side", ["kelvo", "-x", "x", "a", "b"], stdout=b"Only in b: z\n", status=1,
         files=XY_YZ),
    Case("exclude-file", ["kelvo", "-X", "pats", "a", "b"], stdout=b"Only in a: keep\n",
         status=1, files={"pats": b"core\n   \t\n*.tmp  ", "a/core": b"", "a/x.tmp": b"",
                          "a/keep": b"", "b": Dir()}),
    Case("exclude-file-stdin", ["kelvo", "-X", "-", "a", "b"], stdin=b"core\n",
         files={"a/core": b"", "b": Dir()}),
    Case("exclude-file-leading-blank-kept", ["kelvo", "-X", "pats", "a", "b"],
         stdout=b"Only in a: core\n", status=1, files={"pats": b" core\n", "a/core": b"",
                                                       "b": Dir()}),
    Case("exclude-file-missing", ["kelvo", "-X", "missing", "a", "b"],
         stderr=b"kelvo: missing: No such file or directory\n", status=2,
         files={"a/x": b"", "b": Dir()}),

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
