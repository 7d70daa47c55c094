// The byte classes and column sums shared by the side-by-side column
// writer (side.cc) and its block writer for common rows (side_blocks.cc),
// which must agree byte for byte on what they write.
#pragma once

#include <cstdint>

#include "kelvo.h"

namespace side_text
{

// Bytes that are written as themselves and advance the column by one:
// the blank and printable ASCII except "$", "@" and "`", which go through
// the locale's decoder like any other character.
constexpr bool is_plain(unsigned char c)
{
  return ' ' <= c && c <= '~' && c != '$' && c != '@' && c != '`';
}

struct plain_table {
  bool plain[256];
  constexpr plain_table() : plain()
  {
    for (int c = 0; c < 256; c++)
      plain[c] = is_plain(static_cast<unsigned char>(c));
  }
};
inline constexpr plain_table plain_bytes;

// True when all eight bytes of x are plain, tested a word at a time.
inline bool all_plain(uint64_t x)
{
  constexpr uint64_t ones = 0x0101010101010101;
  constexpr uint64_t highs = 0x8080808080808080;
  auto has_zero = [](uint64_t v) { return (v - ones) & ~v & highs; };
  return !((x & highs) | ((x - 0x20 * ones) & ~x & highs) | has_zero(x ^ (0x7f * ones)) |
           has_zero(x ^ (0x24 * ones)) | has_zero(x ^ (0x40 * ones)) | has_zero(x ^ (0x60 * ones)));
}

// a + b for columns, held at LIN_MAX: a huge --tabsize must not overflow.
inline lin add_columns(lin a, lin b)
{
  return b <= LIN_MAX - a ? a + b : LIN_MAX;
}

} // namespace side_text
