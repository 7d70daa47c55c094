// Every author-line form of the version text and its first lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "version.h"

namespace
{

// Collects the output of version_etc_arn in memory and returns it as a string. An author count of
// 0 ends the process inside that call, so such a call belongs in a death test.
std::string version_text(const char *name, const char *const *authors, size_t n)
{
  char *buffer = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&buffer, &size);
  version_etc_arn(f, name, "pkg", "9.9", authors, n);
  // The stream sets buffer and size reliably only on a flush or close, so the close comes before
  // the copy. The buffer is malloc memory that the caller must free.
  fclose(f);
  std::string text(buffer, size);
  free(buffer);
  return text;
}

const char *const names[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K"};

TEST(Version, AuthorLineForEveryCount)
{
  // The index is the number of authors, so entry 0 is only a placeholder. From ten authors on,
  // nine are named and the rest become "others", which makes the last two entries equal.
  const char *want[] = {
      nullptr,
      "Written by A.\n",
      "Written by A and B.\n",
      "Written by A, B, and C.\n",
      "Written by A, B, C,\nand D.\n",
      "Written by A, B, C,\nD, and E.\n",
      "Written by A, B, C,\nD, E, and F.\n",
      "Written by A, B, C,\nD, E, F, and G.\n",
      "Written by A, B, C,\nD, E, F, G,\nand H.\n",
      "Written by A, B, C,\nD, E, F, G,\nH, and I.\n",
      "Written by A, B, C,\nD, E, F, G,\nH, I, and others.\n",
      "Written by A, B, C,\nD, E, F, G,\nH, I, and others.\n",
  };
  for (size_t n = 1; n <= 11; n++) {
    std::string text = version_text("prog", names, n);
    // Stops the test before the subtraction below could wrap around on a text shorter than its
    // expected ending.
    ASSERT_GT(text.size(), strlen(want[n]));
    EXPECT_EQ(text.substr(text.size() - strlen(want[n])), want[n]) << n;
    // The licence paragraph ends with an empty line before the authors.
    EXPECT_EQ(text.substr(text.size() - strlen(want[n]) - 3, 3), ".\n\n") << n;
  }
  EXPECT_DEATH(version_text("prog", names, 0), "");
}

TEST(Version, FirstLinesAndTheOtherEntries)
{
  std::string text = version_text("prog", names, 1);
  // The inner find locates the first newline and the outer one the second; adding 1 keeps that
  // second newline in the substring.
  EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
            "prog (pkg) 9.9\nCopyright (C) 2026 the tessary authors\n");
  EXPECT_EQ(version_text(nullptr, names, 1).substr(0, 8), "pkg 9.9\n");

  char *buffer = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&buffer, &size);
  // The list ends at a null pointer. The cast matters because a variadic call does not convert a
  // bare 0 to pointer type.
  version_etc(f, "prog", "pkg", "9.9", "X", "Y", static_cast<const char *>(nullptr));
  const char *const pair[] = {"X", "Y", nullptr};
  version_etc_ar(f, "prog", "pkg", "9.9", pair);
  fclose(f);
  std::string both(buffer, size);
  free(buffer);
  // Both entries wrote to the same stream, so the text must appear twice. The count 2 leaves out
  // the array's closing null.
  EXPECT_EQ(both, version_text("prog", pair, 2) + version_text("prog", pair, 2));
  EXPECT_NE(both.find("Written by X and Y.\n"), std::string::npos);
}

} // namespace
