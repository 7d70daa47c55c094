// The word-level comparison of two paired lines (word_diff.cc), used to
// emphasise what changed inside a changed line.
#pragma once

#include <cstddef>
#include <string_view>

#include "scratch.h"

// A byte range [begin, end) of a line.
struct word_range {
  size_t begin;
  size_t end;
};

// Lines longer than this are compared whole.
constexpr size_t word_diff_line_limit = 4096;

// Compares the texts a and b (without their newlines) word by word and
// stores, for each, the ranges that the other line does not share, in
// increasing order, adjacent ranges joined.  Returns false, leaving the
// ranges empty, when either text is longer than word_diff_line_limit or
// the two have less than a third of their bytes in common: such a pair is
// better shown in whole-line colour.
bool diff_words(std::string_view a, std::string_view b, scratch<word_range> *ranges_a,
                scratch<word_range> *ranges_b);
