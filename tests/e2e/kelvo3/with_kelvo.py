"""kelvo3 with the real kelvo as its comparer (found on PATH): the main
fixture's outputs and the generated edits."""
from harness import Case, Check, File
from kelvo3.outputs import (ALL_BRACKETS_OLD, ALL_PLAIN, CONFLICT_ALL, CONFLICT_OLD, LISTING, MY,
                            OLD, OLD_BRACKETS, YOURS, YOURS_ONLY, merged)
from kelvo3.generated import disjoint, overlapping

FILES = {"my": MY, "old": OLD, "yours": YOURS}


def case(name, args, stdout, status=0, **kw):
    return Case(name, ["kelvo3"] + args + ["my", "old", "yours"], stdout=stdout, status=status,
                files=FILES, **kw)


CASES = [
    case("listing", [], LISTING),
    case("ed", ["-e"], ALL_PLAIN + YOURS_ONLY),
    case("show_all", ["-A"], ALL_BRACKETS_OLD + OLD_BRACKETS + YOURS_ONLY, 1),
    case("merge", ["-m"], merged(CONFLICT_OLD, CONFLICT_ALL), 1),
    Case("merge_my_stdin", ["kelvo3", "-m", "-", "old", "yours"],
         stdout=merged(CONFLICT_OLD, CONFLICT_ALL).replace("<<<<<<< my", "<<<<<<< -"), status=1,
         stdin=MY, files=FILES),
    # kelvo's own trouble reaches the user, then kelvo3 ends with status 2.
    Case("binary_operand", ["kelvo3", "-m", "my", "old", "yours"], stdout="",
         stderr="kelvo3: subsidiary program 'kelvo' failed (exit status 2)\n", status=2,
         files=dict(FILES, yours=b"\0binary\n")),
    Case("unreadable_operand", ["kelvo3", "my", "old", "yours"], stdout="",
         stderr="kelvo: old: Permission denied\n"
                "kelvo3: subsidiary program 'kelvo' failed (exit status 2)\n", status=2,
         unprivileged=True, files=dict(FILES, old=File(OLD, 0o000))),
    Check("disjoint", disjoint("kelvo")),
    Check("overlapping", overlapping("kelvo")),
]
