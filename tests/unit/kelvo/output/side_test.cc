// Side-by-side columns and rows on hand-built lines: tab, carriage
// return, backspace, vertical tab and form feed handling, cutting at the
// column edge (also for wide characters), gutter marks, and the
// merge-assist blocks of hand-built change lists.
#include <clocale>
#include <cstring>
#include <gtest/gtest.h>

#include "ifdef_fixture.h"
#include "output/side.h"

namespace
{

void set_geometry(bool expand, lin half_width = 61, lin column2 = 64)
{
  expand_tabs = expand;
  tabsize = 8;
  merjo_half_width = half_width;
  merjo_column2_offset = column2;
  left_column = false;
  suppress_common_lines = false;
  merjo_merge_assist = false;
}

struct half_case {
  const char *line;
  lin indent, bound;
  bool expand;
  std::string expected;
  lin column;
};

TEST(SideHalfLine, WritesOneColumn)
{
  const half_case cases[] = {
      {"abc\n", 0, 61, false, "abc", 3},
      {"abcdefgh\n", 0, 5, false, "abcde", 5},
      {"abc", 0, 61, false, "abc", 3},
      {"\n", 0, 61, false, "", 0},
      // Tabs: written while they end before the edge, else dropped.
      {"a\tb\n", 0, 61, false, "a\tb", 9},
      {"a\tb\n", 0, 61, true, "a       b", 9},
      {"abcd\tx\n", 0, 8, false, "abcd", 4},
      {"abcd\tx\n", 0, 8, true, "abcd    ", 8},
      {"abcd\tx\n", 0, 6, true, "abcd  ", 6},
      // Backspace: nothing at the column start; after a dropped tab the
      // missing blanks are made up.
      {"\bab\bc\n", 0, 61, false, "ab\bc", 2},
      {"abcd\t\bz\n", 0, 8, false, "abcd   z", 8},
      {"abcdefgh\b\bxy\n", 0, 5, false, "abcde", 5},
      // Carriage return goes back to the column's start.
      {"abc\rd\n", 0, 61, false, "abc\rd", 1},
      {"abc\rd\n", 64, 61, false, "abc\r\t\t\t\t\t\t\t\td", 1},
      {"abc\rd\n", 67, 63, true, "abc\r" + std::string(67, ' ') + "d", 1},
      // Vertical tab and form feed do not move the column.
      {"a\vb\fc\n", 0, 61, false, "a\vb\fc", 3},
      {"abc\v\n", 0, 3, false, "abc", 3},
      // "$", "@" and "`" are ordinary characters too.
      {"$@`x\n", 0, 3, false, "$@`", 3},
      // Bytes that are no character here are written like a vertical tab.
      {"a\001\177b\n", 0, 61, false, "a\001\177b", 2},
      {"ab\001\n", 0, 2, false, "ab\001", 2},
  };
  set_geometry(false);
  for (const half_case &c : cases) {
    test_file f(c.line);
    expand_tabs = c.expand;
    captured_output out;
    lin column = print_half_line(&f.file.line_starts[0], c.indent, c.bound);
    EXPECT_EQ(out.text(), c.expected) << c.line;
    EXPECT_EQ(column, c.column) << c.line;
  }
}

TEST(SideHalfLine, CutsWideCharactersAtTheEdge)
{
  const char *saved = setlocale(LC_CTYPE, nullptr);
  std::string restore = saved ? saved : "C";
  if (!setlocale(LC_CTYPE, "C.UTF-8") && !setlocale(LC_CTYPE, "en_US.UTF-8"))
    GTEST_SKIP() << "no UTF-8 locale";
  set_geometry(false);
  // U+4E2D is two columns wide, U+00E9 one.
  const half_case cases[] = {
      {"ab\344\270\255c\n", 0, 4, false, "ab\344\270\255", 4},
      {"abc\344\270\255d\n", 0, 4, false, "abc", 3},
      {"abc\344\270\255\303\251\n", 0, 4, false, "abc", 3},
      {"\303\251\303\251x\n", 0, 2, false, "\303\251\303\251", 2},
      // A combining accent takes no column, so it still fits at the edge.
      {"xe\314\201y\n", 0, 2, false, "xe\314\201", 2},
      // An invalid byte and a truncated sequence, one byte at a time.
      {"a\377b\344\270\n", 0, 61, false, "a\377b\344\270", 2},
  };
  for (const half_case &c : cases) {
    test_file f(c.line);
    captured_output out;
    lin column = print_half_line(&f.file.line_starts[0], c.indent, c.bound);
    EXPECT_EQ(out.text(), c.expected) << c.line;
    EXPECT_EQ(column, c.column) << c.line;
  }
  setlocale(LC_CTYPE, restore.c_str());
}

TEST(SideTabFromTo, UsesTabsUnlessExpanded)
{
  set_geometry(false);
  {
    captured_output out;
    EXPECT_EQ(tab_from_to(3, 20), 20);
    EXPECT_EQ(tab_from_to(16, 16), 16);
    EXPECT_EQ(out.text(), "\t\t    ");
  }
  expand_tabs = true;
  captured_output out;
  tab_from_to(3, 8);
  EXPECT_EQ(out.text(), "     ");
}

struct row_case {
  const char *left; // null for no line
  char mark;
  const char *right;
  bool expand;
  std::string expected;
};

TEST(SideRow, LaysOutColumnsAndGutter)
{
  const std::string tabs8(8, '\t');
  const row_case cases[] = {
      {"abc\n", ' ', "abc\n", false, "abc" + tabs8 + "abc\n"},
      {"abc\n", '|', "xyz\n", false, "abc" + std::string(7, '\t') + "      |\txyz\n"},
      {"abc\n", '<', nullptr, false, "abc" + std::string(7, '\t') + "      <\n"},
      {nullptr, '>', "xyz\n", false, std::string(7, '\t') + "      >\txyz\n"},
      {"abc\n", '|', "xyz", false, "abc" + std::string(7, '\t') + "      /\txyz\n"},
      {"abc", '|', "xyz\n", false, "abc" + std::string(7, '\t') + "      \\\txyz\n"},
      {"abc", '|', "xyz", false, "abc" + std::string(7, '\t') + "      |\txyz"},
      {"abc\n", '(', nullptr, false, "abc" + std::string(7, '\t') + "      (\n"},
      {nullptr, ')', "xyz\n", false, std::string(7, '\t') + "      )\txyz\n"},
      // Common rows of equal lines, with bytes past the first sixteen
      // that are not plain, and common rows of lines that differ.
      {"0123456789abcdefg\tX\n", ' ', "0123456789abcdefg\tX\n", false,
       "0123456789abcdefg\tX" + std::string(5, '\t') + "0123456789abcdefg\tX\n"},
      {"0123456789abcdefgh$x\n", ' ', "0123456789abcdefgh$x\n", false,
       "0123456789abcdefgh$x" + std::string(6, '\t') + "0123456789abcdefgh$x\n"},
      {"0123456789abcdefghijk\200\n", ' ', "0123456789abcdefghijk\200\n", false,
       "0123456789abcdefghijk\200" + std::string(6, '\t') + "0123456789abcdefghijk\200\n"},
      {"abc\n", ' ', "abd\n", false, "abc" + tabs8 + "abd\n"},
      {"abc", ' ', "abc", false, "abc" + tabs8 + "abc"},
      {"0123456789012345678901234567890123456789012345678901234567890123\n", ' ',
       "0123456789012345678901234567890123456789012345678901234567890123\n", false,
       "0123456789012345678901234567890123456789012345678901234567890\t"
       "0123456789012345678901234567890123456789012345678901234567890\n"},
      // An empty right line writes nothing after the mark.
      {"abc\n", '|', "\n", false, "abc" + std::string(7, '\t') + "      |\n"},
      {"\n", ' ', "\n", false, "\n"},
      // Expanded: gutter at 64, right column at 67, no tabs.
      {"abc\n", '|', "x\ty\n", true, "abc" + std::string(61, ' ') + "|  x       y\n"},
      {"abc\n", ' ', "abc\n", true, "abc" + std::string(64, ' ') + "abc\n"},
      // Long lines are cut at the column edge.
      {"0123456789012345678901234567890123456789012345678901234567890123\n", '|',
       "0123456789012345678901234567890123456789012345678901234567890123\n", false,
       "0123456789012345678901234567890123456789012345678901234567890 "
       "|\t0123456789012345678901234567890123456789012345678901234567890\n"},
  };
  for (const row_case &c : cases) {
    if (c.expand)
      set_geometry(true, 63, 67);
    else
      set_geometry(false);
    test_file left(c.left ? c.left : ""), right(c.right ? c.right : "");
    files[0] = left.file;
    files[1] = right.file;
    captured_output out;
    print_1merjo_line(c.left ? &left.file.line_starts[0] : nullptr, c.mark,
                      c.right ? &right.file.line_starts[0] : nullptr);
    EXPECT_EQ(out.text(), c.expected) << (c.left ? c.left : "-") << c.mark;
  }
}

struct listing_case {
  const char *old_text;
  const char *new_text;
  std::vector<edit_run> runs;
  const char *modes; // m merge-assist, l left column, s suppress common lines
  std::string expected;
};

std::string run_listing(const listing_case &c)
{
  set_geometry(false, 5, 8); // gutter at 6
  merjo_merge_assist = strchr(c.modes, 'm');
  left_column = strchr(c.modes, 'l');
  suppress_common_lines = strchr(c.modes, 's');
  test_file old_file(c.old_text), new_file(c.new_text);
  files[0] = old_file.file;
  files[1] = new_file.file;
  std::vector<edit_run> runs = c.runs;
  // Runs marked ignorable hold blank lines only.
  ignore_blank_lines = false;
  for (const edit_run &r : runs)
    ignore_blank_lines |= r.ignorable;
  for (size_t i = 0; i + 1 < runs.size(); i++)
    runs[i].next = &runs[i + 1];
  captured_output out;
  print_merjo_script(runs.empty() ? nullptr : runs.data());
  return out.text();
}

TEST(SideListing, WritesBlocksInFileOrder)
{
  const listing_case cases[] = {
      // A change in line 2 of 3.
      {"a\nb\nc\n",
       "a\nx\nc\n",
       {{nullptr, 1, 1, 1, 1, false}},
       "m",
       "i1,1\na\ta\nc1,1\nb     |\tx\ni1,1\nc\tc\n"},
      {"a\nb\nc\n", "a\nx\nc\n", {{nullptr, 1, 1, 1, 1, false}}, "s", "b     |\tx\n"},
      {"a\nb\nc\n",
       "a\nx\nc\n",
       {{nullptr, 1, 1, 1, 1, false}},
       "ml",
       "i1,1\na     (\nc1,1\nb     |\tx\ni1,1\nc     (\n"},
      {"a\nb\nc\n", "a\nx\nc\n", {{nullptr, 1, 1, 1, 1, false}}, "ms", "c1,1\nb     |\tx\n"},
      // Unequal change sides: pairs first, then the rest.
      {"a\nb\n",
       "x\ny\nz\n",
       {{nullptr, 3, 2, 0, 0, false}},
       "m",
       "c2,3\na     |\tx\nb     |\ty\n      >\tz\n"},
      {"a\nb\nc\n",
       "x\n",
       {{nullptr, 1, 3, 0, 0, false}},
       "m",
       "c3,1\na     |\tx\nb     <\nc     <\n"},
      // Identical files and empty files.
      {"a\nb\n", "a\nb\n", {}, "m", "i2,2\na\ta\nb\tb\n"},
      {"", "", {}, "m", ""},
      // An ignorable added blank line: positions pair, a ")" row at the end.
      {"a\nb\n", "a\n\nb\n", {{nullptr, 1, 0, 1, 1, true}}, "m", "i2,3\na\ta\nb\n      )\tb\n"},
      {"a\nb\n", "a\n\nb\n", {{nullptr, 1, 0, 1, 1, true}}, "ml", "i2,3\na     (\nb     (\n"},
      // Incomplete last lines.
      {"a\nb", "a\nb\n", {{nullptr, 1, 1, 1, 1, false}}, "m", "i1,1\na\ta\nc1,1\nb     \\\tb\n"},
  };
  for (const listing_case &c : cases)
    EXPECT_EQ(run_listing(c), c.expected) << c.old_text << "|" << c.new_text;
}

} // namespace
