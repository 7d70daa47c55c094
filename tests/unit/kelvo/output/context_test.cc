// Context and unified listings on hand-built pairs: hunk grouping, the
// context at both file ends, ranges, marks, function lines, ignorable runs,
// --initial-tab and --suppress-blank-empty, and the file-header lines.
#include <cstring>
#include <ctime>

#include "context_fixture.h"
#include "output/context.h"

using ContextListing = listing_test;

TEST_F(ContextListing, MergeDistanceIsTwiceTheContext)
{
  struct {
    lin context, second;
    int hunks;
  } rows[] = {{3, 17, 1}, {3, 18, 2}, {0, 12, 2}, {0, 11, 1}, {1, 13, 1}, {1, 14, 2}};
  for (auto r : rows) {
    context = r.context;
    // One-line changes at line 10 and line r.second (1-based).
    edit_run *s = script({{9, 9, 1, 1}, {r.second - 1, r.second - 1, 1, 1}});
    int hunks = 0;
    for (edit_run *h = s; h; h = find_hunk(h)->next)
      hunks++;
    EXPECT_EQ(hunks, r.hunks) << "context " << r.context << ", second change at " << r.second;
  }
}

TEST_F(ContextListing, Ranges)
{
  std::string inserted = "1\n2\n3\n4\nA\nB\n5\n6\n7\n8\n9\n10\n";
  struct {
    const char *name;
    lin context;
    bool unified;
    std::string old_text, new_text;
    std::vector<run_row> rows;
    const char *expected;
  } rows[] = {
      // Rows whose pair the end-to-end tables hold (an insertion and a
      // one-line change at -U0, an insertion at -C3, three lines by one next
      // to an insertion) are there only.
      {"insertion at top -U0", 0, true, "a\n", "b\na\n", {{0, 0, 0, 1}}, "@@ -0,0 +1 @@\n+b\n"},
      {"insertion -C0",
       0,
       false,
       numbered_lines(10),
       inserted,
       {{4, 4, 0, 2}},
       "***************\n*** 4 ****\n--- 5,6 ----\n+ A\n+ B\n"},
      {"whole file deleted -c",
       3,
       false,
       "a\nb\n",
       "",
       {{0, 0, 2, 0}},
       "***************\n*** 1,2 ****\n- a\n- b\n--- 0 ----\n"},
      {"whole file deleted -u", 3, true, "a\nb\n", "", {{0, 0, 2, 0}}, "@@ -1,2 +0,0 @@\n-a\n-b\n"},
      {"start and end of file -u",
       3,
       true,
       numbered_lines(5),
       "X\n2\n3\n4\nY\n",
       {{0, 0, 1, 1}, {4, 4, 1, 1}},
       "@@ -1,5 +1,5 @@\n-1\n+X\n 2\n 3\n 4\n-5\n+Y\n"},
  };
  for (auto &r : rows) {
    context = r.context;
    set_pair(r.old_text, r.new_text);
    edit_run *s = script(r.rows);
    EXPECT_EQ(capture([&] { print_context_script(s, r.unified); }), r.expected) << r.name;
  }
}

TEST_F(ContextListing, PrefixLinesAreNumberedAndBoundTheContext)
{
  // Two lines of identical prefix at indexes -2 and -1; the change is at
  // index 0, file line 3.
  set_pair("p1\np2\nold\ns\n", "p1\np2\nnew\ns\n", 2);
  edit_run *s = script({{0, 0, 1, 1}});
  EXPECT_EQ(capture([&] { print_context_script(s, true); }),
            "@@ -1,4 +1,4 @@\n p1\n p2\n-old\n+new\n s\n");
}

