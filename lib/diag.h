// Diagnostics shared by all four programs: the program name, the
// diagnostic printer, and the exit status used by the fatal paths of the
// support library (checked allocation, the stack-overflow guard).
//
// A diagnostic line is the program name, ": ", the message and optionally
// ": " and the system's error text, written after standard output has been
// flushed so that it follows the output already produced.
#pragma once

#include <cstdarg>

extern const char *program_name;
extern int exit_failure;

// Sets program_name from argv[0]; a libtool wrapper's "/.libs/lt-NAME"
// becomes "NAME".  A null argv[0] aborts.
void set_program_name(const char *argv0);

// Ends the process with status: every fatal path of the programs comes
// here.  The first thread to reach a fatal path ends the process (with
// exit() when it is the only thread, else after flushing the streams with
// _exit()); any other thread that reaches one stops for good.  A driver that runs the programs' routines many times in one
// process (the fuzz targets) sets exit_hook to a routine that throws
// instead; it must not return.
[[noreturn]] void end_program(int status);
extern void (*exit_hook)(int status);
// Called once by end_program, on the thread that ends the process, before
// the streams are flushed: a program holding output back in memory writes
// it out here.  Null when nothing is held.
extern void (*end_program_flush)();

// Makes the calling thread the one that ends the process, as the fatal
// paths do before their diagnostic: false when another thread already is
// (it prints its own and ends the process; the caller is to print nothing
// and stop).  Async-signal-safe, for the handlers that end the process.
bool claim_end_of_process();
// Whether the calling thread has claimed the end of the process: its fatal
// diagnostic is being written.
bool ending_process_here();

// Prints one diagnostic; a nonzero status then ends the process with it
// through end_program.  errnum 0 means no system error text.
[[gnu::format(printf, 3, 4)]] void error(int status, int errnum, const char *format, ...);
void verror(int status, int errnum, const char *format, va_list args);

// Usage error: an optional message (translated here, formatted with
// argument), then "Try '%s --help' for more information." and exit 2.
[[noreturn]] void try_help(const char *message, const char *argument);

// Closes standard output at the end of a successful run.  Returns true
// when all is well; otherwise stores the failing message (already
// translated) and the error number (0 for a recorded write error, where
// the message is "write failed").  Each program turns a failure into its
// own fatal diagnostic.
bool close_stdout_checked(const char **message, int *errnum);

// The start-up sequence of every program: exit_failure = 2, "memory
// exhausted" for a failed operator new as for xmalloc, the program name,
// the user's locale, the tessary catalog domain, and the stack overflow
// guard with the given clean-up action (none for a null action).
void start_program(int argc, char **argv, void (*segv_action)(int));
