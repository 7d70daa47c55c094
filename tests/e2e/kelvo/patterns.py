"""kelvo -I: the pattern syntax (basic expressions where \\+ and \\? are
operators, character classes, \\{m,n\\} intervals, a newline separating
alternatives, case significant even with -i) and several -I options
joined as alternatives.

The pair changes one line, foo1 into foo22: a pattern matching both lines
makes the change ignorable (status 0, no output); otherwise the change is
listed.
"""

from harness import Case

FILES = {"a": b"x\nfoo1\ny\n", "b": b"x\nfoo22\ny\n"}
LISTING = b"2c2\n< foo1\n---\n> foo22\n"


def ignored(name, *args):
    return Case(name, ["kelvo"] + list(args) + ["a", "b"], files=FILES)


def listed(name, *args):
    return Case(name, ["kelvo"] + list(args) + ["a", "b"], stdout=LISTING, status=1,
                files=FILES)


CASES = [
    ignored("class-and-plus", "-I", "foo[[:digit:]]\\+"),
    listed("plain-plus-is-literal", "-I", "foo[0-9]+"),
    ignored("optional", "-I", "foo2\\?[12]"),
    listed("plain-question-mark-is-literal", "-I", "foo2?[12]"),
    ignored("interval", "-I", "^fo\\{2\\}[0-9]\\{1,2\\}$"),
    listed("interval-too-short", "-I", "^fo\\{2\\}[0-9]\\{2\\}$"),
    ignored("newline-separates-alternatives", "-I", "bar\nfoo"),
    ignored("bar-separates-alternatives", "-I", "foo1\\|foo22"),
    listed("case-counts-with-ignore-case", "-i", "-I", "FOO"),
    # Several -I: a line is ignorable when any of them matches it.
    ignored("several-patterns", "-I", "foo1", "-I", "foo22"),
    listed("one-pattern-of-two-lines", "-I", "foo1"),
]