TEST_F(ContextListing, FunctionLines)
{
  set_function_regexp("^[[:alpha:]$_]");
  // Changes at line 1 (before any function line) and at line 14, whose
  // context starts at line 11: the function line 3 lies above it, past the
  // first hunk.
  std::string head = "c\nint   a_function_with_a_very_long_name_indeed(int x)   \n";
  std::string body = "  b\n  b\n  b\n  b\n  b\n  b\n  b\n  b\n  b\n  b\n"; // lines 4-13
  std::string tail = "  b\n  b\n  b\n  b\n  b\n  b\n";                     // 15-20
  std::string old_text = "  lead\n" + head + body + "  b\n" + tail;
  std::string new_text = "  LEAD\n" + head + body + "  X\n" + tail;
  set_pair(old_text, new_text);
  edit_run *s = script({{0, 0, 1, 1}, {13, 13, 1, 1}});
  EXPECT_EQ(capture([&] { print_context_script(s, true); }),
            "@@ -1,4 +1,4 @@\n-  lead\n+  LEAD\n c\n int   "
            "a_function_with_a_very_long_name_indeed(int x)   \n"
            "   b\n"
            "@@ -11,7 +11,7 @@ int   a_function_with_a_very_long_name_i\n   b\n   b\n   b\n"
            "-  b\n+  X\n   b\n   b\n   b\n");
  EXPECT_EQ(find_function_last_search, 10);
  EXPECT_EQ(find_function_last_match, 2);
}

TEST_F(ContextListing, FunctionTextIsTrimmed)
{
  struct {
    const char *line, *expected;
  } rows[] = {
      {"  \tmain ( )  \t\n", " main ( )"},
      {"   \n", " "},
      {"0123456789012345678901234567890123456789ABC\n",
       " 0123456789012345678901234567890123456789"},
      {"012345678901234567890123456789012345678 X\n", " 012345678901234567890123456789012345678"},
  };
  for (auto &r : rows) {
    std::string got = capture([&] { print_context_function(outfile, r.line); });
    EXPECT_EQ(got, r.expected) << r.line;
  }
}

TEST_F(ContextListing, IgnorableRunsJoinOnlyCloseHunks)
{
  ignore_blank_lines = true;
  // A real change at line 10; a blank line inserted two lines below it
  // (after line 12) and another far away (after line 18).
  std::string new_text;
  for (int k = 1; k <= 20; k++) {
    if (k == 10)
      new_text += 'X';
    new_text += std::to_string(k) + "\n";
    if (k == 12 || k == 18)
      new_text += "\n";
  }
  set_pair(numbered_lines(20), new_text);
  edit_run *s = script({{9, 9, 1, 1}, {12, 12, 0, 1}, {18, 19, 0, 1}});
  EXPECT_EQ(capture([&] { print_context_script(s, false); }),
            "***************\n*** 7,15 ****\n  7\n  8\n  9\n! 10\n  11\n  12\n  13\n  14\n  15\n"
            "--- 7,16 ----\n  7\n  8\n  9\n! X10\n  11\n  12\n+ \n  13\n  14\n  15\n");
  EXPECT_FALSE(runs[0].ignorable);
  EXPECT_TRUE(runs[1].ignorable);
  EXPECT_TRUE(runs[2].ignorable);
  ignore_blank_lines = false;
  mark_ignorable(s);
  EXPECT_FALSE(runs[1].ignorable);
}

TEST_F(ContextListing, InitialTabAndSuppressBlankEmpty)
{
  set_pair("a\n\nb\n\n", "a\n\nc\n\n");
  struct {
    bool tab, suppress, unified;
    const char *expected;
  } rows[] = {
      {false, false, true, "@@ -1,4 +1,4 @@\n a\n \n-b\n+c\n \n"},
      {true, false, true, "@@ -1,4 +1,4 @@\n\ta\n\t\n-\tb\n+\tc\n\t\n"},
      {false, true, true, "@@ -1,4 +1,4 @@\n a\n\n-b\n+c\n\n"},
      {true, true, true, "@@ -1,4 +1,4 @@\n\ta\n\n-\tb\n+\tc\n\n"},
      {true, true, false,
       "***************\n*** 1,4 ****\n \ta\n\n!\tb\n\n--- 1,4 ----\n \ta\n\n!\tc\n\n"},
  };
  for (auto &r : rows) {
    initial_tab = r.tab;
    suppress_blank_empty = r.suppress;
    edit_run *s = script({{2, 2, 1, 1}});
    EXPECT_EQ(capture([&] { print_context_script(s, r.unified); }), r.expected)
        << r.tab << r.suppress << r.unified;
  }
  // Empty changed lines keep their marks.
  initial_tab = true;
  suppress_blank_empty = true;
  set_pair("a\n\n", "a\nb\n");
  edit_run *s = script({{1, 1, 1, 1}});
  EXPECT_EQ(capture([&] { print_context_script(s, true); }), "@@ -1,2 +1,2 @@\n\ta\n-\n+\tb\n");
}

