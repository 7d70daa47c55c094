"""Shell completion: the bash scripts generated from the option tables,
sourced in a bash run, offer the options for a prefix, file names for the
arguments that name files, command names for --kelvo-program, and only
file names after "--".  Then real interactive shells, bash with
bash-completion and zsh with compinit, complete typed lines: file names
with blanks, quotes and leading dashes, optional arguments that never take
the next word, the values of --color, only the options the help lists,
and zsh's descriptions from the help rows; a damaged script of each shell
fails."""

import os
import re
import shutil
import subprocess

from harness import Check, must_fail
from shell_tools import BASH_COMPLETION, bash_complete, zsh_complete


def script(ctx, program):
    return os.path.join(os.path.dirname(ctx.bindir), "completion", "bash", program)


def offered(ctx, program, words, path=None):
    """The completions bash offers with the cursor at the end of the last
    of WORDS (split the way bash splits them, "=" a word of its own)."""
    line = " ".join(words)
    code = ('source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); '
            'COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}; '
            '_tessary_%s; printf "%%s\\n" "${COMPREPLY[@]}"' % program)
    run = subprocess.run(["bash", "--norc", "--noprofile", "-c", code, "bash",
                          path or script(ctx, program)] + list(words),
                         capture_output=True, cwd=ctx.path(), env=ctx.env())
    assert run.returncode == 0 and run.stderr == b"", (line, run.returncode, run.stderr)
    return sorted(w for w in run.stdout.decode().split("\n") if w)


def check_option_prefixes(ctx):
    rows = [
        ("kelvo", ["kelvo", "--ign"],
         ["--ignore-all-space", "--ignore-blank-lines", "--ignore-case",
          "--ignore-file-name-case", "--ignore-matching-lines=", "--ignore-space-change",
          "--ignore-tab-expansion", "--ignore-trailing-space"]),
        ("kelvo3", ["kelvo3", "-"],
         ["--algorithm=", "--anchored=", "--easy-only", "--ed", "--help", "--indent-heuristic",
          "--initial-tab", "--kelvo-program=", "--label=", "--merge", "--no-indent-heuristic",
          "--overlap-only", "--show-all", "--show-overlap", "--strip-trailing-cr", "--text",
          "--version", "-3", "-A", "-E", "-L", "-T", "-X", "-a", "-e", "-i", "-m",
          "-v", "-x"]),
        ("octra", ["octra", "--b"], ["--bytes="]),
        ("merjo", ["merjo", "--o"], ["--output="]),
        # Obsolete and private options are accepted but not offered.
        ("kelvo", ["kelvo", "--m"], ["--minimal"]),
    ]
    for program, words, want in rows:
        got = offered(ctx, program, words)
        assert got == want, (words, got)


def check_arguments(ctx):
    ctx.write("notes.txt", b"")
    ctx.write("nothing.md", b"")
    os.makedirs(ctx.path("nested"))
    rows = [
        ("kelvo", ["kelvo", "-X", "no"], ["notes.txt", "nothing.md"]),
        ("kelvo", ["kelvo", "--from-file", "=", "not"], ["notes.txt", "nothing.md"]),
        ("kelvo", ["kelvo", "--to-file=nes"], ["nested"]),
        ("merjo", ["merjo", "-o", "notes"], ["notes.txt"]),
        ("kelvo", ["kelvo", "-u", "nothing"], ["nothing.md"]),
        # Arguments that are numbers or patterns complete nothing.
        ("kelvo", ["kelvo", "-W", "n"], []),
        ("octra", ["octra", "--bytes", "=", ""], []),
        # After "--" a word starting with "-" is an operand.
        ("octra", ["octra", "--", "--b"], []),
    ]
    for program, words, want in rows:
        got = offered(ctx, program, words)
        assert got == want, (words, got)
    # --kelvo-program completes commands along PATH.
    for program in ("kelvo3", "merjo"):
        got = offered(ctx, program, [program, "--kelvo-program", "kelv"])
        assert "kelvo" in got and "kelvo3" in got, (program, got)
        assert "notes.txt" not in offered(ctx, program, [program, "--kelvo-program=no"])


def check_corrupted_script(ctx):
    """A script that forgets that -W takes a number fails the check."""
    def broken(ctx):
        real = script(ctx, "kelvo")
        with open(real) as f:
            text = f.read()
        copy = ctx.path("kelvo.bash")
        with open(copy, "w") as f:
            f.write(text.replace("|-W|", "|", 1))
        assert text.count("|-W|") == 1
        ctx.write("notes.txt", b"")
        assert offered(ctx, "kelvo", ["kelvo", "-W", "no"], copy) == []
    must_fail(broken)(ctx)


NAMES = ["with space.txt", "with'quote.txt", "-dash.txt", "old.txt", 'dq"x.txt']


def make_names(ctx):
    for name in NAMES:
        ctx.write(name, b"")


