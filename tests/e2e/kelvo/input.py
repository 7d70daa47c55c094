"""kelvo's input stage as a user sees it: the binary test on the first
buffer-full, standard input as a pipe and as a positioned regular file,
carriage-return stripping, incomplete last lines under each white-space
mode, the ignore options' statuses, horizon lines, and the shortcuts
taken for large files (a side 1 read against side 0, identical large
files of which only the last lines are kept), checked against outputs
derived by hand or against the same run through a pipe, which takes no
shortcut."""

import os

from harness import Case, Check


def kelvo(name, args, files, stdout=b"", status=0, stderr=b"", stdin=None):
    return Case(name, ["kelvo"] + args, stdout=stdout, stderr=stderr, status=status,
                stdin=stdin, files=files)


# Incomplete last lines: a complete "x" against an incomplete one.  Under
# -Z, -b, -w and -Z -E the two are equal; otherwise they differ.
ONE_LACKS = {"a": b"p\nx\n", "b": b"q\nx"}
APART = b"1,2c1,2\n< p\n< x\n---\n> q\n> x\n\\ No newline at end of file\n"
TOGETHER = b"1c1\n< p\n---\n> q\n"

CASES = [
    # The binary test looks at the first buffer-full of each side.
    kelvo("zero-in-side-0", ["a", "b"], {"a": b"a\0\n", "b": b"a\n"},
          b"Binary files a and b differ\n", 2),
    kelvo("zero-in-side-1", ["a", "b"], {"a": b"a\n", "b": b"\0"},
          b"Binary files a and b differ\n", 2),
    kelvo("zero-in-piped-side", ["-", "b"], {"b": b"a\n"},
          b"Binary files - and b differ\n", 2, stdin=b"a\0\n"),
    kelvo("text-option-compares-zero-bytes", ["-a", "a", "b"],
          {"a": b"\0a\n", "b": b"\0b\n"}, b"1c1\n< \0a\n---\n> \0b\n", 1),

    # Standard input as a pipe.
    kelvo("pipe-differs", ["-", "b"], {"b": b"a\nc\n"}, b"2c2\n< b\n---\n> c\n", 1,
          stdin=b"a\nb\n"),
    kelvo("pipe-identical", ["-s", "a", "-"], {"a": b"a\nb\n"},
          b"Files a and - are identical\n", 0, stdin=b"a\nb\n"),
    kelvo("pipe-incomplete-last-line", ["a", "-"], {"a": b"a\nb\n"},
          b"2c2\n< b\n---\n> b\n\\ No newline at end of file\n", 1, stdin=b"a\nb"),

    # Carriage returns before newlines; the appended newline counts.
    kelvo("cr-stripped-last-cr-without-newline", ["--strip-trailing-cr", "a", "b"],
          {"a": b"a\r\nb\r", "b": b"a\nb"}),
    kelvo("cr-stripped-against-complete-line", ["--strip-trailing-cr", "a", "b"],
          {"a": b"a\r\nb\r", "b": b"a\nb\n"},
          b"2c2\n< b\n\\ No newline at end of file\n---\n> b\n", 1),
    kelvo("cr-kept-without-option", ["a", "b"], {"a": b"a\r\nb\n", "b": b"a\nb\n"},
          b"1c1\n< a\r\n---\n> a\n", 1),
    kelvo("lone-cr-stays", ["--strip-trailing-cr", "a", "b"],
          {"a": b"a\rb\r\n", "b": b"ab\n"}, b"1c1\n< a\rb\n---\n> ab\n", 1),

    # An incomplete last line against a complete one, under each mode.
    kelvo("one-lacks-newline-plain", ["a", "b"], ONE_LACKS, APART, 1),
    kelvo("one-lacks-newline-i", ["-i", "a", "b"], ONE_LACKS, APART, 1),
    kelvo("one-lacks-newline-E", ["-E", "a", "b"], ONE_LACKS, APART, 1),
    kelvo("one-lacks-newline-Z", ["-Z", "a", "b"], ONE_LACKS, TOGETHER, 1),
    kelvo("one-lacks-newline-Z-E", ["-Z", "-E", "a", "b"], ONE_LACKS, TOGETHER, 1),
    kelvo("one-lacks-newline-b", ["-b", "a", "b"], ONE_LACKS, TOGETHER, 1),
    kelvo("one-lacks-newline-w", ["-w", "a", "b"], ONE_LACKS, TOGETHER, 1),
    kelvo("one-lacks-newline-ed", ["-e", "a", "b"], ONE_LACKS, b"1c\nq\n.\n", 2,
          stderr=b"kelvo: b: No newline at end of file\n"),
    kelvo("incomplete-line-matches-no-complete-one", ["a", "b"],
          {"a": b"x\ny\n", "b": b"y\nx"},
          b"1d0\n< x\n2a2\n> x\n\\ No newline at end of file\n", 1),
    # Two incomplete last lines, kept in the compared middle by the
    # horizon, are equal to each other.
    kelvo("both-lack-newline-equal", ["--horizon-lines=1", "a", "b"],
          {"a": b"p\nx", "b": b"q\nx"}, TOGETHER, 1),
    kelvo("both-lack-newline-equal-E", ["--horizon-lines=1", "-E", "a", "b"],
          {"a": b"p\nx", "b": b"q\nx"}, TOGETHER, 1),
    kelvo("both-lack-newline-differ", ["a", "b"], {"a": b"p\nx", "b": b"q\ny"},
          b"1,2c1,2\n< p\n< x\n\\ No newline at end of file\n---\n> q\n> y\n"
          b"\\ No newline at end of file\n", 1),

    # The ignore options.
    kelvo("i-equal", ["-i", "a", "b"], {"a": b"A B\n", "b": b"a b\n"}),
    kelvo("E-tab-equals-blanks", ["-E", "a", "b"], {"a": b"\tx\n", "b": b"        x\n"}),
    kelvo("E-blank-then-tab", ["-E", "a", "b"], {"a": b" \tx\n", "b": b"\tx\n"}),
    kelvo("E-short-of-the-stop", ["-E", "a", "b"], {"a": b"       x\n", "b": b"\tx\n"},
          b"1c1\n<        x\n---\n> \tx\n", 1),
    kelvo("no-E-tab-differs", ["a", "b"], {"a": b"\tx\n", "b": b"        x\n"},
          b"1c1\n< \tx\n---\n>         x\n", 1),
    kelvo("Z-trailing", ["-Z", "a", "b"], {"a": b"a \t\n", "b": b"a\n"}),
    kelvo("Z-inner-blank-counts", ["-Z", "a", "b"], {"a": b"a \tb\n", "b": b"a b\n"},
          b"1c1\n< a \tb\n---\n> a b\n", 1),
    kelvo("Z-E-blank-against-tab-before-text", ["-Z", "-E", "a", "b"],
          {"a": b" \tx\n", "b": b"\tx\n"}, b"1c1\n<  \tx\n---\n> \tx\n", 1),
    # Under -E a backspace steps the column of the tab expansion back by
    # one and a carriage return sets it to 0, while the byte comparison of
    # two lines counts every byte but a tab as one column: a tab against
    # blanks after either is equal only where both counts reach the same
    # stop.  "ab\b" ends at column 1 (3 for the byte comparison): with tab
    # stops every 2 columns a tab there is one blank in both counts.
    kelvo("E-backspace-steps-back", ["-E", "--tabsize=2", "a", "b"],
          {"a": b"ab\b\tx\n", "b": b"ab\b x\n"}),
    # "abcd\r" ends at column 0 (5): with stops every 5 columns, five blanks.
    kelvo("E-carriage-return-restarts", ["-E", "--tabsize=5", "a", "b"],
          {"a": b"abcd\r\tx\n", "b": b"abcd\r     x\n"}),
    # With stops every 8 columns the tab is 7 blanks after "ab\b" and 8
    # after "abc\r" in the expansion, but reaches column 8 from 3 and 4 in
    # the byte comparison, where the blanks reach 10 and 12: the lines differ.
    kelvo("E-backspace-counts-differ", ["-E", "a", "b"],
          {"a": b"ab\b\tx\n", "b": b"ab\b       x\n"},
          b"1c1\n< ab\b\tx\n---\n> ab\b       x\n", 1),
    kelvo("E-carriage-return-counts-differ", ["-E", "a", "b"],
          {"a": b"abc\r\tx\n", "b": b"abc\r        x\n"},
          b"1c1\n< abc\r\tx\n---\n> abc\r        x\n", 1),
    # And the other way round: 5 blanks after "ab\b" and 4 after "abc\r"
    # reach the tab's stop in the byte comparison, not in the expansion.
    kelvo("E-backspace-expansion-differs", ["-E", "a", "b"],
          {"a": b"ab\b\tx\n", "b": b"ab\b     x\n"},
          b"1c1\n< ab\b\tx\n---\n> ab\b     x\n", 1),
    kelvo("E-carriage-return-expansion-differs", ["-E", "a", "b"],
          {"a": b"abc\r\tx\n", "b": b"abc\r    x\n"},
          b"1c1\n< abc\r\tx\n---\n> abc\r    x\n", 1),
    kelvo("b-run-of-blanks", ["-b", "a", "b"], {"a": b"a  b\n", "b": b"a b\n"}),
    kelvo("b-blank-against-none", ["-b", "a", "b"], {"a": b"a b\n", "b": b"ab\n"},
          b"1c1\n< a b\n---\n> ab\n", 1),
    kelvo("b-trailing-blank", ["-b", "a", "b"], {"a": b"a \n", "b": b"a\n"}),
    kelvo("w-all-white-space", ["-w", "a", "b"], {"a": b"a b\t\n", "b": b"ab\n"}),
    # The same two with the difference in the second file.
    kelvo("i-equal-second-file", ["-i", "a", "b"], {"a": b"a b\n", "b": b"A B\n"}),
    kelvo("w-white-space-in-second-file", ["-w", "a", "b"], {"a": b"ab\n", "b": b"a b\t\n"}),
    kelvo("huge-tabsize-E", ["-E", "--tabsize=4611686018427387904", "a", "b"],
          {"a": b"\t\t\tx\n", "b": b" \t\t\tx\n"}),
    kelvo("huge-tabsize-E-differs", ["-E", "--tabsize=4611686018427387904", "a", "b"],
          {"a": b"\tx\n", "b": b"  x\n"}, b"1c1\n< \tx\n---\n>   x\n", 1),

    # Horizon lines do not change what is reported.
    kelvo("horizon-0", ["--horizon-lines=0", "a", "b"],
          {"a": b"1\n2\n3\n4\n5\n6\n", "b": b"1\n2\nX\n4\n5\n6\n"},
          b"3c3\n< 3\n---\n> X\n", 1),
    kelvo("horizon-2", ["--horizon-lines=2", "a", "b"],
          {"a": b"1\n2\n3\n4\n5\n6\n", "b": b"1\n2\nX\n4\n5\n6\n"},
          b"3c3\n< 3\n---\n> X\n", 1),
    kelvo("horizon-past-the-file", ["--horizon-lines=1000", "-u", "--label=a", "--label=b",
                                    "a", "b"],
          {"a": b"1\n2\n3\n4\n5\n6\n", "b": b"1\n2\nX\n4\n5\n6\n"},
          b"--- a\n+++ b\n@@ -1,6 +1,6 @@\n 1\n 2\n-3\n+X\n 4\n 5\n 6\n", 1),
    kelvo("horizon-identical", ["-s", "--horizon-lines=2", "a", "b"],
          {"a": b"1\n2\n3\n", "b": b"1\n2\n3\n"}, b"Files a and b are identical\n"),
]


