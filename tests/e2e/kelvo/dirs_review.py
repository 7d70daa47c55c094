"""kelvo on directories: an exact partner found further down the list is
paired first, and a loop on one side only is compared, not reported."""

from harness import Case, Symlink

CASES = [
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
