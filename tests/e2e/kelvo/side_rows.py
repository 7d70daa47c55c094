"""Side-by-side rows of a last line without newline: such a row ends the
listing without a newline, but when the ignore options show it while the
other file goes on, the newline is written so the next row or block line
starts on its own line (merjo reads the merge-assist listing by rows)."""

from harness import Case

T7 = b"\t" * 7 + b" " * 6  # from column 1 to the gutter at column 62
T8 = b"\t" * 8             # from column 0 to the right column at 64

CASES = [
    Case("last-old-line-alone-then-block", ["kelvo", "-B", "-w", "--merjo-merge-assist", "a", "b"],
         stdout=b"i3,2\np" + T8 + b"p\n" + T8 + b"#x\n#x" + T7 + b"(\nc0,1\n"
                + T7 + b">\ta\n",
         status=1, files={"a": b"p\n\n#x", "b": b"p\n#x\na\n"}),
    Case("last-old-line-alone-then-row", ["kelvo", "-B", "-w", "-y", "a", "b"],
         stdout=b"p" + T8 + b"p\n" + T8 + b"#x\n#x" + T7 + b"(\n"
                + T7 + b">\ta\n",
         status=1, files={"a": b"p\n\n#x", "b": b"p\n#x\na\n"}),
    Case("final-row-keeps-no-newline", ["kelvo", "-y", "a", "b"],
         stdout=b"x" + T8 + b"x\ny" + T7 + b"|\tz",
         status=1, files={"a": b"x\ny", "b": b"x\nz"}),
]
