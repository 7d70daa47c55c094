// Reports of failed child processes, shared by the programs that wait for
// one (kelvo for pr, kelvo3 and merjo for kelvo, merjo for the editor).
#pragma once

#include <climits>

// The value a wait status stands for: INT_MAX for a death by signal,
// else the exit status.
int child_status_value(int wait_status);

// Prints the message for a child whose value v the caller does not accept,
// through error with the given status (0 returns):
// 126 "could not be invoked", 127 "not found", INT_MAX "failed",
// any other "failed (exit status %d)".
void report_child_failure(int status, int errnum, const char *program, int value);
