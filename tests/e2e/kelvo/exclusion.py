"""kelvo -x, -X and --ignore-file-name-case on the names met in a directory
comparison: wildcards at every depth, escaped literals, case folding in
either option order, pattern files (from a file or standard input) and
multibyte names in a UTF-8 locale and in the C locale.  Operands are never
excluded."""

from harness import Case, Dir

UTF8 = {"LC_ALL": "en_US.UTF-8"}
XY_YZ = {"a/x": b"x\n", "a/y": b"same\n", "b/y": b"same\n", "b/z": b"z\n"}
EXCLUDES = {
    "a/x.o": b"1\n", "b/x.o": b"2\n", "a/.o": b"1\n", "a/keep": b"k\n", "b/keep": b"k\n",
    "a/dir.o/f": b"1\n", "a/sub/y.o": b"1\n", "a/sub/k": b"1\n", "b/sub/k": b"1\n",
}

# A name made of multibyte characters, on one side only.
ETE = {"a/\u00e9t\u00e9": b"1\n", "a/k": b"k\n", "b/k": b"k\n"}
ETE_ONLY = "Only in a: \u00e9t\u00e9\n".encode()


def excluding(name, args, hidden, env):
    return Case(name, ["kelvo"] + args + ["a", "b"], env=env, files=ETE,
                stdout=b"" if hidden else ETE_ONLY, status=0 if hidden else 1)

CASES = [
    Case("wildcard-every-depth", ["kelvo", "-r", "-x", "*.o", "a", "b"], files=EXCLUDES),
    Case("not-operand", ["kelvo", "-x", "*.o", "x.o", "y.o"],
         stdout=b"1c1\n< 1\n---\n> 2\n", status=1, files={"x.o": b"1\n", "y.o": b"2\n"}),
    Case("escaped-literal", ["kelvo", "-x", "a\\*b", "a", "b"],
         stdout=b"Only in a: axb\n", status=1,
         files={"a/a*b": b"", "a/axb": b"", "b": Dir()}),
    Case("case-fold-before", ["kelvo", "--ignore-file-name-case", "-x", "readme", "a", "b"],
         files={"a/README": b"1\n", "b": Dir()}),
    Case("case-fold-after", ["kelvo", "-x", "readme", "--ignore-file-name-case", "a", "b"],
         stdout=b"Only in a: README\n", status=1, files={"a/README": b"1\n", "b": Dir()}),
    Case("wildcard-case-fold", ["kelvo", "--ignore-file-name-case", "-x", "*.TXT", "a",
                                        "b"], files={"a/n.txt": b"1\n", "b": Dir()}),
    Case("one-side", ["kelvo", "-x", "x", "a", "b"], stdout=b"Only in b: z\n", status=1,
         files=XY_YZ),
    Case("pattern-file", ["kelvo", "-X", "pats", "a", "b"], stdout=b"Only in a: keep\n",
         status=1, files={"pats": b"core\n   \t\n*.tmp  ", "a/core": b"", "a/x.tmp": b"",
                          "a/keep": b"", "b": Dir()}),
    Case("pattern-file-stdin", ["kelvo", "-X", "-", "a", "b"], stdin=b"core\n",
         files={"a/core": b"", "b": Dir()}),
    Case("pattern-file-leading-blank-kept", ["kelvo", "-X", "pats", "a", "b"],
         stdout=b"Only in a: core\n", status=1, files={"pats": b" core\n", "a/core": b"",
                                                       "b": Dir()}),
    Case("pattern-file-missing", ["kelvo", "-X", "missing", "a", "b"],
         stderr=b"kelvo: missing: No such file or directory\n", status=2,
         files={"a/x": b"", "b": Dir()}),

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
