"""The layout of the translated help texts: the German and French help of
each program keeps the layout rules of its C help line by line.  Blank
lines part the same blocks; each block names the same options in the same
order, each at the column the C help puts it; a line that goes on an
option or a note is indented as the C help indents such lines; sentences
stand at the margin where the C help has sentences, however many lines a
translation gives them, and nowhere else."""

import os
import re

from harness import Check, must_fail

PROGRAMS = ("kelvo", "kelvo3", "merjo", "octra")
LANGUAGES = ("de", "fr")


def catalogs_built(ctx):
    """Whether the programs read the catalogs of this build (the check is
    skipped otherwise)."""
    localedir = os.environ.get("TESSARY_TEST_LOCALEDIR", "")
    if os.path.realpath(localedir) != os.path.realpath(
            os.path.join(os.path.dirname(ctx.bindir), "locale")):
        print("skipped: the programs do not read the catalogs of this build")
        return False
    return True


def env(lang):
    return {"LC_ALL": "C.UTF-8", "LANGUAGE": lang}

OPTION = re.compile(r"^( {2}-[^-\s]| {6}--\S)")


def kind(line):
    """("option", its names), ("inner", indent) or ("margin", None)."""
    if OPTION.match(line):
        return "option", re.split(r"\s{2,}", line.strip(), maxsplit=1)[0]
    if line.startswith(" "):
        return "inner", len(line) - len(line.lstrip(" "))
    return "margin", None


def blocks(text):
    out = [[]]
    for line in text.rstrip("\n").split("\n"):
        if line == "":
            out.append([])
        else:
            out[-1].append(line)
    return out


def shape(block):
    """The block as its options and its runs of margin lines and of inner
    lines, each run counted once.  The lines that go on an option's text
    are left out: a translation may break that text where the C help does
    not."""
    runs = []
    for line in block:
        k, v = kind(line)
        if k == "inner" and runs and runs[-1][0] == "option":
            continue
        item = (k, v if k == "option" else None)
        if k == "option" or not runs or runs[-1] != item:
            runs.append(item)
    return runs


def check_layout(program, lang, c_help, text):
    c_blocks, t_blocks = blocks(c_help), blocks(text)
    assert len(c_blocks) == len(t_blocks), (program, lang, len(c_blocks), len(t_blocks))
    # Inner lines stand where the C help has some, or two columns right
    # of the text of an option, where the C help goes on an option's text.
    inner = {v for line in c_help.split("\n") for k, v in [kind(line)] if k == "inner"}
    for line in c_help.split("\n"):
        if kind(line)[0] == "option" and re.search(r"\S\s{2,}\S", line):
            inner.add(re.search(r"\S\s{2,}(?=\S)", line).end() + 2)
    for c_block, t_block in zip(c_blocks, t_blocks):
        assert shape(c_block) == shape(t_block), (program, lang, c_block, t_block)
        columns = {kind(l)[1]: l.index(kind(l)[1]) for l in c_block if kind(l)[0] == "option"}
        for line in t_block:
            k, v = kind(line)
            if k == "option":
                assert line.index(v) == columns[v], (program, lang, line)
            elif k == "inner":
                assert v in inner, (program, lang, line, sorted(inner))


def check_translations(ctx):
    if not catalogs_built(ctx):
        return
    for program in PROGRAMS:
        status, c_help, _ = ctx.run([program, "--help"])
        assert status == 0
        c_help = c_help.decode()
        for lang in LANGUAGES:
            status, out, err = ctx.run([program, "--help"], env=env(lang))
            assert (status, err) == (0, b""), (lang, program, status, err)
            check_layout(program, lang, c_help, out.decode())
    # The damage once seen: a closing sentence whose second line is
    # indented, an option moved off its column, a blank line lost.
    status, text, _ = ctx.run(["kelvo", "--help"], env=env("fr"))
    text = text.decode()
    lines = text.split("\n")
    last = max(i for i, l in enumerate(lines) if l.startswith("Si un FILE"))
    damaged = [
        "\n".join(lines[:last + 1] + ["  " + lines[last + 1]] + lines[last + 2:]),
        text.replace("\n  -q, --brief", "\n   -q, --brief", 1),
        text.replace("\n\n", "\n", 1),
    ]
    for bad in damaged:
        assert bad != text
        must_fail(lambda ctx: check_layout("kelvo", "fr", c_help_of(ctx, "kelvo"), bad))(ctx)


def c_help_of(ctx, program):
    return ctx.run([program, "--help"])[1].decode()


CASES = [
    Check("translated-help-keeps-layout", check_translations),
]
