"""kelvo's byte-wise comparison: the bytes of the first look at each file
are the start of the first compared block, an absent side against a pipe
is compared by reading, not by sizes.  And an ed script that completes a
last line says so even when it holds no change."""

from harness import Case

REST = b"\0" * 300000
# The only difference lies in the first buffer-full; everything after it
# is equal, so a block loop that lost those bytes would call them equal.
FIRST_A = b"y" * 4096 + REST
FIRST_B = b"y" * 10 + b"\0" + b"y" * 4085 + REST

CASES = [
    Case("difference_in_first_buffer", ["kelvo", "a", "b"], files={"a": FIRST_A, "b": FIRST_B},
         stdout="Binary files a and b differ\n", status=2),
    Case("difference_in_first_buffer_of_pipe", ["kelvo", "-", "b"], files={"b": FIRST_B},
         stdin=FIRST_A, stdout="Binary files - and b differ\n", status=2),
    # An absent side has size 0 but a pipe's size says nothing: the pipe
    # is read and its bytes decide.
    Case("pipe_against_absent", ["kelvo", "-N", "-", "gone"], stdin=b"\0abc\n",
         stdout="Binary files - and gone differ\n", status=2),
    Case("absent_against_pipe_labels", ["kelvo", "-N", "--label=L0", "--label=L1", "gone", "-"],
         stdin=b"\0abc\n", stdout="Binary files L0 and L1 differ\n", status=2),
    Case("empty_pipe_against_absent_brief", ["kelvo", "-q", "-N", "-", "gone"], stdin=b""),
    # Equal text whose last lines lack their newline: the script is empty,
    # yet both last lines were completed for it, and the run says so.
    Case("ed_no_change_lacking_newlines", ["kelvo", "-e", "a", "b"], files={"a": "x", "b": "x"},
         stderr="kelvo: a: No newline at end of file\nkelvo: b: No newline at end of file\n",
         status=2),
]
