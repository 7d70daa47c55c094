// Line readers across block boundaries, the listing-line limit, and the
// operand expansion of directories.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "merjo.h"

namespace
{

FILE *file_with(const std::string &data)
{
  FILE *f = tmpfile();
  fwrite(data.data(), 1, data.size(), f);
  rewind(f);
  return f;
}

std::string contents(FILE *f)
{
  fflush(f);
  rewind(f);
  std::string s;
  int c;
  while ((c = getc(f)) != EOF)
    s += static_cast<char>(c);
  return s;
}

TEST(MerjoLineReader, CopyAndSkipCrossBlocks)
{
  // Lines that straddle the 65536-byte block edge, and a last line
  // without newline.
  std::string long_line(70000, 'x');
  std::string data = "a\n" + long_line + "\n" + std::string(65530, 'y') + "\nz\nlast";
  FILE *in = file_with(data);
  FILE *out = tmpfile();
  line_reader lf;
  lf_init(&lf, in);
  lf_copy(&lf, 2, out);
  EXPECT_EQ(contents(out), "a\n" + long_line + "\n");
  lf_skip(&lf, 1);
  FILE *rest = tmpfile();
  lf_copy(&lf, 5, rest); // stops at end of input
  EXPECT_EQ(contents(rest), "z\nlast");
  lf_copy(&lf, 1, rest);
  EXPECT_EQ(contents(rest), "z\nlast");
  lf_free(&lf);
  fclose(in);
  fclose(out);
  fclose(rest);
}

TEST(MerjoLineReader, SnarfLimits)
{
  struct row {
    std::string data;
    std::vector<int> results;
  };
  const std::string l254(254, 'c');
  const std::string l255(255, 'c');
  const row rows[] = {
      {"", {-1}},
      {"i1,1\n", {1, -1}},
      {"i1,1", {0}},          // cut off by end of input
      {l254 + "\n", {1, -1}}, // the longest line that fits 256 bytes
      {l255 + "\n", {0}},     // one more byte is too long
      {"\n\n", {1, 1, -1}},
  };
  for (const row &r : rows) {
    FILE *in = file_with(r.data);
    line_reader lf;
    lf_init(&lf, in);
    char buf[256];
    for (int want : r.results)
      EXPECT_EQ(lf_snarf(&lf, buf, sizeof buf), want) << r.data.size();
    lf_free(&lf);
    fclose(in);
  }
}

TEST(MerjoLineReader, SnarfAcrossRefill)
{
  // A listing line split by the block edge is joined.
  std::string data = std::string(65534, '\n') + "c12,34\n";
  FILE *in = file_with(data);
  line_reader lf;
  lf_init(&lf, in);
  lf_skip(&lf, 65534);
  char buf[256];
  ASSERT_EQ(lf_snarf(&lf, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "c12,34");
  EXPECT_EQ(lf_snarf(&lf, buf, sizeof buf), -1);
  lf_free(&lf);
  fclose(in);
}

TEST(MerjoExpandName, Table)
{
  struct row {
    const char *name;
    bool is_dir;
    const char *other;
    const char *want;
  };
  const row rows[] = {
      {"f", false, "g", "f"},   {"d", true, "x/y/b", "d/b"}, {"d/", true, "b", "d/b"},
      {"/", true, "x/b", "/b"}, {"d", true, "b//", "d/b"},
  };
  for (const row &r : rows) {
    const char *got = expand_name(r.name, r.is_dir, r.other);
    EXPECT_STREQ(got, r.want) << r.name << " " << r.other;
    if (got != r.name)
      free(const_cast<char *>(got));
  }
}

TEST(MerjoOptions, ShortLetters)
{
  std::string letters = short_options();
  std::sort(letters.begin(), letters.end());
  std::string want = "abBdEHiI:lo:stvw:WZ";
  std::sort(want.begin(), want.end());
  EXPECT_EQ(letters, want);
}

} // namespace
