"""kelvo -l with a pager that ends before it has read the whole listing:
kelvo reports the pager as failed (status 2), never ends by a broken pipe
of its own, however much of the listing was still to be written."""
import os
import subprocess

from harness import Check

PAGES = "\n".join("old line %d" % i for i in range(5000)) + "\n"
OTHER = "\n".join("new line %d" % i for i in range(5000)) + "\n"


def pager_output_closed(ctx, old, new):
    """pr's standard output is a pipe whose reader is gone: pr ends by
    SIGPIPE at its first page."""
    ctx.write("a", old)
    ctx.write("b", new)
    reader, writer = os.pipe()
    os.close(reader)
    try:
        proc = subprocess.run([os.path.join(ctx.bindir, "kelvo"), "-l", "a", "b"],
                              cwd=ctx.workdir, env=ctx.env(), stdout=writer,
                              stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=60)
    finally:
        os.close(writer)
    assert proc.returncode == 2, proc.returncode
    assert proc.stderr.endswith(b"' failed\n") and b"subsidiary program '" in proc.stderr, \
        proc.stderr


CASES = [
    # The listing fits in the pipe: kelvo has written it all when pr ends.
    Check("pager-ends-small-listing", lambda ctx: pager_output_closed(ctx, "a\n", "b\n")),
    # Far more than a pipe holds: kelvo is still writing when pr ends.
    Check("pager-ends-large-listing", lambda ctx: pager_output_closed(ctx, PAGES, OTHER)),
]