TEST_F(ContextListing, UnchangedLinesComeFromTheOldFile)
{
  // Under -w the middle lines are equal though their bytes differ.
  set_pair("a\nx  y\nb\n", "A\nx y\nb\n");
  edit_run *s = script({{0, 0, 1, 1}});
  EXPECT_EQ(capture([&] { print_context_script(s, true); }),
            "@@ -1,3 +1,3 @@\n-a\n+A\n x  y\n b\n");
  EXPECT_EQ(capture([&] { print_context_script(s, false); }),
            "***************\n*** 1,3 ****\n! a\n  x  y\n  b\n--- 1,3 ----\n! A\n  x y\n  b\n");
}

TEST_F(ContextListing, MissingFinalNewline)
{
  set_pair("a\nb", "a\nc");
  edit_run *s = script({{1, 1, 1, 1}});
  EXPECT_EQ(capture([&] { print_context_script(s, true); }),
            "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n"
            "\\ No newline at end of file\n");
}

TEST_F(ContextListing, FileHeaders)
{
  setenv("TZ", "UTC", 1);
  tzset();
  set_pair("a\n", "b\n");
  files[0].status.st_mtim = {1362477600, 123456789}; // 2013-03-05 10:00:00 UTC
  files[1].status.st_mtim = {1362477601, 5};
  const char *const names[2] = {"a.txt", "\"new file\""};
  time_format = "%a %b %e %T %Y";
  EXPECT_EQ(capture([&] { print_context_header(files, names, false); }),
            "*** a.txt\tTue Mar  5 10:00:00 2013\n--- \"new file\"\tTue Mar  5 10:00:01 2013\n");
  time_format = "%Y-%m-%d %H:%M:%S.%N %z";
  EXPECT_EQ(capture([&] { print_context_header(files, names, true); }),
            "--- a.txt\t2013-03-05 10:00:00.123456789 +0000\n"
            "+++ \"new file\"\t2013-03-05 10:00:01.000000005 +0000\n");
  file_label[1] = "label with\ttab";
  EXPECT_EQ(capture([&] { print_context_header(files, names, true); }),
            "--- a.txt\t2013-03-05 10:00:00.123456789 +0000\n+++ label with\ttab\n");
  // A stamp that would not fit in 42 bytes falls back to seconds.
  file_label[1] = nullptr;
  time_format = "%Y-%m-%d %H:%M:%S.%N %z %Y-%m-%d";
  EXPECT_EQ(capture([&] { print_context_header(files, names, true); }),
            "--- a.txt\t1362477600.123456789\n+++ \"new file\"\t1362477601.000000005\n");
  // So does a time that local time cannot represent.
  time_format = "%Y-%m-%d %H:%M:%S.%N %z";
  files[1].status.st_mtim = {INT64_MAX, 42};
  EXPECT_EQ(capture([&] { print_context_header(files, names, true); }),
            "--- a.txt\t2013-03-05 10:00:00.123456789 +0000\n"
            "+++ \"new file\"\t9223372036854775807.000000042\n");
}

TEST_F(ContextListing, UnequalGapsStopTheProcess)
{
  // Two unchanged old lines but three new ones between the runs.
  edit_run *s = script({{1, 1, 1, 1}, {4, 5, 1, 1}});
  EXPECT_DEATH(find_hunk(s), "");
}
