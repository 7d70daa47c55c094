// The naming of file types in kelvo's report lines and the time stamp
// given to standard input.
#include <gtest/gtest.h>

#include <ctime>
#include <sys/stat.h>

#include "kelvo.h"

namespace
{

// Fills stat records by hand and checks two helpers: file_type must name the type from the mode
// bits, with the size telling an empty regular file from a filled one, and set_mtime_to_now must
// store a time between two clock readings taken around it.
TEST(FileType, EveryKind)
{
  struct {
    mode_t mode;
    off_t size;
    const char *want;
  } rows[] = {
      {S_IFREG | 0644, 0, "regular empty file"},
      {S_IFREG, 1, "regular file"},
      {S_IFDIR | 0755, 4096, "directory"},
      {S_IFBLK, 0, "block special file"},
      {S_IFCHR, 0, "character special file"},
      {S_IFIFO, 0, "fifo"},
      {S_IFLNK | 0777, 3, "symbolic link"},
      {S_IFSOCK, 0, "socket"},
      {0, 0, "weird file"},
  };
  for (auto &r : rows) {
    struct stat st = {};
    st.st_mode = r.mode;
    st.st_size = r.size;
    EXPECT_STREQ(file_type(&st), r.want) << std::oct << r.mode;
  }
}

TEST(SetMtimeToNow, UsesTheRealTimeClock)
{
  struct stat st = {};
  struct timespec before, after;
  clock_gettime(CLOCK_REALTIME, &before);
  set_mtime_to_now(&st);
  clock_gettime(CLOCK_REALTIME, &after);
  // Folds seconds and nanoseconds into one number, so 2 s + 5 ns compares as 2000000005.
  auto ns = [](const struct timespec &t) { return t.tv_sec * 1000000000LL + t.tv_nsec; };
  EXPECT_LE(ns(before), ns(st.st_mtim));
  EXPECT_LE(ns(st.st_mtim), ns(after));
  EXPECT_EQ(st.st_size, 0);
}

} // namespace
