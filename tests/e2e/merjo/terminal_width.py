"""merjo's display at a terminal: without -w its rows fit the terminal's
width (its window size, else COLUMNS), with and without -o; through a
pipe they keep 130 columns; -w always wins."""

from harness import Case, Check, run_on_terminal

PAIR = {"a": "same\nold line\n", "b": "same\nnew line\n"}


def rows(width):
    """kelvo's side-by-side rows of PAIR at the given width (tab size 8)."""
    offset = (width + 8 + 3) // 16 * 8
    half = min(offset - 3, width - offset)

    def pad(text, to):
        col = len(text)
        out = text
        while (col // 8 + 1) * 8 <= to:
            out += "\t"
            col = (col // 8 + 1) * 8
        return out + " " * (to - col)
    return (pad("same"[:half], offset) + "same"[:half] + "\n" +
            pad("old line"[:half], half + (offset - half - 1) // 2) + "|\t" +
            "new line"[:half] + "\n")


def side_by_side(words, columns, env, width):
    def check(ctx):
        status, got = run_on_terminal(ctx, "merjo", ["merjo"] + words + ["a", "b"], env=env,
                                      columns=columns)
        assert status == 1, status
        assert got == rows(width).encode(), (got, rows(width))
    return check


def merge(columns, env, width):
    def check(ctx):
        status, got = run_on_terminal(ctx, "merjo", ["merjo", "-o", "out", "a", "b"], b"r\n",
                                      env, columns=columns)
        assert status == 1, status
        assert got == (rows(width) + "%").encode(), (got, rows(width))
        assert ctx.read("out") == PAIR["b"].encode()
    return check


CASES = [
    Check("terminal-window-width", side_by_side([], 80, None, 80), files=PAIR),
    Check("terminal-columns-without-window", side_by_side([], None, {"COLUMNS": "60"}, 60),
          files=PAIR),
    Check("terminal-no-width-keeps-130", side_by_side([], None, None, 130), files=PAIR),
    Check("terminal-width-option-wins", side_by_side(["-w", "60"], 40, None, 60), files=PAIR),
    Check("terminal-merge-window-width", merge(40, None, 40), files=PAIR),
    Check("terminal-merge-columns-without-window", merge(None, {"COLUMNS": "60"}, 60), files=PAIR),
    Case("pipe-keeps-130", ["merjo", "a", "b"], files=PAIR, env={"COLUMNS": "40"},
         stdout=rows(130), status=1),
    Case("pipe-merge-keeps-130", ["merjo", "-o", "out", "a", "b"], files=PAIR, stdin="r\n",
         env={"COLUMNS": "40"}, stdout=rows(130) + "%", status=1),
]
