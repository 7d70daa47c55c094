"""Read errors never end as "same" or "different", and octra's status mode
settles differing sizes without reading.

/proc/self/mem is a regular file of size 0 whose first read always fails
(the start of a process's address space is not mapped): every row that
reads it must end with its diagnostic and status 2, and a row that
succeeds with it shows that the program never read it.
"""

from harness import Case

MEM = "/proc/self/mem"
A = {"a": b"a\n"}
EIO = "%s: /proc/self/mem: Input/output error\n"

CASES = [
    # kelvo, either side, and with options that make it read.
    Case("kelvo-first", ["kelvo", MEM, "a"], stderr=EIO % "kelvo", status=2, files=A),
    Case("kelvo-second", ["kelvo", "a", MEM], stderr=EIO % "kelvo", status=2, files=A),
    Case("kelvo-brief-reading", ["kelvo", "-q", "-i", "a", MEM], stderr=EIO % "kelvo",
         status=2, files=A),
    Case("kelvo-side-by-side", ["kelvo", "-y", "a", MEM], stderr=EIO % "kelvo", status=2,
         files=A),
    # octra: either input, each comparison type, and after a seek.
    Case("octra-first", ["octra", MEM, "a"], stderr=EIO % "octra", status=2, files=A),
    Case("octra-second", ["octra", "a", MEM], stderr=EIO % "octra", status=2, files=A),
    Case("octra-verbose", ["octra", "-l", "a", MEM], stderr=EIO % "octra", status=2, files=A),
    Case("octra-after-skip", ["octra", "-i", "1", MEM, "a"], stderr=EIO % "octra", status=2,
         files=A),
    # In status mode the sizes differ (2 against 0): no read, status 1,
    # also when the limit reaches past the smaller size.
    Case("octra-silent-sizes-unread", ["octra", "-s", "a", MEM], status=1, files=A),
    Case("octra-silent-sizes-unread-limited", ["octra", "-s", "-n", "1", "a", MEM], status=1,
         files=A),
    # Skipping both sizes down to 0 leaves nothing to decide on: octra
    # reads, and the read error is reported even in status mode.
    Case("octra-silent-equal-rest-reads", ["octra", "-s", "-i", "2", "a", MEM],
         stderr=EIO % "octra", status=2, files=A),
    # With a limit of 0 nothing is read at all.
    Case("octra-silent-limit-0", ["octra", "-s", "-n", "0", "a", MEM], files=A),
]
