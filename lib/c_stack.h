// The stack-overflow guard: a SIGSEGV handler on an 8192-byte alternate
// stack that tells a stack overflow from any other fault, runs the
// program's clean-up action, and reports with raw writes only.
#pragma once

// Installs the guard.  action (may be null) runs in the handler with 0 for
// a stack overflow or the signal number for a program error.  Returns 0,
// or -1 when the platform refused the alternate stack.
int c_stack_action(void (*action)(int));
