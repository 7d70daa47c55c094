"""merjo never joins two lines in the merged file: a last line of FILE1
without newline that counts as common under -W, followed by more text from
FILE2, gets its newline; at the very end of the merge it stays without.
The same holds when that text comes back from the editor, even when the
lines handed to the editor lack their own newline."""

from harness import Check


def merge(answers, want):
    def fn(ctx):
        ctx.write("a", b"A\n#x")
        ctx.write("b", b"#x\na \n")
        status, _, err = ctx.run(["merjo", "-o", "out", "-l", "-W", "a", "b"], stdin=answers)
        assert (status, err) == (1, b""), (status, err)
        got = ctx.read("out")
        assert got == want, got
    return fn


def edited(ctx):
    ctx.write("a", b"A\n#x")
    ctx.write("b", b"#x\na ")
    status, _, err = ctx.run(["merjo", "-o", "out", "-W", "a", "b"], stdin=b"r\ner\n",
                             env={"EDITOR": "true"})
    assert (status, err) == (1, b""), (status, err)
    got = ctx.read("out")
    assert got == b"#x\na ", got


CASES = [
    Check("common-last-line-then-right-text", merge(b"r\nr\n", b"#x\na \n")),
    Check("common-last-line-at-the-end", merge(b"l\nl\n", b"A\n#x")),
    Check("common-last-line-then-edited-text", edited),
]