def lines_of(count, prefix=b"line "):
    return b"".join(b"%s%d\n" % (prefix, i) for i in range(count))


def expect(got, want, what):
    assert got == want, "%s: got %r, expected %r" % (what, got, want)


def check_zero_after_first_buffer(ctx):
    # A zero byte past the first buffer-full leaves the files text, both
    # for regular files and for a pipe.
    ctx.write("probe", b"x")
    block = max(os.stat(ctx.path("probe")).st_blksize, 65536)
    lines = block  # two bytes each: the zero byte lies well past one block
    body = b"x\n" * lines
    ctx.write("a", body + b"\0z\n")
    ctx.write("b", body + b"\0y\n")
    want = (1, b"%dc%d\n< \0z\n---\n> \0y\n" % (lines + 1, lines + 1), b"")
    expect(ctx.run(["kelvo", "a", "b"]), want, "regular files")
    expect(ctx.run(["kelvo", "-", "b"], stdin=body + b"\0z\n"), want, "pipe")
    # In the first buffer-full the same bytes are binary.
    ctx.write("c", b"\0z\n" + body)
    expect(ctx.run(["kelvo", "c", "b"]), (2, b"Binary files c and b differ\n", b""), "binary")


def big_pair(ctx, count=200000):
    body = lines_of(count)
    ctx.write("big", body)
    ctx.write("big2", body)
    return body


