// The skeleton every listing format shares: the hunk walker, the hunk
// analysis, line-number translation and the line writer.  The sink and
// the message queue are declared in kelvo.h.
#pragma once

#include <sys/types.h>

#include "kelvo.h"

using hunk_finder = edit_run *(*)(edit_run *start);
using hunk_printer = void (*)(edit_run *hunk);

// Cuts the change list into hunks with the finder and hands each to the
// printer, with the hunk's last link set to none while it is printed.
void print_script(edit_run *script, hunk_finder finder, hunk_printer printer);
edit_run *find_change(edit_run *start);
edit_run *find_reverse_change(edit_run *start);

// 'NUL', 'd', 'a', 'c' indexed by hunk_class.
extern const char change_letter[4];

lin translate_line_number(const input_file *file, lin i);
void translate_range(const input_file *file, lin a, lin b, lin *ta, lin *tb);
void print_number_range(char separator, const input_file *file, lin a, lin b);
// Writes n in decimal to outfile, as "%" PRId64 would, without the
// formatted write: a listing writes two to four numbers a hunk.
void print_lin(lin n);

// Whether the line in slot line of file's line table (it runs from *line
// up to line[1]) is the file's last line and lacks its newline.  Reading
// ends such a line just before the newline it appended; the line may be
// empty (a last line of a lone carriage return under --strip-trailing-cr),
// so the answer comes from the file's record, not from the byte before
// the line's end.
bool lacks_newline(const input_file &file, const char *const *line);
// The same for a slot of the line table of files[0] or files[1], whichever
// holds it (false for a slot of neither).
bool lacks_newline(const char *const *line);

// line designates a slot of the line table of files[0] or files[1]: the
// line runs from *line up to line[1].  line_flag may be null (no prefix)
// or empty (no prefix and no missing-newline marker).
void print_1_line(const char *line_flag, const char *const *line);
void output_1_line(const char *start, const char *end, const char *flag_format,
                   const char *line_flag);
// The two halves of print_1_line for writers that cut a line into parts:
// the flag (returns the format that output_line_part repeats after a
// carriage return, null for none), and the text from start to end of a
// line that ends at line_end, from the given output column under tab
// expansion; returns the column reached.
const char *print_1_line_flag(const char *line_flag, const char *base);
lin output_line_part(const char *start, const char *end, const char *line_end,
                     const char *flag_format, const char *line_flag, lin column);

// ------------------------------------------------------------ the sink

// Display names of the current pair (borrowed from the caller of
// setup_output) and whether it was reached through a directory walk.
extern const char *current_name0;
extern const char *current_name1;
extern bool currently_recursive;
// The pager run by -l; an empty path means pagination is unavailable.
// Not const so that tests can point it at a failing program.
extern const char *pr_program;
// The pager child of the current pair while its pipe is open.
extern pid_t pr_pid;

// The name itself when it needs no quoting, else a new quoted copy that
// the caller releases (compare the result with the argument).
const char *c_escape(const char *name);
// The escape letter of a byte, 1 for an octal escape, 0 for none.
char c_escape_char(char byte);

// ------------------------------------------------------ normal listing

void print_normal_hunk(edit_run *hunk);
