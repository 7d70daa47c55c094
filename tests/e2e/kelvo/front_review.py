"""kelvo's front end, second look: FIFOs named on the command line are read
like files, and widths or tab sizes too large to use as given still
conflict when they differ."""

from harness import Case, Check


def check_fifos_on_the_command_line(ctx):
    # Outside a directory comparison two FIFOs are opened and their lines
    # compared; the writers block until kelvo opens each one.
    for fifo in ("p", "q"):
        status, out, err = ctx.run(["mkfifo", fifo])
        assert status == 0, err
    rows = (("kelvo p q", b"a\n", b"b\n", 1, b"1c1\n< a\n---\n> b\n"),
            ("kelvo -q p q", b"a\n", b"bb\n", 1, b"Files p and q differ\n"),
            ("kelvo -s p q", b"x\n", b"x\n", 0, b"Files p and q are identical\n"))
    for command, left, right, want_status, want_out in rows:
        ctx.write("left", left)
        ctx.write("right", right)
        script = "cat left > p & cat right > q & %s; s=$?; wait; exit $s" % command
        status, out, err = ctx.run(["sh", "-c", script], timeout=20)
        assert (status, out, err) == (want_status, want_out, b""), (command, status, out, err)


def fatal(name, args, message):
    return Case(name, ["kelvo"] + args, stderr=b"kelvo: " + message + b"\n", status=2,
                files={"a": b"a\n"})


CASES = [
    Check("fifos-on-the-command-line", check_fifos_on_the_command_line),
    fatal("huge-widths-conflict", ["-W", "3000000000000000000", "-W", "4000000000000000000",
                                   "a", "a"], b"conflicting width options"),
    fatal("huge-tabsizes-conflict", ["--tabsize=3000000000000000000",
                                     "--tabsize=4000000000000000000", "a", "a"],
          b"conflicting tabsize options"),
    Case("huge-width-twice", ["kelvo", "-W", "3000000000000000000", "-W", "3000000000000000000",
                              "--tabsize=3000000000000000000", "--tabsize=3000000000000000000",
                              "a", "a"], files={"a": b"a\n"}),
]
