"""Shell completion: the bash scripts generated from the option tables,
sourced in a bash run, offer the options for a prefix, file names for the
arguments that name files, command names for --kelvo-program, and only
file names after "--"."""

import os
import subprocess

from harness import Check, must_fail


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


CASES = [
    Check("option-prefixes", check_option_prefixes),
    Check("file-and-command-arguments", check_arguments),
    Check("corrupted-script-fails", check_corrupted_script),
]
