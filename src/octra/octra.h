// octra's process-wide state: the two inputs, the skips and limit, the
// report kind and the comparison buffers.  The driver (main.cc, options.cc)
// fills it; the comparison loop (compare.cc) reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/stat.h>

enum comparison_type_t {
  first_mismatch = 0,
  every_mismatch = 1,
  output_discarded = 2,
  status_only = 3,
};

using word = uint64_t;

extern const char *file[2];
extern int file_desc[2];
extern struct stat stat_buf[2];
extern int64_t ignore_initial[2];
extern uint64_t bytes; // UINT64_MAX: no limit
extern comparison_type_t comparison_type;
extern bool opt_print_bytes;
extern size_t buf_size;
extern word *buffer[2];

// Options and operands.
void specify_ignore_initial(int f, const char *text, char delimiter);
void specify_comparison_type(comparison_type_t type);
void specify_bytes(const char *text);
void parse_options(int argc, char **argv);
[[noreturn]] void usage();
void check_stdout();

// The position of input f after its skip: the first call seeks forward by
// ignore_initial[f]; -1 when the input cannot seek.
int64_t file_position(int f);

// Compares whole equal chunks of two regular files in place, at most
// remaining bytes, and moves both descriptors past them; returns the
// number of bytes found equal (0 when the inputs do not qualify), adding
// their newlines to *line_number for the first-difference report.
int64_t skip_equal_mapped_chunks(uint64_t remaining, int64_t *line_number);

// The comparison loop; returns 0 (same) or 1 (different).
int octra();
size_t block_compare(const word *p0, const word *p1);
size_t block_compare_and_count(const word *p0, const word *p1, int64_t *count);

// Report helpers.
void sprintc(char *out, unsigned char c);
char *offtostr(int64_t number, char *out);
bool hard_locale(int category);