def check_identical_large_files(ctx):
    # Large identical files: nothing shown, whatever the listing format,
    # unless the format shows identical lines too.
    body = big_pair(ctx)
    expect(ctx.run(["kelvo", "-s", "big", "big2"]),
           (0, b"Files big and big2 are identical\n", b""), "-s")
    for args in (["-c"], ["-u"], ["-e"], ["-n"], ["-C", "1000000"], ["--horizon-lines=7"],
                 ["-y", "--suppress-common-lines"], ["--unchanged-group-format="]):
        expect(ctx.run(["kelvo"] + args + ["big", "big2"]), (0, b"", b""), " ".join(args))
    # -D with the default formats shows the whole file unchanged.
    expect(ctx.run(["kelvo", "-DX", "big", "big2"]), (0, body, b""), "-D")
    # Side by side shows every line; a pipe takes no shortcut.
    got = ctx.run(["kelvo", "-y", "-W", "30", "big", "big2"])
    expect(got, ctx.run(["kelvo", "-y", "-W", "30", "big", "-"], stdin=body), "-y")
    assert got[1].count(b"\n") == 200000, "-y line count"
    # A file compared with itself, also through standard input.
    expect(ctx.run(["kelvo", "-s", "big", "big"]),
           (0, b"Files big and big are identical\n", b""), "itself")
    expect(ctx.run(["sh", "-c", "kelvo -s - big < big"]),
           (0, b"Files - and big are identical\n", b""), "stdin as regular file")
    expect(ctx.run(["sh", "-c", "kelvo -s big2 - < big"]),
           (0, b"Files big2 and - are identical\n", b""), "stdin as side 1")


