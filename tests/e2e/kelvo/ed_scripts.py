"""kelvo -e, -f and -n: commands and ranges of each script style, the
order of ed commands, the lone-period sequence, blank-only changes and an
incomplete last line (status 2 for ed and forward ed).

Property checks over generated pairs: ed runs kelvo -e scripts; small
appliers written here replay RCS (-n) and forward-ed (-f) scripts.  One
corrupted script per client shows that each check can fail."""

import re
import subprocess

from harness import Case, Check, must_fail
from kelvo_tools import VOCAB, corrupt, corruptible_pair, pairs


def nums(n):
    return "".join("%d\n" % k for k in range(1, n + 1))


TEN = nums(10)

# (name, old, new, ed, forward ed, rcs)
SCRIPTS = [
    ("three_lines_by_two", TEN, "1\n2\nP\nQ\n6\n7\n8\n9\n10\n",
     "3,5c\nP\nQ\n.\n", "c3 5\nP\nQ\n.\n", "d3 3\na5 2\nP\nQ\n"),
    ("insertion_after_line_4", TEN, "1\n2\n3\n4\nA\nB\n5\n6\n7\n8\n9\n10\n",
     "4a\nA\nB\n.\n", "a4\nA\nB\n.\n", "a4 2\nA\nB\n"),
    ("insertion_at_top", "a\n", "b\na\n", "0a\nb\n.\n", "a0\nb\n.\n", "a0 1\nb\n"),
    ("deletion_of_line_7", TEN, "1\n2\n3\n4\n5\n6\n8\n9\n10\n", "7d\n", "d7\n", "d7 1\n"),
    ("changes_at_2_and_9", TEN, "1\nB\n3\n4\n5\n6\n7\n8\nI\n10\n",
     "9c\nI\n.\n2c\nB\n.\n", "c2\nB\n.\nc9\nI\n.\n", "d2 1\na2 1\nB\nd9 1\na9 1\nI\n"),
    ("lone_period_then_a_line", "1\n2\n", "1\n.\nx\n2\n",
     "1a\n..\n.\ns/.//\na\nx\n.\n", "a1\n.\nx\n.\n", "a1 2\n.\nx\n"),
    ("lone_period_last", "1\n", "1\n.\n", "1a\n..\n.\ns/.//\n", "a1\n.\n.\n", "a1 1\n.\n"),
    ("whole_file_deleted", "a\nb\n", "", "1,2d\n", "d1 2\n", "d1 2\n"),
]

CASES = []
for name, old, new, ed, fed, rcs in SCRIPTS:
    files = {"a": old, "b": new}
    CASES.append(Case("ed_" + name, ["kelvo", "-e", "a", "b"], files=files, stdout=ed, status=1))
    CASES.append(Case("forward_ed_" + name, ["kelvo", "-f", "a", "b"], files=files, stdout=fed,
                      status=1))
    CASES.append(Case("rcs_" + name, ["kelvo", "-n", "a", "b"], files=files, stdout=rcs, status=1))

CASES += [
    Case("ed_new_file_lacks_final_newline", ["kelvo", "-e", "a", "b"],
         files={"a": "a\nb\n", "b": "a\nc"}, stdout="2c\nc\n.\n",
         stderr="kelvo: b: No newline at end of file\n", status=2),
    Case("ed_both_files_lack_final_newline", ["kelvo", "--ed", "a", "b"],
         files={"a": "a\nb", "b": "a\nc"}, stdout="2c\nc\n.\n",
         stderr="kelvo: a: No newline at end of file\nkelvo: b: No newline at end of file\n",
         status=2),
    Case("ed_only_the_final_newline_differs", ["kelvo", "-e", "a", "b"],
         files={"a": "a\nb\n", "b": "a\nb"},
         stderr="kelvo: b: No newline at end of file\n", status=2),
    Case("forward_ed_new_file_lacks_final_newline", ["kelvo", "-f", "a", "b"],
         files={"a": "a\n", "b": "a\nc"}, stdout="a1\nc\n.\n",
         stderr="kelvo: b: No newline at end of file\n", status=2),
    Case("forward_ed_label_names_the_side", ["kelvo", "-f", "-L", "x", "-L", "y", "a", "b"],
         files={"a": "a\n", "b": "a\nc"}, stdout="a1\nc\n.\n",
         stderr="kelvo: y: No newline at end of file\n", status=2),
    Case("rcs_last_line_without_newline", ["kelvo", "-n", "a", "b"],
         files={"a": "a\n", "b": "a\nc"}, stdout="a1 1\nc", status=1),
    Case("rcs_replace_last_line_without_newline", ["kelvo", "--rcs", "a", "b"],
         files={"a": "a\nb", "b": "a\nc"}, stdout="d2 1\na2 1\nc", status=1),
    Case("ed_blank_only_change_under_ignore_blank_lines", ["kelvo", "-e", "-B", "a", "b"],
         files={"a": "a\nb\n", "b": "a\n\nb\n"}),
    Case("rcs_blank_only_hunk_skipped", ["kelvo", "-n", "-B", "a", "b"],
         files={"a": "a\nb\nc\nd\ne\n", "b": "a\n\nb\nc\nd\nE\n"}, stdout="d5 1\na5 1\nE\n",
         status=1),
    Case("identical_files_give_an_empty_script", ["kelvo", "-e", "a", "b"],
         files={"a": "x\n", "b": "x\n"}),
]


