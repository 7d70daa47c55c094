// Moves across the pairs of one directory walk (moved_across.cc): from
// the changed-line records of every pair, the lines of one pair moved to
// or from another pair, for moved_lines.cc to colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "moved_lines.h"

// One changed line as gathered: its hash as matched, its number, its
// indentation in columns (-1 for a blank line), and for an added line its
// letters and digits.
struct moved_record {
  uint64_t hash;
  int64_t line;
  int32_t indent;
  uint32_t letters;
};

// The records of one pair: deleted lines (0) and added lines (1), each in
// the order of the change list.
struct pair_records {
  std::vector<moved_record> side[2];
};

// Reads the records one pair sent (moved_lines.cc writes them); false
// when they are not well formed.
bool parse_moved_records(const char *bytes, size_t size, pair_records *out);

// The moves between different pairs, under color_moved and
// color_moved_ws: one entry per pair, in the order given.
std::vector<moved_ranges> find_moved_across(const std::vector<pair_records> &pairs);
