// The side-by-side listing (side.cc): rows of two columns with a gutter
// mark, and the merge-assist form that merjo reads.  Declared here so
// that the unit tests can drive rows and columns on in-memory streams.
#pragma once

#include "kelvo.h"

void print_merjo_hunk(edit_run *hunk);
void print_merjo_common_lines(lin limit0, lin limit1);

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
