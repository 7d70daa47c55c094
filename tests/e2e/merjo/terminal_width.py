"""merjo's display at a terminal: without -w its rows fit the terminal's
width (its window size, else COLUMNS), with and without -o; through a
pipe they keep 130 columns; -w always wins."""

from harness import Case, Check, run_on_terminal
from kelvo_tools import PAIR_AT_WIDTH as PAIR, side_rows_at_width as rows


def check_terminal(ctx):
    # (words, window columns, environment, the width the rows must have)
    for words, columns, env, width in [([], 80, None, 80), ([], None, {"COLUMNS": "60"}, 60),
                                       ([], None, None, 130), (["-w", "60"], 40, None, 60)]:
        status, got = run_on_terminal(ctx, "merjo", ["merjo"] + words + ["a", "b"], env=env,
                                      columns=columns)
        assert status == 1, (words, columns, env, status)
        assert got == rows(width).encode(), (words, columns, env, got)
    # Under -o the comparer writes into merjo's pipe and is told the width.
    for columns, env, width in [(40, None, 40), (None, {"COLUMNS": "60"}, 60)]:
        status, got = run_on_terminal(ctx, "merjo", ["merjo", "-o", "out", "a", "b"], b"r\n",
                                      env, columns=columns)
        assert status == 1, (columns, env, status)
        assert got == (rows(width) + "%").encode(), (columns, env, got)
        assert ctx.read("out") == PAIR["b"].encode()


CASES = [
    Check("terminal-width", check_terminal, files=PAIR),
    Case("pipe-keeps-130", ["merjo", "a", "b"], files=PAIR, env={"COLUMNS": "40"},
         stdout=rows(130), status=1),
    Case("pipe-merge-keeps-130", ["merjo", "-o", "out", "a", "b"], files=PAIR, stdin="r\n",
         env={"COLUMNS": "40"}, stdout=rows(130) + "%", status=1),
]
