"""merjo -o on binary files with the real comparer: files it finds the
same are not listed line by line, and their merge is FILE1 itself, byte
for byte; differing binary files still end in trouble (see real.py)."""
from merjo_tools import merge_check

BINARY = b"\0\x01\xff\n" + bytes(range(256)) * 300 + b"no final newline\0"

CASES = [
    merge_check("identical-binary", ["merjo", "-o", "out", "a", "b"],
                files={"a": b"x\0y\nz\n", "b": b"x\0y\nz\n"}, status=0, out=b"x\0y\nz\n",
                tmp_empty=True),
    # Several read blocks, lines across block edges, no final newline.
    merge_check("identical-binary-large", ["merjo", "-o", "out", "a", "b"],
                files={"a": BINARY, "b": BINARY}, status=0, out=BINARY),
    merge_check("binary-file-with-itself", ["merjo", "-o", "out", "a", "a"],
                files={"a": BINARY}, status=0, out=BINARY),
    merge_check("identical-binary-suppressing-common", ["merjo", "-s", "-o", "out", "a", "b"],
                files={"a": b"\0", "b": b"\0"}, status=0, out=b"\0"),
]