# (typed, the line after Tab, the candidates listed)
BASH_ROWS = [
    ("kelvo wi", "kelvo with", ["with space.txt", "with'quote.txt"]),
    ("kelvo with\\ s", "kelvo with\\ space.txt ", []),
    ("kelvo 'with s", "kelvo 'with space.txt' ", []),
    ('kelvo "dq', 'kelvo "dq\\"x.txt" ', []),
    ("kelvo -- -d", "kelvo -- -dash.txt ", []),
    ("kelvo -X wi", "kelvo -X with", ["with space.txt", "with'quote.txt"]),
    ("kelvo --to-file=ol", "kelvo --to-file=old.txt ", []),
    # An optional argument is never the next word.
    ("kelvo --color ol", "kelvo --color old.txt ", []),
    ("kelvo --context ol", "kelvo --context old.txt ", []),
    ("kelvo -u ol", "kelvo -u old.txt ", []),
    # A required one is.
    ("kelvo -W ol", "kelvo -W ol", []),
    ("kelvo --color=", "kelvo --color=", ["always", "auto", "never"]),
    ("kelvo --color=al", "kelvo --color=always ", []),
    ("merjo --color=ne", "merjo --color=never ", []),
    ("kelvo --pal", "kelvo --palette=", []),
    # Hidden aliases and private options are not offered.
    ("kelvo --forw", "kelvo --forw", []),
    ("kelvo --merjo", "kelvo --merjo", []),
    ("octra --print-c", "octra --print-c", []),
    ("kelvo3 --kelvo-program=kelvo3", "kelvo3 --kelvo-program=kelvo3 ", []),
]


def bash_rows_hold(ctx, scripts):
    for program in sorted({typed.split()[0] for typed, _, _ in BASH_ROWS}):
        rows = [r for r in BASH_ROWS if r[0].split()[0] == program]
        got = bash_complete(ctx, scripts[program], [typed for typed, _, _ in rows])
        for (typed, line, listed), (got_line, got_listed) in zip(rows, got):
            assert (got_line, sorted(set(got_listed))) == (line, listed), (typed, got_line,
                                                                           got_listed)


def check_real_bash(ctx):
    if not os.path.exists(BASH_COMPLETION):
        print("skipped: bash-completion is not installed")
        return
    make_names(ctx)
    scripts = {p: script(ctx, p) for p in ("kelvo", "kelvo3", "merjo", "octra")}
    bash_rows_hold(ctx, scripts)
    # A script that splits the names it offers at blanks fails.
    with open(scripts["kelvo"]) as f:
        text = f.read()
    good = 'mapfile -t COMPREPLY < <(compgen -f -- "$plain")'
    assert text.count(good) == 1
    ctx.write("broken/kelvo", text.replace(good, 'COMPREPLY=($(compgen -f -- "$plain"))')
              .encode())
    must_fail(lambda ctx: bash_rows_hold(ctx, dict(scripts, kelvo=ctx.path("broken/kelvo"))))(ctx)


ZSH_ROWS = [
    ("kelvo --ign", "kelvo --ignore-", [
        "--ignore-all-space -- ignore all white space",
        "--ignore-blank-lines -- ignore changes where lines are all blank",
        "--ignore-case -- ignore case differences in file contents",
        "--ignore-file-name-case -- ignore case when comparing file names",
        "--ignore-matching-lines -- ignore changes where all lines match RE",
        "--ignore-space-change -- ignore changes in the amount of white space",
        "--ignore-tab-expansion -- ignore changes due to tab expansion",
        "--ignore-trailing-space -- ignore white space at line end"]),
    ("octra -", "octra -", [
        "--help -- display this help and exit",
        "--ignore-initial -i -- skip first SKIP bytes of both inputs",
        "--print-bytes -b -- print differing bytes",
        "--quiet --silent -s -- suppress all normal output",
        "--verbose -l -- output byte numbers and differing byte values",
        "--version -v -- output version information and exit",
        "-n --bytes -- compare at most LIMIT bytes",
        "-dash.txt"]),
    ("kelvo --color=", "kelvo --color=", ["always auto never"]),
    ("kelvo --color=al", "kelvo --color=always ", []),
    ("kelvo 'with s", "kelvo 'with space.txt' ", []),
    ("kelvo with\\ s", "kelvo with\\ space.txt ", []),
    ("kelvo -- -d", "kelvo -- -dash.txt ", []),
    ("kelvo --forw", "kelvo --forw", []),
    ("merjo --pal", "merjo --palette=", []),
]


def zsh_rows_hold(ctx, functions):
    got = zsh_complete(ctx, functions, [typed for typed, _, _ in ZSH_ROWS])
    for (typed, line, listed), (got_line, got_listed) in zip(ZSH_ROWS, got):
        got_listed = sorted({" ".join(sorted(l.split(" -- ")[0].split())) +
                             ("" if " -- " not in l else " -- " + l.split(" -- ", 1)[1].strip())
                             for l in got_listed})
        want = sorted({" ".join(sorted(l.split(" -- ")[0].split())) +
                       ("" if " -- " not in l else " -- " + l.split(" -- ", 1)[1])
                       for l in listed})
        assert (got_line, got_listed) == (line, want), (typed, got_line, got_listed)


def check_real_zsh(ctx):
    if not shutil.which("zsh"):
        print("skipped: zsh is not installed")
        return
    make_names(ctx)
    functions = os.path.join(os.path.dirname(ctx.bindir), "completion", "zsh")
    zsh_rows_hold(ctx, functions)
    # A script whose options lost their descriptions fails.
    os.makedirs(ctx.path("broken"))
    for name in os.listdir(functions):
        with open(os.path.join(functions, name)) as f:
            text = f.read()
        if name == "_kelvo":
            assert "[ignore all white space]" in text
            text = text.replace("[ignore all white space]", "")
        ctx.write("broken/" + name, text.encode())
    must_fail(lambda ctx: zsh_rows_hold(ctx, ctx.path("broken")))(ctx)


CASES = [
    Check("option-prefixes", check_option_prefixes),
    Check("file-and-command-arguments", check_arguments),
    Check("corrupted-script-fails", check_corrupted_script),
    Check("real-bash", check_real_bash),
    Check("real-zsh", check_real_zsh),
]
