// Child processes shared by the programs that start one (kelvo for pr,
// kelvo3 and merjo for kelvo, merjo for the editor): starting a child on
// a pipe, and reporting a failed child.
#pragma once

#include <climits>
#include <sys/types.h>

// The value a wait status stands for: INT_MAX for a death by signal,
// else the exit status.
int child_status_value(int wait_status);

// Prints the message for a child whose value v the caller does not accept,
// through error with the given status (0 returns):
// 126 "could not be invoked", 127 "not found", INT_MAX "failed",
// any other "failed (exit status %d)".
void report_child_failure(int status, int errnum, const char *program, int value);

// In a child between fork and exec: writes "PROGRAM: NAME: ERROR" for the
// current errno to standard error in one write, without touching the
// parent's buffered streams, and ends the child with status 2 (the parent
// then reports the child as failed).
[[noreturn]] void child_setup_failed(const char *name);

// Starts argv[0] (searched along the executable path when search_path is
// set and the name has no slash) as a child whose descriptor child_fd, 1
// or 0, is one end of a new pipe: with 1 the parent reads what the child
// writes, with 0 the child reads what the parent writes.  Returns the
// parent's end (close-on-exec) after the parent's copy of the child's end
// is closed.  *pid is set as soon as the child exists, so a fatal path of
// the caller can stop it.  prepare, when not null, runs first in the
// child.  In the child, a failure to put the pipe on child_fd ends it
// through child_setup_failed, and a failed exec ends it at once with 127
// (no such program) or 126.  The parent's failures ("pipe", "fork",
// "close") go to fail, which must not return.
int start_child_on_pipe(char *const argv[], bool search_path, int child_fd, void (*prepare)(),
                        pid_t *pid, void (*fail)(const char *name));
