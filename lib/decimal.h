// The decimal digits of a signed 64-bit number without a formatted write
// (no format to parse, no locale): kelvo's hunk numbers, octra's offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Room for the longest number, "-9223372036854775808".
constexpr size_t decimal_room = 20;

// The digits of n as "%" PRId64 writes them, built from the end of room.
inline std::string_view decimal_digits(int64_t n, char (&room)[decimal_room])
{
  char *p = room + decimal_room;
  // The digits of the magnitude, taken as unsigned so that the least
  // number has one too.
  uint64_t m = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  do {
    *--p = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m);
  if (n < 0)
    *--p = '-';
  return {p, static_cast<size_t>(room + decimal_room - p)};
}
