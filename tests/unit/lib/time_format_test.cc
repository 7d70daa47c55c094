// nstrftime: %N, its width, literal percents, %z from tm_gmtoff, and the
// overflow result that makes callers fall back to seconds.nanoseconds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "time_format.h"

namespace
{

// Tue Mar  5 10:00:00 2013 with the given offset from UTC.
struct tm sample_tm(long gmtoff)
{
  struct tm t;
  // Minutes, seconds and the daylight-saving flag stay zero from here.
  memset(&t, 0, sizeof t);
  // Years count from 1900 and months from 0, so 113 and 2 mean March 2013. The day of the year
  // also counts from 0: 31 + 28 + 5 - 1 = 63.
  t.tm_year = 113;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 10;
  t.tm_wday = 2;
  t.tm_yday = 63;
  t.tm_gmtoff = gmtoff;
  t.tm_zone = "X";
  return t;
}

struct format_case {
  const char *format;
  long gmtoff;
  int nanoseconds;
  const char *expected;
};

// A width on %N keeps the leading digits or pads with zeros on the right: 120000007 gives 120 for
// %3N and 120000007000 for %12N. In "%%N" the first two characters make a literal percent, leaving
// a plain N.
const format_case cases[] = {
    {"%Y-%m-%d %H:%M:%S.%N %z", 0, 123456789, "2013-03-05 10:00:00.123456789 +0000"},
    {"%Y-%m-%d %H:%M:%S.%N %z", 3600, 5, "2013-03-05 10:00:00.000000005 +0100"},
    {"%Y-%m-%d %H:%M:%S.%N %z", -(5 * 3600 + 30 * 60), 0, "2013-03-05 10:00:00.000000000 -0530"},
    {"%a %b %e %T %Y", 0, 999999999, "Tue Mar  5 10:00:00 2013"},
    {"%3N|%N|%12N", 0, 120000007, "120|120000007|120000007000"},
    {"%%N %% %N", 0, 1, "%N % 000000001"},
    {"no directives", 0, 0, "no directives"},
};

} // namespace

TEST(Nstrftime, Directives)
{
  for (const format_case &c : cases) {
    struct tm t = sample_tm(c.gmtoff);
    char buffer[64];
    size_t n = nstrftime(buffer, sizeof buffer, c.format, &t, c.nanoseconds);
    EXPECT_EQ(std::string(buffer, n), c.expected) << c.format;
    EXPECT_EQ(n, strlen(c.expected)) << c.format;
  }
}

TEST(Nstrftime, TooLongGivesZero)
{
  struct tm t = sample_tm(0);
  char buffer[43];
  const char *format = "%Y-%m-%d %H:%M:%S.%N %z"; // 35 characters
  // The size must include the terminating null: 35 characters fit in 36 bytes but not in 35.
  EXPECT_EQ(nstrftime(buffer, 36, format, &t, 1), 35u);
  EXPECT_EQ(nstrftime(buffer, 35, format, &t, 1), 0u);
  EXPECT_EQ(nstrftime(buffer, sizeof buffer, "%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y", &t, 0), 0u);
  // An empty result also returns 0, so the return value alone does not tell it from overflow.
  EXPECT_EQ(nstrftime(buffer, sizeof buffer, "", &t, 0), 0u);
}
