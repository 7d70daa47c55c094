"""The stack-overflow guard: exhausting the stack ends the program with
its name, "stack overflow" and status 2, not a crash."""

import os

from harness import Check, Skipped


def deep_tree(root, depth):
    here = os.getcwd()
    try:
        os.mkdir(root)
        os.chdir(root)
        for _ in range(depth):
            os.mkdir("d")
            os.chdir("d")
    finally:
        os.chdir(here)


def check_kelvo_deep_recursion(ctx):
    if os.environ.get("TESSARY_SANITIZED") == "ON":
        # The sanitizer runtime owns the fault handling and stack layout.
        raise Skipped("under the sanitizers")
    here = os.getcwd()
    os.chdir(ctx.workdir)
    try:
        deep_tree("a", 1500)
        deep_tree("b", 1500)
    finally:
        os.chdir(here)
    status, out, err = ctx.run(["sh", "-c", "ulimit -s 256 && exec kelvo -r a b"])
    assert (status, out, err) == (2, b"", b"kelvo: stack overflow\n"), (status, out, err[:200])


CASES = [Check("kelvo-deep-recursion", check_kelvo_deep_recursion)]
