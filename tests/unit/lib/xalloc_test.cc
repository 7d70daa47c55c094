// Growth policy and overflow checks of the checked allocation routines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "block_read.h"
#include "diag.h"
#include "xalloc.h"

TEST(X2nrealloc, StartsAt128BytesWorthAndGrowsByHalfRoundedUp)
{
  size_t n = 0;
  // With 8-byte elements the first size is 128 / 8 = 16, then 16 + 8 = 24 and 24 + 12 = 36.
  void *p = x2nrealloc(nullptr, &n, 8);
  EXPECT_EQ(n, 16u);
  p = x2nrealloc(p, &n, 8);
  EXPECT_EQ(n, 24u);
  p = x2nrealloc(p, &n, 8);
  EXPECT_EQ(n, 36u);
  free(p);

  size_t big = 0;
  p = x2nrealloc(nullptr, &big, 1000); // 128 / 1000 rounds up to one element
  EXPECT_EQ(big, 1u);
  // Half of 1 rounds up to 1. Rounded down, the count would stay at 1.
  p = x2nrealloc(p, &big, 1000);
  EXPECT_EQ(big, 2u);
  free(p);
}

TEST(TryNmalloc, GivesNullWhereTheCheckedRoutinesWouldDie)
{
  EXPECT_EQ(try_nmalloc(SIZE_MAX / 2, 4), nullptr);
  void *p = try_nmalloc(16, 8);
  ASSERT_NE(p, nullptr);
  memset(p, 1, 128);
  free(p);
}

TEST(Xalloc, OverflowingCountsDie)
{
  exit_failure = 2;
  EXPECT_EXIT(xnmalloc(SIZE_MAX / 2, 4), testing::ExitedWithCode(2), "memory exhausted");
  EXPECT_EXIT(xcalloc(SIZE_MAX / 2, 4), testing::ExitedWithCode(2), "memory exhausted");
  // A non-null pointer selects growth, not the first size. SIZE_MAX / 3 elements of 4 bytes
  // already exceed SIZE_MAX. The exit happens in a child, so p is still this process's to free.
  size_t n = SIZE_MAX / 3;
  void *p = malloc(1);
  EXPECT_EXIT(x2nrealloc(p, &n, 4), testing::ExitedWithCode(2), "memory exhausted");
  free(p);
}

TEST(BufferLcm, Table)
{
  // A zero gives way to the other size, even above the limit. For 8 and 12 the multiple is 24; a
  // limit of 20 falls back to the first, 8.
  struct {
    size_t a, b, limit, want;
  } rows[] = {
      {0, 0, 100, 8192},
      {0, 512, 100, 512},
      {8, 0, 100, 8},
      {8, 4096, SIZE_MAX, 4096},
      {8, 12, SIZE_MAX, 24},
      {8, 12, 20, 8},
      {SIZE_MAX, 3, SIZE_MAX, SIZE_MAX},
  };
  for (auto &r : rows)
    EXPECT_EQ(buffer_lcm(r.a, r.b, r.limit), r.want) << r.a << " " << r.b << " " << r.limit;
}
