"""merjo --color: what it hands to the comparer (a stand-in that prints
its arguments shows it), "auto" decided on merjo's own output (through a
pipe and a pseudo-terminal, where under -o the comparer writes into a
pipe), and the coloured display rows of a real run, whose merged output
stays plain."""

from harness import Case, Check, File, run_on_terminal

TRY = "merjo: Try 'merjo --help' for more information.\n"
ECHO = {"echo": File("#!/bin/sh\nprintf '<%s>' \"$0\" \"$@\"\necho\nexit 1\n", 0o755)}
PAIR = {"a": "a\nb b\nc\n", "b": "a\nb x\nc\n"}

ROWS = ("a\t\ta\n"
        "\x1b[33mb \x1b[m\x1b[1;7;31mb\x1b[m\t      \x1b[1;34m|\x1b[m\t"
        "\x1b[33mb \x1b[m\x1b[1;7;32mx\x1b[m\n")
PLAIN_ROWS = "a\t\ta\nb b\t      |\tb x\n"


def passed(*words):
    return "<./echo>" + "".join("<%s>" % w for w in words) + "<-y><--><a><b>\n"


def echo(name, opts, want, env=None):
    return Case("passes-" + name, ["merjo", "--kelvo-program=./echo"] + opts + ["a", "b"],
                stdout=passed(*want), status=1, files=ECHO, env=env)


def terminal_merge(env, coloured):
    def check(ctx):
        status, got = run_on_terminal(ctx, "merjo", ["merjo", "--color", "-w", "30", "-o", "out",
                                                     "a", "b"], b"r\n", env)
        assert status == 1, status
        want = (ROWS if coloured else PLAIN_ROWS) + "%c\t\tc\n"
        assert got == want.encode(), got
        assert ctx.read("out") == PAIR["b"].encode()
    return check


def terminal_side_by_side(ctx):
    status, got = run_on_terminal(ctx, "merjo", ["merjo", "--color", "-w", "30", "a", "b"], b"",
                                  {"TERM": "xterm"})
    assert status == 1, status
    assert got == (ROWS + "c\t\tc\n").encode(), got


def merge_output_stays_plain(ctx):
    status, out, err = ctx.run(["merjo", "--color=always", "-o", "out", "a", "b"], stdin=b"l\n")
    assert (status, err) == (1, b""), (status, err)
    assert b"\x1b[" in out, out
    assert ctx.read("out") == PAIR["a"].encode(), ctx.read("out")


CASES = [
    echo("always", ["--color=always"], ["--color=always"]),
    echo("never", ["--color=never"], []),
    echo("last-wins", ["--color=always", "--color=never"], []),
    echo("auto-through-a-pipe", ["--color"], [], env={"TERM": "xterm"}),
    echo("palette", ["--palette", "de=35", "--palette=hk=1"],
         ["--palette", "de=35", "--palette", "hk=1"]),
    Case("bad-when", ["merjo", "--kelvo-program=./echo", "--color=often", "a", "b"], files=ECHO,
         stderr="merjo: invalid argument 'often' for '--color'\n" + TRY, status=2),
    Case("side-by-side-rows", ["merjo", "--color=always", "-w", "30", "a", "b"], files=PAIR,
         stdout=ROWS + "c\t\tc\n", status=1),
    Case("merge-display-rows", ["merjo", "--color=always", "-w", "30", "-o", "out", "a", "b"],
         files=PAIR, stdin="r\n", stdout=ROWS + "%c\t\tc\n", status=1),
    Case("palette-bad-entry-warned", ["merjo", "--color=always", "--palette=de=red", "-w", "30",
                                      "a", "b"], files=PAIR, stdout=ROWS + "c\t\tc\n",
         stderr="kelvo: ignoring palette entry 'de=red'\n", status=1),
    Check("merge-output-stays-plain", merge_output_stays_plain, files=PAIR),
    Check("terminal-merge-auto", terminal_merge({"TERM": "xterm"}, True), files=PAIR),
    Check("terminal-merge-no-color", terminal_merge({"TERM": "xterm", "NO_COLOR": "1"}, False),
          files=PAIR),
    Check("terminal-side-by-side-auto", terminal_side_by_side, files=PAIR),
]
