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


# The variables each page's ENVIRONMENT section names.
ENVIRONMENT = {
    "kelvo": ("LC_ALL", "LC_COLLATE", "TZ", "POSIXLY_CORRECT", "COLUMNS", "NO_COLOR", "TERM",
              "TESSARY_COLORS", "TESSARY_THREADS", "TMPDIR"),
    "kelvo3": ("LC_ALL", "PATH", "POSIXLY_CORRECT", "TESSARY_THREADS", "TMPDIR"),
    "merjo": ("EDITOR", "VISUAL", "TMPDIR", "LC_ALL", "PATH", "COLUMNS", "NO_COLOR", "TERM",
              "TESSARY_COLORS"),
    "octra": ("LC_ALL", "POSIXLY_CORRECT", "TESSARY_THREADS"),
}


def section(source, name):
    head = '.SH "%s"\n' % name if " " in name else ".SH %s\n" % name
    assert head in source, name
    return source.split(head, 1)[1].split("\n.SH ", 1)[0]


def rendered(source):
    run = subprocess.run(["groff", "-man", "-Tutf8", "-rLL=78n", "-P-cbou"],
                         input=source.encode(), capture_output=True)
    assert run.returncode == 0, run.stderr
    return run.stdout.decode()


def check_sections(program, source):
    """The bug address, the home pages and each sentence of the copyright
    notice start lines of their own; ENVIRONMENT names what the program
    reads; the pages of the programs git can use have a GIT section."""
    text = rendered(source)
    for start in ("Report bugs to:", "tessary home page:", "General help using tessary:",
                  "Copyright", "License MIT:", "It comes with no warranty"):
        assert re.search(r"^ +" + re.escape(start), text, re.M), (program, start)
    environment = plain(section(source, "ENVIRONMENT"))
    for name in ENVIRONMENT[program]:
        assert re.search(r"\b%s\b" % name, environment), (program, name)
    if program != "octra":
        assert ".nf\n" in section(source, "GIT"), program


def check_page_sections(ctx):
    for program in PROGRAMS:
        check_sections(program, page_text(ctx, program))
    # Run together, as help2man writes them by itself, they fail.
    source = page_text(ctx, "kelvo")
    joined = source.replace("\n.br\ntessary home page", "\ntessary home page")
    must_fail(lambda ctx: check_sections("kelvo", joined))(ctx)
    must_fail(lambda ctx: check_sections("kelvo", source.replace("TESSARY_THREADS", "X")))(ctx)


CASES = [
    Check("render-and-options", check_pages),
    Check("sections", check_page_sections),
    Check("corrupted-page-fails", check_corrupted_pages),
]
