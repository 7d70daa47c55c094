// The side-by-side listing (side.cc): rows of two columns with a gutter
// mark, and the merge-assist form that merjo reads.  Declared here so
// that the unit tests can drive rows and columns on in-memory streams.
#pragma once

#include <cstddef>
#include <cstdio>

#include "kelvo.h"

struct row_gap;

// The listing walk (side_listing.cc): the common lines up to limit0 and
// limit1, and a hunk after the common lines before it.
void print_merjo_hunk(edit_run *hunk);
void print_merjo_common_lines(lin limit0, lin limit1);

// Common rows of at least this many bytes (of the old file) are worth
// threads: below it, starting them costs more than they save.
constexpr size_t common_rows_thread_bytes = size_t(1) << 20;

// The last row shown lacked its newline.  A row lacks it only when its
// lines are the last of their files and lack one; but under the ignore
// options such a line can be shown while the other file goes on, so the
// newline is written after all when anything follows the row.
extern bool row_unterminated;
void end_unterminated_row();

// The changed lines of the hunk being shown: count0 old lines from first0
// and count1 new lines from first1.  In colour, a changed row emphasises
// the words of its two lines only when they are partners by likeness
// (line_pairing.cc); other changed rows are coloured whole.
struct side_changed_run {
  lin first0, count0, first1, count1;
};
extern side_changed_run side_run;

// One row of the listing on outfile, ending the previous row first if it
// still lacks its newline.
void show_row(const char *const *left, char mark, const char *const *right);

// The rows of common lines, left[k] and right[k] for k below count, on
// out: with blocks, plain rows a block at a time (by gaps, which may be
// null), any other row one by one.  Returns whether the last row lacks
// its newline.  Safe on several threads at once when colour is off.
bool render_common_rows(FILE *out, const char *const *left, const char *const *right, lin count,
                        const row_gap *gaps, bool blocks);

// The common rows of left[k] and right[k] for k below count, after the
// rows before them (the last of which ends first if it lacks its
// newline); with threads above 1 and colour off, rendered in parts on that
// many threads and written in order.  The rows are those print_1merjo_line
// writes one by one.
void print_common_rows(const char *const *left, const char *const *right, lin count, int threads);

// One row; left and right designate slots of the line tables of files[0]
// and files[1] (the line runs from *left up to left[1]) or are null for
// no line.
void print_1merjo_line(const char *const *left, char mark, const char *const *right);

// One column of a row, cut at bound; returns the output column reached,
// relative to the column's start.  indent is where the column starts in
// the row (a carriage return moves back there).
lin print_half_line(const char *const *line, lin indent, lin bound);

// Moves the output column from from to to with tabs (unless tabs are
// expanded) and blanks; returns to.
lin tab_from_to(lin from, lin to);