def check_large_files_lacking_newline(ctx):
    body = lines_of(150000) + b"end"
    ctx.write("big", body)
    ctx.write("big2", body)
    expect(ctx.run(["kelvo", "big", "big2"]), (0, b"", b""), "normal")
    expect(ctx.run(["kelvo", "-e", "big", "big2"]),
           (2, b"", b"kelvo: big: No newline at end of file\n"
                    b"kelvo: big2: No newline at end of file\n"), "ed")
    ctx.write("big3", body + b"\n")
    expect(ctx.run(["kelvo", "big", "big3"]),
           (1, b"150001c150001\n< end\n\\ No newline at end of file\n---\n> end\n", b""),
           "one lacks")


def check_large_files_that_differ(ctx):
    # One byte changed late, at the end, or the files of one size: the
    # line numbers count every line before the change.
    body = big_pair(ctx)
    late = body.replace(b"line 150000\n", b"lime 150000\n")
    ctx.write("late", late)
    expect(ctx.run(["kelvo", "big", "late"]),
           (1, b"150001c150001\n< line 150000\n---\n> lime 150000\n", b""), "late")
    last = body[:-2] + b"X\n"
    ctx.write("last", last)
    unified = (b"--- a\n+++ b\n@@ -199997,4 +199997,4 @@\n line 199996\n line 199997\n"
               b" line 199998\n-line 199999\n+line 19999X\n")
    expect(ctx.run(["kelvo", "-u", "--label=a", "--label=b", "big", "last"]),
           (1, unified, b""), "-u last")
    # All prefix lines held (a function pattern that never matches) gives
    # the same listing as the last ones only.
    expect(ctx.run(["kelvo", "-u", "-F", "^QQQ", "--label=a", "--label=b", "big", "last"]),
           (1, unified, b""), "-u -F")
    expect(ctx.run(["kelvo", "-c", "--label=a", "--label=b", "big", "last"]),
           ctx.run(["kelvo", "-c", "--label=a", "--label=b", "big", "-"], stdin=last), "-c")
    expect(ctx.run(["kelvo", "-U", "2", "--label=a", "--label=b", "-", "last"], stdin=body),
           (1, b"--- a\n+++ b\n@@ -199998,3 +199998,3 @@\n line 199997\n"
               b" line 199998\n-line 199999\n+line 19999X\n", b""), "-U2 from a pipe")


def check_from_file_with_several_operands(ctx):
    body = big_pair(ctx)
    ctx.write("last", body[:-2] + b"X\n")
    expect(ctx.run(["kelvo", "-s", "--from-file=big", "big2", "last", "big"]),
           (1, b"Files big and big2 are identical\n"
               b"200000c200000\n< line 199999\n---\n> line 19999X\n"
               b"Files big and big are identical\n", b""), "--from-file")
    expect(ctx.run(["kelvo", "--to-file=big2", "last", "big"]),
           (1, b"200000c200000\n< line 19999X\n---\n> line 199999\n", b""), "--to-file")
    # Standard input is closed after its first pair, however it was read.
    expect(ctx.run(["sh", "-c", "kelvo -s --from-file=- big2 big < big"]),
           (2, b"Files - and big2 are identical\n", b"kelvo: -: Bad file descriptor\n"),
           "--from-file=-")


