// merjo's shared state and the routines its units call in one another.
//
// merjo never compares lines itself.  Without -o it becomes the comparer
// in side-by-side style; with -o it reads the comparer's merge-assist
// listing from a pipe in step with FILE1 and FILE2 and asks the user how
// to resolve each hunk.  Signals are only recorded by their handler and
// acted on at the safe points (checksigs); every fatal path ends in
// exiterr, which stops the comparer and removes the temporary file.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/types.h>

using lin = int64_t;

// --- Process-wide state -------------------------------------------------

extern const char **kelvoargv; // argument vector of the comparer, null-ended once complete
extern const char *output;     // -o FILE; interactive mode when set
extern bool suppress_common_lines;
extern bool left_column; // -l: common runs carry only their FILE1 rows
extern const char *editor_program;
extern pid_t kelvopid; // running comparer child, 0 when none
extern char *tmpname;  // temporary file once created
extern FILE *tmp;      // temporary file while open

// --- Command line (options.cc) ------------------------------------------

// Appends one entry (null ends the vector) to kelvoargv.
void kelvoarg(const char *text);
// Parses the options into kelvoargv and the state above; prints help or
// version and exits when asked.  Returns the index of the first operand.
int parse_options(int argc, char **argv);
// The short options handed to getopt_long, built from the option table.
const char *short_options();
[[noreturn]] void usage_and_exit();

// --- Diagnostics and checked streams (checked_io.cc) --------------------

[[noreturn]] void fatal(const char *message);
[[noreturn]] void perror_fatal(const char *name);
// A child whose status value exceeds max_ok is reported and ends merjo.
void check_child_status(int errnum, int wait_status, int max_ok, const char *program);
void check_stdout();
FILE *ck_fopen(const char *name, const char *mode);
void ck_fclose(FILE *stream);
size_t ck_fread(char *buffer, size_t size, FILE *stream);
void ck_fwrite(const char *data, size_t size, FILE *stream);
void ck_fflush(FILE *stream);

// --- Signals and clean-up (signals.cc) ----------------------------------

// Removes the temporary file, if one was made; a failure (other than the
// file being gone already) is reported with its name and gives false.
bool remove_temporary_file();
// Stops the comparer child and removes the temporary file.
void cleanup();
// The stack-overflow guard's action: the same clean-up, signal-safe.
void segv_cleanup(int signo);
[[noreturn]] void exiterr();
void trapsigs();
void untrapsig(int s);
void checksigs();
// Sets while the editor runs: an interrupt is then dropped.
void set_ignore_SIGINT(bool on);
// A safe point before a read that may block: returns when fd is ready
// (or in error), acting on any signal that arrives meanwhile.
void wait_readable(int fd);
// Waits for a child, running checksigs on every interrupted wait.
int wait_child(pid_t pid);
// Creates the temporary file under TMPDIR (default /var/tmp) and records
// its name in tmpname.  Returns the descriptor, negative on failure.
int temporary_file();

// --- Line readers (line_reader.cc) --------------------------------------

inline constexpr size_t lf_block_size = 65536;

struct line_reader {
  FILE *stream;
  char *block;    // lf_block_size bytes plus the sentinel
  char *cursor;   // next unread byte
  char *end;      // after the last valid byte; *end is always '\n'
  bool may_block; // a pipe or terminal: wait at a safe point before reading
};

void lf_init(line_reader *lf, FILE *stream);
void lf_free(line_reader *lf);
size_t lf_refill(line_reader *lf);
void lf_copy(line_reader *lf, lin n, FILE *out);
// Text written to a merge output that ended without a newline (a last line
// of FILE1 or FILE2, or an edited text) gets its newline before the next
// piece is written, so no two lines are ever joined.
void end_unterminated_line(FILE *out);
void note_last_byte(FILE *out, char last);
// Before a stream is closed: its text stays as it is, and a later stream
// at the same address owes nothing.
void forget_unterminated(FILE *out);
void lf_skip(line_reader *lf, lin n);
// 1 with the line (without newline) in buffer; 0 when it needs size bytes
// or more or is cut off by end of input; -1 at end of input.
int lf_snarf(line_reader *lf, char *buffer, size_t size);

// --- The interactive merge (interact.cc, edit.cc) ------------------------

bool interact(line_reader *listing, line_reader *left, const char *lname, line_reader *right,
              const char *rname, FILE *out);
bool edit(line_reader *left, const char *lname, lin lline, lin lcount, line_reader *right,
          const char *rname, lin rline, lin rcount, FILE *out);
void give_help();
int skip_white();
void flush_line();
// Whether standard input already holds unread bytes, so that reading
// the next command will not wait for the user.
bool stdin_read_ahead();
// Hands unread buffered standard input back (when it is seekable), so
// that an editor sharing standard input reads on from the same place.
void give_back_stdin();
// Drops what was read of standard input, end of input included, for a
// driver that runs many merges in one process (the fuzz targets).
void forget_stdin();

// --- The driver (driver.cc) ---------------------------------------------

bool diraccess(const char *name);
// The name to open for an operand; the result is name itself or new text.
const char *expand_name(const char *name, bool is_dir, const char *other);
[[noreturn]] void run_side_by_side(const char *file1, const char *file2);
[[noreturn]] void merge_interactively(const char *file1, const char *file2);
