"""kelvo3 with --strip-trailing-cr when a last line is a lone carriage
return: kelvo lists it as an empty line lacking its newline, which kelvo3
reads like any other incomplete last line."""

from harness import Case

FILES = {"a": b"line 188\n\r", "b": b"", "c": b""}

CASES = [
    Case("listing", ["kelvo3", "--strip-trailing-cr", "a", "b", "c"],
         stdout=b"====1\n1:1,2c\n  line 188\n  \n\\ No newline at end of file\n2:0a\n3:0a\n",
         files=FILES),
    Case("merge", ["kelvo3", "-m", "--strip-trailing-cr", "a", "b", "c"],
         stdout=b"line 188\n\r", files=FILES),
]