def completed(text):
    """The file as ed and forward ed see it: a last line is completed."""
    return text + b"\n" if text and not text.endswith(b"\n") else text


def script_status(option, old, new):
    """ed and forward ed complete an incomplete last line and say so."""
    if option != "-n":
        if old != completed(old) or new != completed(new):
            return 2
        return 0 if completed(old) == completed(new) else 1
    return 0 if old == new else 1


def run_script(ctx, option, old, new, status):
    ctx.write("old", old)
    ctx.write("new", new)
    got, out, err = ctx.run(["kelvo", option, "old", "new"])
    assert got == status, "kelvo %s: status %d, expected %d" % (option, got, status)
    want_err = b"".join(b"kelvo: %s: No newline at end of file\n" % name
                        for name, text in ((b"old", old), (b"new", new))
                        if status == 2 and text != completed(text))
    assert err == want_err, "kelvo %s wrote %r" % (option, err)
    return out


def split_lines(data):
    return data.splitlines(keepends=True)


def apply_ed(ctx, old, script):
    ctx.write("e_file", old)
    proc = subprocess.run(["ed", "-s", ctx.path("e_file")], input=script + b"w\nq\n",
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    assert proc.returncode == 0, "ed failed: %r\n%r" % (proc.stdout, script)
    return ctx.read("e_file")


def replay(old, commands):
    """Applies (first, count, text) replacements numbered against the
    original lines: lines first..first+count-1 give way to text; an
    insertion has count 0 and goes after line first - 1."""
    lines = split_lines(old)
    result, done = [], 0
    for first, count, text in commands:
        assert first - 1 >= done, "commands out of order"
        result += lines[done:first - 1] + text
        done = first - 1 + count
    return b"".join(result + lines[done:])


def apply_rcs(old, script):
    lines, k, commands = split_lines(script), 0, []
    while k < len(lines):
        m = re.fullmatch(rb"([ad])(\d+) (\d+)\n", lines[k])
        assert m, "bad RCS command %r" % lines[k]
        at, count = int(m.group(2)), int(m.group(3))
        k += 1
        if m.group(1) == b"d":
            commands.append((at, count, []))
        else:
            text = lines[k:k + count]
            assert len(text) == count, "short RCS text"
            k += count
            if commands and commands[-1][0] + commands[-1][1] - 1 == at and not commands[-1][2]:
                first, deleted, _ = commands.pop()
                commands.append((first, deleted, text))
            else:
                commands.append((at + 1, 0, text))
    return replay(old, commands)


def apply_forward_ed(old, script):
    lines, k, commands = split_lines(script), 0, []
    while k < len(lines):
        m = re.fullmatch(rb"([acd])(\d+)(?: (\d+))?\n", lines[k])
        assert m, "bad forward-ed command %r" % lines[k]
        letter, first = m.group(1), int(m.group(2))
        last = int(m.group(3)) if m.group(3) else first
        k += 1
        text = []
        if letter != b"d":
            while lines[k] != b".\n":
                text.append(lines[k])
                k += 1
            k += 1
        if letter == b"a":
            commands.append((first + 1, 0, text))
        else:
            commands.append((first, last - first + 1, text))
    return replay(old, commands)


def check_one(ctx, option, applier, old, new, mutate=None):
    script = run_script(ctx, option, old, new, script_status(option, old, new))
    if mutate:
        script = mutate(script)
    if option == "-e":
        got, want = applier(ctx, old, script), completed(new)
    else:
        # RCS keeps an incomplete last line; forward ed completes it.
        got = applier(old if option == "-n" else completed(old), script)
        want = new if option == "-n" else completed(new)
    assert got == want, "%s: %r -> %r, expected %r\nscript %r" % (option, old, got, want, script)


def script_check(option, applier, seed, vocab=VOCAB):
    def fn(ctx):
        for old, new in pairs(seed, 60, vocab):
            check_one(ctx, option, applier, old, new)
    return fn


def corrupted(option, applier):
    old, new = corruptible_pair()
    return must_fail(lambda ctx: check_one(ctx, option, applier, old, new, corrupt))


# A line holding only a period would end a forward-ed text: that style
# does not escape it, so its check leaves such lines out.
NO_PERIOD = [line for line in VOCAB if line != b"."]

CASES += [
    Check("ed_applies_ed_scripts", script_check("-e", apply_ed, 41)),
    Check("rcs_scripts_replay", script_check("-n", apply_rcs, 42)),
    Check("forward_ed_scripts_replay", script_check("-f", apply_forward_ed, 43, NO_PERIOD)),
    Check("ed_catches_a_corrupted_script", corrupted("-e", apply_ed)),
    Check("rcs_replay_catches_a_corrupted_script", corrupted("-n", apply_rcs)),
    Check("forward_ed_replay_catches_a_corrupted_script", corrupted("-f", apply_forward_ed)),
]
