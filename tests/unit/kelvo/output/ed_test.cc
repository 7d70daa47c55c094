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
  script_case cases[] = {
      // The plain ranges and letters of each style, and a lone period
      // added, are rows of the end-to-end table of the scripts.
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
