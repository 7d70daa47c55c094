"""Manual pages: each program's page, built from its help and version
texts and its hand-written sections, renders without a groff warning,
names every long option of the program's option table, and has the
sections a reader looks for."""

import os
import re
import subprocess

from harness import Check, must_fail

PROGRAMS = ("kelvo", "kelvo3", "merjo", "octra")
SECTIONS = ("NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "ENVIRONMENT", "EXAMPLES",
            "SEE ALSO")


def build_dir(ctx):
    return os.path.dirname(ctx.bindir)


def page_text(ctx, program):
    with open(os.path.join(build_dir(ctx), "man", program + ".1")) as f:
        return f.read()


def long_options(ctx, program):
    with open(os.path.join(build_dir(ctx), "completion", program + ".options")) as f:
        return [w for w in f.read().split() if w.startswith("--")]


def plain(source):
    """The page source with the hyphen and font escapes taken out."""
    text = source.replace("\\-", "-")
    return re.sub(r"\\f[BIRP]|\\[,/]", "", text)


def check_page(ctx, program, source):
    run = subprocess.run(["groff", "-man", "-ww", "-z"], input=source.encode(),
                         capture_output=True)
    assert (run.returncode, run.stderr) == (0, b""), (program, run.returncode, run.stderr)
    text = plain(source)
    missing = [o for o in long_options(ctx, program)
               if not re.search(re.escape(o) + r"(?![\w-])", text)]
    assert not missing, (program, missing)
    heads = re.findall(r'^\.SH "?([^"\n]*)"?$', source, re.M)
    for section in SECTIONS:
        assert section in heads, (program, section, heads)
    examples = source.split('.SH EXAMPLES', 1)[1].split("\n.SH ", 1)[0]
    assert 3 <= examples.count("\n.nf\n") <= 6, (program, examples)
    see_also = source.split('.SH "SEE ALSO"', 1)[1]
    for other in ("patch", "ed", "pr") + tuple(p for p in PROGRAMS if p != program):
        assert ".BR %s (1)" % other in see_also, (program, other)


def check_pages(ctx):
    assert long_options(ctx, "kelvo"), "no option list"
    for program in PROGRAMS:
        check_page(ctx, program, page_text(ctx, program))


def check_corrupted_pages(ctx):
    """A page that lost an option, or that holds a groff fault, fails."""
    source = page_text(ctx, "octra")
    assert "print\\-chars" in source
    must_fail(lambda ctx: check_page(ctx, "octra", source.replace("print\\-chars", "print")))(ctx)
    must_fail(lambda ctx: check_page(ctx, "octra", source + ".XY unknown\n\\fQ\n"))(ctx)


CASES = [
    Check("render-and-options", check_pages),
    Check("corrupted-page-fails", check_corrupted_pages),
]
