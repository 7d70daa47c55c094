// The SIGBUS watch over mapped input files, shared by kelvo's input
// mapping and the in-place comparison of kelvo and octra.
//
// A watched mapping turns the SIGBUS that touching a vanished page raises
// (the file was truncated while mapped) into the file's read-error
// diagnostic, "PROGRAM: NAME: Input/output error", and exit status 2, on
// whichever thread touches it; once, however many threads touch vanished
// pages at the same time (the first to reach a fatal path prints and ends
// the process, see claim_end_of_process).  The diagnostic text is
// prepared when the watch starts, so the handler only writes it; standard
// output is flushed then too, so that what was printed before is not lost
// with its buffer.  A SIGBUS no watch explains (another mapping's, or one
// sent by a process) keeps its default effect.  The handler restarts
// interrupted calls.  At most 64 mappings are watched at once;
// watch_mapping refuses more, and the caller then reads instead of
// mapping.  A mapping watched as recoverable instead returns the touching
// thread to its bus_error_return, when it has set one.
#pragma once

#include <csetjmp>
#include <cstddef>

// Starts watching length bytes at start for the named file; false when
// every watch slot is taken.
bool watch_mapping(const void *start, size_t length, const char *file_name,
                   bool recoverable = false);

// Where a vanished page of a recoverable mapping sends the thread that
// touched it (siglongjmp with 1); null when the thread cannot recover.
extern thread_local sigjmp_buf *bus_error_return;

// Ends the watch of the mapping starting at start and returns its length,
// or 0 when none starts there.
size_t unwatch_mapping(const void *start);

// Whether a watched mapping starts at start.
bool is_watched_mapping(const void *start);
