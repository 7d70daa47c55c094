// The suffix-aware number parser: bases, suffix forms, overflow and the
// invalid-suffix outcome with its stop position.
#include <gtest/gtest.h>

#include <cstdint>

#include "xstrtoumax.h"

namespace
{

struct Row {
  const char *text;
  strtol_error outcome;
  uintmax_t value;
  // Measured from the start of text, so leading blanks count: "  42" stops at 4.
  int stop; // offset of the stop position
};

// A bare letter or one with "iB" scales by powers of 1024, one with "B" or "D" by powers of 1000.
// A suffix without digits counts as 1 of that unit. Overflow stores UINTMAX_MAX and still moves
// past the suffix: 16E is 2^64, one too many. An invalid suffix keeps the value scaled so far, so
// "1kB:2" gives 1000 and stops at the colon.
const Row rows[] = {
    {"0", LONGINT_OK, 0, 1},
    {"  42", LONGINT_OK, 42, 4},
    {"0x10", LONGINT_OK, 16, 4},
    {"010", LONGINT_OK, 8, 3},
    {"1k", LONGINT_OK, 1024, 2},
    {"1K", LONGINT_OK, 1024, 2},
    {"1kB", LONGINT_OK, 1000, 3},
    {"1KD", LONGINT_OK, 1000, 3},
    {"1KiB", LONGINT_OK, 1024, 4},
    {"k", LONGINT_OK, 1024, 1},
    {"MB", LONGINT_OK, 1000000, 2},
    {"2M", LONGINT_OK, 2 * 1048576ULL, 2},
    {"1G", LONGINT_OK, 1ULL << 30, 2},
    {"1T", LONGINT_OK, 1ULL << 40, 2},
    {"1P", LONGINT_OK, 1ULL << 50, 2},
    {"1E", LONGINT_OK, 1ULL << 60, 2},
    {"1EB", LONGINT_OK, 1000000000000000000ULL, 3},
    {"16E", LONGINT_OVERFLOW, UINTMAX_MAX, 3},
    {"1Z", LONGINT_OVERFLOW, UINTMAX_MAX, 2},
    {"1Y", LONGINT_OVERFLOW, UINTMAX_MAX, 2},
    {"18446744073709551615", LONGINT_OK, UINTMAX_MAX, 20},
    {"18446744073709551616", LONGINT_OVERFLOW, UINTMAX_MAX, 20},
    {"10:20", LONGINT_INVALID_SUFFIX_CHAR, 10, 2},
    {"1kB:2", LONGINT_INVALID_SUFFIX_CHAR, 1000, 3},
    {"1x", LONGINT_INVALID_SUFFIX_CHAR, 1, 1},
    {"1kBx", LONGINT_INVALID_SUFFIX_CHAR, 1000, 3},
    {"10", LONGINT_OK, 10, 2},
};

} // namespace

TEST(Xstrtoumax, Table)
{
  for (const Row &r : rows) {
    // No row expects 12345, so a call that left the value unset would fail the comparison.
    uintmax_t value = 12345;
    char *end;
    strtol_error e = xstrtoumax(r.text, &end, &value, "kKMGTPEZY0");
    EXPECT_EQ(e, r.outcome) << r.text;
    EXPECT_EQ(value, r.value) << r.text;
    EXPECT_EQ(end - r.text, r.stop) << r.text;
  }
}

TEST(Xstrtoumax, InvalidForms)
{
  for (const char *text : {"", "-1", " -5", "x", "0k0"}) {
    uintmax_t value;
    strtol_error e = xstrtoumax(text, nullptr, &value, "kKMGTPEZY0");
    // Only "0k0" begins with the digit 0; it has a valid number and suffix followed by a stray
    // character. The others fail before any number is accepted, including negative ones after a
    // blank.
    if (text[0] == '0')
      EXPECT_EQ(e, LONGINT_INVALID_SUFFIX_CHAR) << text;
    else
      EXPECT_EQ(e, LONGINT_INVALID) << text;
  }
}
