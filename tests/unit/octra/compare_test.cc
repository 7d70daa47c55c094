// The word-wise block scans with their sentinels, the printable byte
// form and decimal numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "octra.h"

namespace
{

// Two sentinel-terminated buffers as the comparison loop prepares them.
struct Blocks {
  // Zero filling gives the bytes after the text a defined value, since a word-wise scan can read
  // beyond the sentinel.
  word w0[16] = {}, w1[16] = {};
  Blocks(const std::string &a, const std::string &b)
  {
    char *c0 = reinterpret_cast<char *>(w0), *c1 = reinterpret_cast<char *>(w1);
    memcpy(c0, a.data(), a.size());
    memcpy(c1, b.data(), b.size());
    // Each sentinel is the complement of the other buffer's byte at that offset, so the data must
    // be copied first. For equal lengths the first becomes 0xFF against 0, and the second then
    // becomes ~0xFF = 0, so they still differ.
    c0[a.size()] = static_cast<char>(~c1[a.size()]);
    c1[b.size()] = static_cast<char>(~c0[b.size()]);
  }
};

} // namespace

TEST(BlockCompare, AgreesWithANaiveScanAndCountsNewlines)
{
  // The fixed seed repeats the same inputs on each run.
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; round++) {
    size_t n = rng() % 100;
    std::string a, b;
    for (size_t i = 0; i < n; i++)
      a += "ab\n"[rng() % 3];
    b = a;
    // Flipping the lowest bit changes any of the three letters into a byte outside the set, so a
    // difference is certain.
    if (n && rng() % 2)
      b[rng() % n] ^= 1;
    if (rng() % 3 == 0)
      b.resize(rng() % (n + 1));
    size_t want = 0;
    while (want < a.size() && want < b.size() && a[want] == b[want])
      want++;
    // Newlines count only before the first difference, not at it.
    int64_t want_lines = 0;
    for (size_t i = 0; i < want; i++)
      want_lines += a[i] == '\n';

    Blocks blocks(a, b);
    EXPECT_EQ(block_compare(blocks.w0, blocks.w1), want);
    // Starting at 5 shows that the function adds to the count instead of overwriting it.
    int64_t lines = 5;
    EXPECT_EQ(block_compare_and_count(blocks.w0, blocks.w1, &lines), want);
    EXPECT_EQ(lines, 5 + want_lines);
  }
}

TEST(Sprintc, CLocaleForms)
{
  // Control bytes print as "^" and the byte plus 64, so 10 becomes "^J". From 128 on, "M-"
  // precedes the form of the byte less 128: 200 gives 72, "H".
  struct {
    unsigned char c;
    const char *form;
  } rows[] = {{'a', "a"},    {' ', " "},   {10, "^J"},    {0, "^@"},   {127, "^?"},
              {129, "M-^A"}, {160, "M- "}, {255, "M-^?"}, {200, "M-H"}};
  for (auto &r : rows) {
    // Room for the longest form, four characters such as "M-^A", and the null.
    char out[5];
    sprintc(out, r.c);
    EXPECT_STREQ(out, r.form) << int(r.c);
  }
}

TEST(Offtostr, SignedNumbers)
{
  char out[24];
  EXPECT_STREQ(offtostr(0, out), "0");
  EXPECT_STREQ(offtostr(-15, out), "-15");
  EXPECT_STREQ(offtostr(INT64_MAX, out), "9223372036854775807");
  // The minimum has no positive counterpart in 64 bits, so plain negation could not produce its
  // digits.
  EXPECT_STREQ(offtostr(INT64_MIN, out), "-9223372036854775808");
}
