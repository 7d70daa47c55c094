// ed, forward-ed and RCS scripts on hand-built pairs: ranges and letters of
// each style, the reverse order of ed, the lone-period sequence, ignorable
// hunks and an incomplete last line.
#include <algorithm>

#include "context_fixture.h"
#include "output/context.h"

namespace
{

struct script_case {
  const char *name;
  std::string old_text, new_text;
  std::vector<run_row> rows; // ascending
  const char *ed, *forward_ed, *rcs;
};

} // namespace

using ScriptListing = listing_test;

TEST_F(ScriptListing, Styles)
{
  std::string ten = numbered_lines(10);
  script_case cases[] = {
      {"three lines by two",
       ten,
       "1\n2\nP\nQ\n6\n7\n8\n9\n10\n",
       {{2, 2, 3, 2}},
       "3,5c\nP\nQ\n.\n",
       "c3 5\nP\nQ\n.\n",
       "d3 3\na5 2\nP\nQ\n"},
      {"insertion after 4",
       ten,
       "1\n2\n3\n4\nA\nB\n5\n6\n7\n8\n9\n10\n",
       {{4, 4, 0, 2}},
       "4a\nA\nB\n.\n",
       "a4\nA\nB\n.\n",
       "a4 2\nA\nB\n"},
      {"insertion at top",
       "a\n",
       "b\na\n",
       {{0, 0, 0, 1}},
       "0a\nb\n.\n",
       "a0\nb\n.\n",
       "a0 1\nb\n"},
      {"deletion of 7",
       ten,
       "1\n2\n3\n4\n5\n6\n8\n9\n10\n",
       {{6, 6, 1, 0}},
       "7d\n",
       "d7\n",
       "d7 1\n"},
      {"changes at 2 and 9",
       ten,
       "1\nB\n3\n4\n5\n6\n7\n8\nI\n10\n",
       {{1, 1, 1, 1}, {8, 8, 1, 1}},
       "9c\nI\n.\n2c\nB\n.\n",
       "c2\nB\n.\nc9\nI\n.\n",
       "d2 1\na2 1\nB\nd9 1\na9 1\nI\n"},
      {"lone period then a line",
       "1\n2\n",
       "1\n.\nx\n2\n",
       {{1, 1, 0, 2}},
       "1a\n..\n.\ns/.//\na\nx\n.\n",
       "a1\n.\nx\n.\n",
       "a1 2\n.\nx\n"},
      {"lone period last",
       "1\n",
       "1\n.\n",
       {{1, 1, 0, 1}},
       "1a\n..\n.\ns/.//\n",
       "a1\n.\n.\n",
       "a1 1\n.\n"},
      {"two lone periods",
       "1\n",
       ".\n.\n",
       {{0, 0, 1, 2}},
       "1c\n..\n.\ns/.//\na\n..\n.\ns/.//\n",
       "c1\n.\n.\n.\n",
       "d1 1\na1 2\n.\n.\n"},
      {"not a lone period",
       "1\n",
       ". \n..\n",
       {{0, 0, 1, 2}},
       "1c\n. \n..\n.\n",
       "c1\n. \n..\n.\n",
       "d1 1\na1 2\n. \n..\n"},
      // The table of an incomplete last line as the RCS style records it.
      {"incomplete last line", "a\n", "a\nb", {{1, 1, 0, 1}}, nullptr, nullptr, "a1 1\nb"},
  };
  for (script_case &c : cases) {
    set_pair(c.old_text, c.new_text);
    if (c.ed) {
      std::vector<run_row> reversed(c.rows.rbegin(), c.rows.rend());
      edit_run *s = script(reversed);
      EXPECT_EQ(capture([&] { print_ed_script(s); }), c.ed) << c.name;
    }
    edit_run *s = script(c.rows);
    if (c.forward_ed) {
      EXPECT_EQ(capture([&] { pr_forward_ed_script(s); }), c.forward_ed) << c.name;
    }
    EXPECT_EQ(capture([&] { print_rcs_script(s); }), c.rcs) << c.name;
  }
}

TEST_F(ScriptListing, BlankOnlyChangesVanishUnderIgnoreBlankLines)
{
  ignore_blank_lines = true;
  set_pair("a\nb\nc\n", "a\n\nb\nC\n");
  edit_run *s = script({{1, 1, 0, 1}, {2, 3, 1, 1}});
  EXPECT_EQ(capture([&] { pr_forward_ed_script(s); }), "c3\nC\n.\n");
  EXPECT_EQ(capture([&] { print_rcs_script(s); }), "d3 1\na3 1\nC\n");
  std::vector<run_row> reversed = {{2, 3, 1, 1}, {1, 1, 0, 1}};
  s = script(reversed);
  EXPECT_EQ(capture([&] { print_ed_script(s); }), "3c\nC\n.\n");
}
