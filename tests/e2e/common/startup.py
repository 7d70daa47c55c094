"""Start-up conventions shared by the programs: the program name as
started (a path stays a path, a libtool wrapper's lt- name does not), the
fixed name of the version text, and diagnostics with standard output
closed."""

import os

from harness import Check

PROGRAMS = ("kelvo", "kelvo3", "merjo", "octra")


def link(ctx, path, program):
    full = ctx.path(path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    os.symlink(os.path.join(ctx.bindir, program), full)


def check_names_as_started(ctx):
    for program in PROGRAMS:
        for typed, shown in (("./bin/" + program, "./bin/" + program),
                             ("x/.libs/lt-" + program, program),
                             ("x/.libs/" + program, program)):
            if not os.path.exists(ctx.path(typed)):
                link(ctx, typed, program)
            status, out, err = ctx.run([typed])
            want = ("%s: missing operand after '%s'\n"
                    "%s: Try '%s --help' for more information.\n"
                    % (shown, typed, shown, shown)).encode()
            assert (status, out, err) == (2, b"", want), (typed, status, out, err)
            status, out, err = ctx.run([typed, "--version"])
            assert status == 0 and out.startswith(("%s (tessary) " % program).encode()), \
                (typed, status, out)


def check_diagnostic_with_closed_stdout(ctx):
    ctx.write("a", b"a\n")
    status, out, err = ctx.run(["sh", "-c", "kelvo a missing >&-"])
    assert status == 2, status
    assert err == (b"kelvo: missing: No such file or directory\n"
                   b"kelvo: standard output: Bad file descriptor\n"), err


CASES = [
    Check("names-as-started", check_names_as_started),
    Check("diagnostic-with-closed-stdout", check_diagnostic_with_closed_stdout),
]
