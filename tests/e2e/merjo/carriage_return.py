"""merjo with --strip-trailing-cr when FILE2's last line is a lone
carriage return: the comparer's rows show it as an empty line lacking its
newline, and the merge takes FILE2's bytes as they are."""

from harness import Case, Check

FILES = {"l": b"", "r": b"\r"}


def merge(ctx, answers, want):
    status, _, err = ctx.run(["merjo", "-o", "out", "--strip-trailing-cr", "l", "r"],
                             stdin=answers)
    assert (status, err) == (1, b""), (status, err)
    got = ctx.read("out")
    assert got == want, got

CASES = [
    Case("side_by_side", ["merjo", "--strip-trailing-cr", "l", "r"],
         stdout=b"\t" * 7 + b"      >", status=1, files=FILES),
    Check("merge_right", lambda ctx: merge(ctx, b"r\n", b"\r"), files=FILES),
    Check("merge_left", lambda ctx: merge(ctx, b"l\n", b""), files=FILES),
]
