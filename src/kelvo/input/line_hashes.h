// The hashes of a line under the white-space and case options, for the
// threaded classing of lines_threaded.cc.  Each hasher reads a line
// through its newline and gives equal values to lines that lines_differ
// finds equal under its options: a function of the line's canonical form
// (its bytes, lowered when case is ignored; without white space; with each
// run of white space one mark on the byte after it and a run at the end
// left out; without trailing white space).  Tab expansion alone takes the
// one-thread loop's own hash, whose values decide its classes there.
// Lines with no option and case alone are hashed eight bytes a step, the
// white-space forms a byte a step.  The byte tables are loaded by
// load_option_bytes before any thread hashes.
#pragma once

#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "input.h"

namespace line_hashes
{

// The word with its ASCII capitals lowered; other bytes are kept.
inline uint64_t ascii_lowered(uint64_t w)
{
  constexpr uint64_t ones = 0x0101010101010101u;
  constexpr uint64_t highs = ones * 0x80;
  const uint64_t low7 = w & ~highs;
  const uint64_t from_a = low7 + ones * (0x80 - 'A');     // high bit: low7 >= 'A'
  const uint64_t past_z = low7 + ones * (0x80 - 'Z' - 1); // high bit: low7 > 'Z'
  return w | ((from_a & ~past_z & ~w & highs) >> 2);
}

// The hash of one line's bytes (lowered when fold is set, which needs the
// locale to lower ASCII capitals alone), from p to its newline, leaving p
// after the newline: eight bytes a step where the byte order allows,
// finding the newline in a word with the usual zero-byte test (its lowest
// flagged byte is always a true newline).  A word may be read up to seven
// bytes past the newline: every line is followed by a newline and the
// zero word after the data.  Equal bytes give equal hashes; nothing else
// reads the value, so it need not match the one-thread loop's hash.
template <bool fold> inline uint64_t words_hash(const unsigned char *&p)
{
  constexpr uint64_t k = 0x9e3779b97f4a7c15u;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t ones = 0x0101010101010101u;
    constexpr uint64_t newlines = ones * '\n';
    constexpr uint64_t highs = ones * 0x80;
    const unsigned char *const start = p;
    uint64_t h = 0;
    for (;;) {
      uint64_t w;
      memcpy(&w, p, sizeof w);
      const uint64_t x = w ^ newlines;
      const uint64_t found = (x - ones) & ~x & highs;
      if (fold)
        w = ascii_lowered(w);
      if (found) {
        const int before = std::countr_zero(found) / 8;
        const uint64_t kept = before ? w & (~uint64_t{0} >> (64 - 8 * before)) : 0;
        p += before + 1;
        return std::rotl((h ^ kept) * k, 29) ^ static_cast<uint64_t>(p - start);
      }
      h = std::rotl((h ^ w) * k, 29);
      p += sizeof w;
    }
  } else {
    uint64_t h = 0;
    for (unsigned char b; (b = *p++) != '\n';)
      h = hash_step(h, fold ? static_cast<unsigned char>(tolower(b)) : b);
    return h;
  }
}

// The bytes as the options see them, loaded before the threads start: the
// white space of the locale (the newline not among it here) and the
// lowered bytes when case is ignored, else the bytes themselves.
struct option_bytes {
  bool space[256];
  unsigned char lowered[256];
  // A step of the -w hash, rotate then add: 0 and 0 for white space, so
  // that it leaves the hash as it is without a branch on the byte.
  unsigned char turn[256];
  unsigned char kept[256];
  bool ascii_case; // the locale lowers ASCII capitals and nothing else
};
inline option_bytes bytes_seen;

inline void load_option_bytes()
{
  bytes_seen.ascii_case = true;
  for (int c = 0; c < 256; c++) {
    bytes_seen.space[c] = c != '\n' && isspace(c) != 0;
    const int lowered = ignore_case ? tolower(c) : c;
    bytes_seen.lowered[c] = static_cast<unsigned char>(lowered);
    bytes_seen.ascii_case &= lowered == (c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    bytes_seen.turn[c] = bytes_seen.space[c] ? 0 : 7;
    bytes_seen.kept[c] = bytes_seen.space[c] ? 0 : bytes_seen.lowered[c];
  }
}

// One step of the hashes of the canonical forms below.
inline uint64_t form_step(uint64_t h, unsigned symbol)
{
  return std::rotl(h, 7) + symbol;
}

// The hashers of stage 2: hash(p) reads the line at p through its newline,
// leaves p after it, and gives equal values to lines that lines_differ
// finds equal under the options of its name.
struct exact_hasher {
  static uint64_t hash(const unsigned char *&p)
  {
    return words_hash<false>(p);
  }
};

// Case ignored, white space as it is, in a locale that lowers ASCII alone.
struct ascii_case_hasher {
  static uint64_t hash(const unsigned char *&p)
  {
    return words_hash<true>(p);
  }
};

// Case ignored in another locale: a byte at a time through the table.
struct case_hasher {
  static uint64_t hash(const unsigned char *&p)
  {
    uint64_t h = 0;
    for (unsigned char c; (c = *p++) != '\n';)
      h = form_step(h, bytes_seen.lowered[c]);
    return h;
  }
};

// -w: form_step over the bytes other than white space.  Each byte's step
// is a rotation and an addition read from the tables, none for white
// space, so that the hash waits on two operations a byte and on no branch.
struct without_space_hasher {
  static uint64_t hash(const unsigned char *&p)
  {
    uint64_t h = 0;
    for (unsigned char c; (c = *p++) != '\n';)
      h = std::rotl(h, bytes_seen.turn[c]) + bytes_seen.kept[c];
    return h;
  }
};

// -b: each byte other than white space, marked when white space comes
// before it; a run at the end of the line is left out, as its form is.
struct space_change_hasher {
  static uint64_t hash(const unsigned char *&p)
  {
    uint64_t h = 0;
    unsigned after_space = 0;
    // As for -w, a rotation and an addition from the tables, white space
    // taking neither: the choice of the symbol stays off the hash's path.
    for (unsigned char c; (c = *p++) != '\n';) {
      const bool space = bytes_seen.space[c];
      const unsigned symbol = space ? 0 : bytes_seen.lowered[c] | after_space;
      h = std::rotl(h, bytes_seen.turn[c]) + symbol;
      after_space = space ? 0x100 : 0;
    }
    return h;
  }
};

// -Z, alone or with -E (which then changes nothing lines_differ sees): the
// bytes up to the last one that is not white space.  The running hash
// takes every byte; the kept one follows it at each byte that ends a run
// of other bytes.
struct trailing_space_hasher {
  static uint64_t hash(const unsigned char *&p)
  {
    uint64_t h = 0, running = 0;
    for (unsigned char c; (c = *p++) != '\n';) {
      running = form_step(running, bytes_seen.lowered[c]);
      h = bytes_seen.space[c] ? h : running;
    }
    return h;
  }
};

// -E alone: the one-thread loop's own hash, as its classes depend on it.
struct tab_expansion_hasher {
  static uint64_t hash(const unsigned char *&p)
  {
    uint64_t h;
    p = reinterpret_cast<const unsigned char *>(
        hash_line_as_classed(reinterpret_cast<const char *>(p), &h));
    return h;
  }
};

} // namespace line_hashes
