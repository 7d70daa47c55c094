"""The side-by-side columns stay where they belong: a character of no
width right after a tab that reaches the column's edge (and so is not
written) gets blanks up to its own column, so the gutter mark that
follows is not pulled one column to the left."""

from harness import Case

CASES = [
    Case("zero_width_after_unwritten_tab", ["kelvo", "-y", "--tabsize=1", "-W", "16", "z", "e"],
         stdout=b"\t" * 5 + b" \x01\t<\n", status=1,
         files={"z": b"\t" * 6 + b"\x01\n", "e": b""}),
]
