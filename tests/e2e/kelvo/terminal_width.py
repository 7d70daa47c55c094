"""kelvo -y at a terminal: without -W the rows fit the terminal's width
(its window size, else COLUMNS); through a pipe or into a file they keep
130 columns, whatever COLUMNS says; -W always wins; the other listings
never change."""

from harness import Case, Check, must_fail, run_on_terminal
from kelvo_tools import PAIR_AT_WIDTH as PAIR, side_rows_at_width as rows


# (words, window columns, environment, the width the rows must have)
TERMINAL_ROWS = [
    (["-y"], 80, None, 80),
    (["-y"], 40, {"COLUMNS": "100"}, 40),
    (["-y"], None, {"COLUMNS": "60"}, 60),
    (["-y"], None, {"COLUMNS": "sixty"}, 130),
    (["-y"], None, {"COLUMNS": "0"}, 130),
    (["-y"], None, None, 130),
    (["-y", "-W", "60"], 40, None, 60),
]


def check_terminal(ctx):
    for words, columns, env, width in TERMINAL_ROWS:
        status, got = run_on_terminal(ctx, "kelvo", ["kelvo"] + words + ["a", "b"],
                                      env=env, columns=columns)
        assert status == 1, (words, columns, env, status)
        assert got == rows(width).encode(), (words, columns, env, got)


def check_reference(ctx):
    """The row builder above agrees with kelvo at fixed widths, so the
    terminal rows are checked against the right bytes."""
    for width in (40, 60, 80, 130):
        status, out, err = ctx.run(["kelvo", "-y", "-W", str(width), "a", "b"])
        assert (status, err) == (1, b""), (status, err)
        assert out == rows(width).encode(), (width, out)

    def wrong_width(ctx):
        assert ctx.run(["kelvo", "-y", "-W", "80", "a", "b"])[1] == rows(60).encode()
    must_fail(wrong_width)(ctx)


def check_other_listings(ctx):
    """Only -y follows the terminal."""
    for words in (["-u"], ["-c"], []):
        status, got = run_on_terminal(ctx, "kelvo", ["kelvo"] + words + ["a", "b"], columns=20)
        assert (status, got) == ctx.run(["kelvo"] + words + ["a", "b"])[:2], words


CASES = [
    Check("rows-match-reference", check_reference, files=PAIR),
    Check("terminal-other-listings-unchanged", check_other_listings, files=PAIR),
    Check("terminal-width", check_terminal, files=PAIR),
    Case("pipe-keeps-130", ["kelvo", "-y", "a", "b"], files=PAIR, env={"COLUMNS": "40"},
         stdout=rows(130), status=1),
    Case("pipe-width-option", ["kelvo", "-y", "-W", "40", "a", "b"], files=PAIR,
         env={"COLUMNS": "80"}, stdout=rows(40), status=1),
]
