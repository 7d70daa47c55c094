// The block writer of the side-by-side listing's common rows
// (side_blocks.cc), for side.cc: rows of two equal lines of plain bytes
// and tabs, assembled in a block and written a block at a time.
#pragma once

#include <cstdint>
#include <cstdio>

#include "kelvo.h"

// The gap of a common row of plain lines from the end of a left column
// of shown columns to the right column: tabs then blanks, by shown.
struct row_gap {
  uint32_t tabs;
  uint32_t blanks;
};

// The gaps for shown from 0 to the column width under the current
// geometry, or null when columns are too wide for blocks of rows.
const row_gap *common_row_gaps();

// Writes the common rows of left[k] and right[k] on out for k from 0
// while both lines are the same plain bytes and tabs ending with a
// newline, at most count of them, byte for byte as print_1merjo_line
// writes them; returns the number of rows written.
lin print_plain_common_rows(FILE *out, const char *const *left, const char *const *right,
                            lin count, const row_gap *gaps);
