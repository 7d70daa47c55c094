// Cutting a pair into common and change groups: hand-built change lists
// through print_ifdef_script, with the -D group formats and others.
#include <gtest/gtest.h>

#include "ifdef_fixture.h"
#include "output/ifdef.h"

namespace
{

const char *const d_foo[4] = {
    "%=",
    "#ifndef FOO\n%<#endif /* ! FOO */\n",
    "#ifdef FOO\n%>#endif /* FOO */\n",
    "#ifndef FOO\n%<#else /* FOO */\n%>#endif /* FOO */\n",
};

struct script_run {
  const char *old_text;
  const char *new_text;
  std::vector<edit_run> runs; // linked in order
  std::string expected;
};

std::string run_script(const char *old_text, const char *new_text, std::vector<edit_run> runs,
                       const char *const groups[4], const char *const lines[3])
{
  test_file old_file(old_text), new_file(new_text);
  files[0] = old_file.file;
  files[1] = new_file.file;
  for (int i = 0; i < 4; i++)
    group_format[i] = groups[i];
  for (int i = 0; i < 3; i++)
    line_format[i] = lines[i];
  // Runs marked ignorable hold blank lines only.
  ignore_blank_lines = false;
  for (const edit_run &r : runs)
    ignore_blank_lines |= r.ignorable;
  expand_tabs = false;
  for (size_t i = 0; i + 1 < runs.size(); i++)
    runs[i].next = &runs[i + 1];
  captured_output out;
  print_ifdef_script(runs.empty() ? nullptr : runs.data());
  return out.text();
}

const char *const default_lines[3] = {"%l\n", "%l\n", "%l\n"};

TEST(IfdefScript, WritesConditionalsForNamedMacro)
{
  const script_run cases[] = {
      {"a\nb\nc\n",
       "a\nx\nc\n",
       {{nullptr, 1, 1, 1, 1, false}},
       "a\n#ifndef FOO\nb\n#else /* FOO */\nx\n#endif /* FOO */\nc\n"},
      {"a\nb\nc\n",
       "b\nc\nd\n",
       {{nullptr, 0, 1, 0, 0, false}, {nullptr, 1, 0, 3, 2, false}},
       "#ifndef FOO\na\n#endif /* ! FOO */\nb\nc\n#ifdef FOO\nd\n#endif /* FOO */\n"},
      // Incomplete last lines are completed by "%l\n".
      {"a\nb",
       "a\nc",
       {{nullptr, 1, 1, 1, 1, false}},
       "a\n#ifndef FOO\nb\n#else /* FOO */\nc\n#endif /* FOO */\n"},
      // Identical files: one common group; empty files: nothing.
      {"a\nb\n", "a\nb\n", {}, "a\nb\n"},
      {"", "", {}, ""},
      // An ignorable change stays inside the next common group, and "%="
      // writes only the old side of it.
      {"a\nb\n", "a\n\nb\n", {{nullptr, 1, 0, 1, 1, true}}, "a\nb\n"},
  };
  for (const script_run &c : cases)
    EXPECT_EQ(run_script(c.old_text, c.new_text, c.runs, d_foo, default_lines), c.expected)
        << c.old_text << "|" << c.new_text;
}

TEST(IfdefScript, GroupLettersSeeTheWholeGroup)
{
  const char *const groups[4] = {"=%dn %df-%dl %dF-%dL\n", "d%dn %df-%dl %dE\n",
                                 "a%dN %de %dF-%dL\n", "c%dn,%dN %df-%dl %dF-%dL\n"};
  const char *const lines[3] = {"", "", ""};
  std::string got =
      run_script("a\nb\nc\nd\n", "a\nx\ny\nd\ne\n",
                 {{nullptr, 2, 2, 1, 1, false}, {nullptr, 1, 0, 4, 4, false}}, groups, lines);
  EXPECT_EQ(got, "=1 1-1 1-1\n"
                 "c2,2 2-3 2-3\n"
                 "=1 4-4 4-4\n"
                 "a1 4 5-5\n");
}

TEST(IfdefScript, UnifiedLikeLineFormats)
{
  const char *const groups[4] = {"%=", "%<", "%>", "%<%>"};
  const char *const lines[3] = {" %l\n", "-%l\n", "+%l\n"};
  EXPECT_EQ(run_script("a\nb\nc\n", "a\nx\nc\nd",
                       {{nullptr, 1, 1, 1, 1, false}, {nullptr, 1, 0, 3, 3, false}}, groups, lines),
            " a\n-b\n+x\n c\n+d\n");
}

} // namespace
