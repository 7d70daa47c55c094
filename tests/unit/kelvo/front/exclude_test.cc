// The exclusion set: literal and wildcard groups, escapes, case folding
// taken per pattern, and pattern files.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "front/exclude.h"

namespace
{

// Builds exclusion sets, asks excluded_file_name about single names and compares the verdicts.
// Each pattern enters a set with its own options, so one set can mix literal and wildcard
// patterns, folding and exact ones. Patterns come in through add_exclude directly or through
// add_exclude_file, which is handed add_exclude as its callback. A set from new_exclude is given
// back with free_exclude at the end of its use.
constexpr int wild = EXCLUDE_WILDCARDS;
constexpr int fold = EXCLUDE_WILDCARDS | FNM_CASEFOLD;

struct Row {
  const char *pattern;
  int options;
  const char *name;
  bool excluded;
};

const Row rows[] = {
    {"*.o", wild, "x.o", true},         {"*.o", wild, ".o", true}, // no period rule
    {"*.o", wild, "x.c", false},        {"?x", wild, ".x", true},
    {"a\\*b", wild, "a*b", true}, // escaped: a literal name
    {"a\\*b", wild, "axb", false},      {"a\\*b", wild, "a\\*b", false},
    {"[ab]c", wild, "bc", true},        {"core", wild, "core", true},
    {"core", wild, "CORE", false},      {"core", fold, "CORE", true},
    {"*.TXT", fold, "n.txt", true},     {"*.TXT", wild, "n.txt", false},
    {"trail\\", wild, "trail\\", true}, // a final backslash escapes nothing
    {"x", wild, "x/y", false},
};

} // namespace

TEST(Exclude, SinglePatternTable)
{
  for (const Row &r : rows) {
    // A fresh set for each row, so the verdict comes from that row's pattern alone.
    exclude *set = new_exclude();
    add_exclude(set, r.pattern, r.options);
    EXPECT_EQ(excluded_file_name(set, r.name), r.excluded) << r.pattern << " vs " << r.name;
    free_exclude(set);
  }
}

TEST(Exclude, GroupsKeepTheirOwnCaseFolding)
{
  // Exact and folding patterns alternate here: "makefile" folds, yet "README" must not match its
  // exact neighbour "readme", and "notes" must still be found after the folding groups added
  // before it.
  exclude *set = new_exclude();
  EXPECT_FALSE(excluded_file_name(set, "anything"));
  add_exclude(set, "readme", wild);
  add_exclude(set, "makefile", fold);
  add_exclude(set, "*.LOG", wild);
  add_exclude(set, "*.tmp", fold);
  add_exclude(set, "notes", wild);
  EXPECT_FALSE(excluded_file_name(set, "README"));
  EXPECT_TRUE(excluded_file_name(set, "readme"));
  EXPECT_TRUE(excluded_file_name(set, "MakeFile"));
  EXPECT_FALSE(excluded_file_name(set, "a.log"));
  EXPECT_TRUE(excluded_file_name(set, "a.LOG"));
  EXPECT_TRUE(excluded_file_name(set, "A.TMP"));
  EXPECT_TRUE(excluded_file_name(set, "notes"));
  free_exclude(set);
}

TEST(Exclude, FoldsMultibyteNamesInAUtf8Locale)
{
  if (!setlocale(LC_ALL, "C.UTF-8"))
    GTEST_SKIP() << "no UTF-8 locale";
  exclude *set = new_exclude();
  // Each accented letter takes two bytes, so folding has to work on decoded characters; the
  // accents still count, which is why "ete" stays out.
  add_exclude(set, "\xc3\x89t\xc3\xa9", fold); // "Été"
  EXPECT_TRUE(excluded_file_name(set, "\xc3\xa9T\xc3\x89"));
  EXPECT_FALSE(excluded_file_name(set, "ete"));
  free_exclude(set);
  setlocale(LC_ALL, "C");
}

TEST(Exclude, PatternFile)
{
  char name[] = "/tmp/tessary-exclude-XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  // Blank lines add no pattern, blanks after "*.tmp" are dropped, the blank before "lead" belongs
  // to the pattern, and "last" counts without a closing newline.
  std::string text = "core\n \t \n\n*.tmp  \n lead\nlast";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  exclude *set = new_exclude();
  EXPECT_EQ(add_exclude_file(add_exclude, set, name, wild, '\n'), 0);
  unlink(name);
  EXPECT_TRUE(excluded_file_name(set, "core"));
  EXPECT_TRUE(excluded_file_name(set, "x.tmp"));
  EXPECT_TRUE(excluded_file_name(set, " lead"));
  EXPECT_FALSE(excluded_file_name(set, "lead"));
  EXPECT_TRUE(excluded_file_name(set, "last"));
  EXPECT_FALSE(excluded_file_name(set, ""));
  EXPECT_FALSE(excluded_file_name(set, " \t "));

  EXPECT_EQ(add_exclude_file(add_exclude, set, "/nonexistent/patterns", wild, '\n'), -1);
  free_exclude(set);
}