def check_positioned_standard_input(ctx):
    # Only the unread rest of a regular standard input is compared.
    body = big_pair(ctx)
    first = body.index(b"\n") + 1
    ctx.write("rest", body[first:])
    seek = ("import os, sys; os.lseek(0, %d, 0); "
            "os.execvp('kelvo', ['kelvo'] + sys.argv[1:])" % first)
    expect(ctx.run(["sh", "-c", "python3 -c \"$0\" -s - rest < big", seek]),
           (0, b"Files - and rest are identical\n", b""), "rest")
    expect(ctx.run(["sh", "-c", "python3 -c \"$0\" - big2 < big", seek]),
           (1, b"0a1\n> line 0\n", b""), "whole")


def check_absent_side(ctx):
    body = lines_of(60000)
    ctx.write("big", body)
    want = b"1,60000d0\n" + b"".join(b"< " + l + b"\n" for l in body.split(b"\n")[:-1])
    expect(ctx.run(["kelvo", "-N", "big", "none"]), (1, want, b""), "-N")
    want = b"0a1,60000\n" + b"".join(b"> " + l + b"\n" for l in body.split(b"\n")[:-1])
    expect(ctx.run(["kelvo", "-N", "none", "big"]), (1, want, b""), "-N other side")


def check_long_pipe(ctx):
    # A pipe far longer than its first buffer is read to its end.
    body = lines_of(300000)
    ctx.write("big", body)
    ctx.write("more", body + b"more\n")
    expect(ctx.run(["kelvo", "big", "-"], stdin=body), (0, b"", b""), "identical")
    expect(ctx.run(["kelvo", "-", "more"], stdin=body), (1, b"300000a300001\n> more\n", b""),
           "one more line")


CASES += [
    Check("zero-after-first-buffer", check_zero_after_first_buffer),
    Check("identical-large-files", check_identical_large_files),
    Check("large-files-lacking-newline", check_large_files_lacking_newline),
    Check("large-files-that-differ", check_large_files_that_differ),
    Check("from-file-several-operands", check_from_file_with_several_operands),
    Check("positioned-standard-input", check_positioned_standard_input),
    Check("absent-side", check_absent_side),
    Check("long-pipe", check_long_pipe),
]


def check_files_and_pipes_agree(ctx):
    # Regular files take the shortcuts (a side 1 read against side 0,
    # identical large files kept by their last lines); a pipe takes none.
    # Generated pairs, some large and of one size, must give the same
    # listing and status both ways.
    import random
    rnd = random.Random(5)
    pieces = [b"a", b"b", b" ", b"\t", b"A", b"\r", b"x  y"]
    option_sets = [[], ["-b"], ["-w"], ["-i"], ["-E"], ["-Z"], ["-Z", "-E"],
                   ["--strip-trailing-cr"], ["-n"], ["-e"], ["--horizon-lines=3"],
                   ["-u", "--label=a", "--label=b"], ["-c", "--label=a", "--label=b"],
                   ["-y", "-W", "40", "--label=a", "--label=b"]]

    def lines(count):
        return [b"".join(rnd.choice(pieces) for _ in range(rnd.randint(0, 4)))
                for _ in range(count)]

    for round_ in range(60):
        left = lines(rnd.randint(0, 20))
        if round_ % 4 == 0:
            left += [b"pad %d" % i for i in range(70000)]
        right = list(left)
        for _ in range(rnd.randint(0, 3)):
            i = rnd.randint(0, len(right))
            right[i:i + rnd.randint(0, 1)] = lines(rnd.randint(0, 2))
        a = b"\n".join(left) + (b"\n" if left and rnd.random() < 0.7 else b"")
        b = b"\n".join(right) + (b"\n" if right and rnd.random() < 0.7 else b"")
        if round_ % 4 == 0 and round_ % 8 and a:
            i = rnd.randrange(len(a))  # one byte changed: one size
            b = a[:i] + rnd.choice([b"a", b"\n", b" "]) + a[i + 1:]
        elif round_ % 5 == 1:
            b = a
        ctx.write("a", a)
        ctx.write("b", b)
        options = rnd.choice(option_sets)
        files = ctx.run(["kelvo"] + options + ["a", "b"])[:2]
        assert ctx.run(["kelvo"] + options + ["a", "-"], stdin=b)[:2] == files, (round_, options)
        assert ctx.run(["kelvo"] + options + ["-", "b"], stdin=a)[:2] == files, (round_, options)
    # The check can fail: a pipe one byte away from the file disagrees.
    ctx.write("b", a + b"z\n")
    assert ctx.run(["kelvo", "a", "-"], stdin=a + b"y\n")[:2] != ctx.run(["kelvo", "a", "b"])[:2]


CASES.append(Check("files-and-pipes-agree", check_files_and_pipes_agree))
