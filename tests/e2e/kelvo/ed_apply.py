"""Reference checks of the change scripts over generated pairs: ed runs
kelvo -e scripts; small appliers written here replay RCS (-n) and
forward-ed (-f) scripts.  One corrupted script per client shows that each
check can fail."""
import re
import subprocess

from harness import Check
from kelvo.context_apply import VOCAB, corrupt, corruptible_pair, must_fail, pairs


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

CASES = [
    Check("ed_applies_ed_scripts", script_check("-e", apply_ed, 41)),
    Check("rcs_scripts_replay", script_check("-n", apply_rcs, 42)),
    Check("forward_ed_scripts_replay", script_check("-f", apply_forward_ed, 43, NO_PERIOD)),
    Check("ed_catches_a_corrupted_script", corrupted("-e", apply_ed)),
    Check("rcs_replay_catches_a_corrupted_script", corrupted("-n", apply_rcs)),
    Check("forward_ed_replay_catches_a_corrupted_script", corrupted("-f", apply_forward_ed)),
]
