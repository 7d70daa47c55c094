// Hunk walking, hunk analysis under -B and -I, the normal listing of
// hand-built change lists, and the line numbers in decimal.
#include "output_fixture.h"

#include <cinttypes>
#include <cstdint>

namespace
{

// ------------------------------------------------------------ analysis

struct analysis_case {
  // Becomes the last part of the test's full name through the generator at the end of the table,
  // so it must be unique there and hold only letters, digits and underscores.
  const char *name;
  // Whole contents of the two files; the line indexes in the runs and in the expected ranges count
  // from 0 into these texts.
  std::string old_text, new_text;
  // Each row gives the old line, the new line, the number of deleted lines and the number of
  // inserted lines, in ascending order. There must be at least one, since the test passes the
  // address of the first.
  std::vector<run_spec> runs;
  bool blank_lines;
  // Decides whether a line of nothing but blanks counts as empty when blank lines are ignored: the
  // rows expect so under ws_trailing and ws_all, but not under ws_none or ws_tab_expansion.
  ws_mode_t white_space;
  const char *pattern; // -I pattern or null
  // The class follows which sides have lines to show: old_class for deletions alone, new_class for
  // insertions alone, changed_class for both, and unchanged_class when every changed line may be
  // ignored.
  hunk_class expected;
  // Inclusive line ranges on the old and new side. A side without lines has a last one below its
  // first: a pure deletion at index 1 leaves the new side with first 1 and last 0.
  lin first0, last0, first1, last1;
};

// Carries only the parameter. The settings and files the analysis reads are globals, so the test
// body itself sets and resets them.
class OutputAnalyze : public testing::TestWithParam<analysis_case>
{
};

// Loads both texts into the global files, applies the row's ignore settings, links the runs and
// compares the class and the four range ends that analyze_hunk reports for the hunk starting at
// the first run.
TEST_P(OutputAnalyze, Classifies)
{
  const analysis_case &c = GetParam();
  // Has to come before the row's settings are applied, as it would otherwise wipe them out.
  reset_output_settings();
  test_side old_side, new_side;
  old_side.load(files[0], c.old_text);
  new_side.load(files[1], c.new_text);
  ignore_blank_lines = c.blank_lines;
  ignore_white_space = c.white_space;
  // Rows without a pattern skip this call and keep the state the reset left, so lines can then be
  // ignored only through the blank line setting.
  if (c.pattern)
    set_ignore_pattern(c.pattern);
  // The vector owns the runs and the links point into it, so it must neither grow nor go away
  // while the list is in use.
  std::vector<edit_run> runs = make_runs(c.runs);
  // No row expects -9, so an output that analyze_hunk fails to write shows up as a mismatch
  // instead of passing by chance.
  lin f0 = -9, l0 = -9, f1 = -9, l1 = -9;
  EXPECT_EQ(analyze_hunk(&runs[0], &f0, &l0, &f1, &l1), c.expected);
  EXPECT_EQ(f0, c.first0);
  EXPECT_EQ(l0, c.last0);
  EXPECT_EQ(f1, c.first1);
  EXPECT_EQ(l1, c.last1);
  // Reached even after a mismatch, because the checks above are EXPECT and not ASSERT; the row's
  // globals therefore do not leak into the next test.
  reset_output_settings();
}

// Three empty lines at indexes 1 to 3 between two lines of text. Deleting or inserting them is the
// run {1, 1, 3, 0} or {1, 1, 0, 3}, with the range 1 to 3 on the side that has them.
const std::string blanks3 = "a\n\n\n\nb\n";

INSTANTIATE_TEST_SUITE_P(Table, OutputAnalyze,
                         testing::Values(analysis_case{"DeleteOnly",
                                                       blanks3,
                                                       "a\nb\n",
                                                       {{1, 1, 3, 0}},
                                                       false,
                                                       ws_none,
                                                       nullptr,
                                                       old_class,
                                                       1,
                                                       3,
                                                       1,
                                                       0},
                                         analysis_case{"InsertOnly",
                                                       "a\nb\n",
                                                       blanks3,
                                                       {{1, 1, 0, 3}},
                                                       false,
                                                       ws_none,
                                                       nullptr,
                                                       new_class,
                                                       1,
                                                       0,
                                                       1,
                                                       3},
                                         analysis_case{"Change",
                                                       "a\nb\n",
                                                       "c\nb\n",
                                                       {{0, 0, 1, 1}},
                                                       false,
                                                       ws_none,
                                                       nullptr,
                                                       changed_class,
                                                       0,
                                                       0,
                                                       0,
                                                       0},
                                         analysis_case{"BlankDeletesIgnored",
                                                       blanks3,
                                                       "a\nb\n",
                                                       {{1, 1, 3, 0}},
                                                       true,
                                                       ws_none,
                                                       nullptr,
                                                       unchanged_class,
                                                       1,
                                                       3,
                                                       1,
                                                       0},
                                         analysis_case{"BlankPlusTextShown",
                                                       "a\n\n\n\nx\nb\n",
                                                       "a\nb\n",
                                                       {{1, 1, 4, 0}},
                                                       true,
                                                       ws_none,
                                                       nullptr,
                                                       old_class,
                                                       1,
                                                       4,
                                                       1,
                                                       0},
                                         analysis_case{"SpacesNotBlankAlone",
                                                       "a\n \t\nb\n",
                                                       "a\nb\n",
                                                       {{1, 1, 1, 0}},
                                                       true,
                                                       ws_none,
                                                       nullptr,
                                                       old_class,
                                                       1,
                                                       1,
                                                       1,
                                                       0},
                                         analysis_case{"SpacesBlankWithTrailing",
                                                       "a\n \t\r\v\f\nb\n",
                                                       "a\nb\n",
                                                       {{1, 1, 1, 0}},
                                                       true,
                                                       ws_trailing,
                                                       nullptr,
                                                       unchanged_class,
                                                       1,
                                                       1,
                                                       1,
                                                       0},
                                         analysis_case{"SpacesBlankWithAll",
                                                       "a\n \t\nb\n",
                                                       "a\nb\n",
                                                       {{1, 1, 1, 0}},
                                                       true,
                                                       ws_all,
                                                       nullptr,
                                                       unchanged_class,
                                                       1,
                                                       1,
                                                       1,
                                                       0},
                                         analysis_case{"SpacesNotBlankWithTabExpansion",
                                                       "a\n \t\nb\n",
                                                       "a\nb\n",
                                                       {{1, 1, 1, 0}},
                                                       true,
                                                       ws_tab_expansion,
                                                       nullptr,
                                                       old_class,
                                                       1,
                                                       1,
                                                       1,
                                                       0},
                                         analysis_case{"PatternMatchesInside",
                                                       "a\nxfooy\nb\n",
                                                       "a\nb\n",
                                                       {{1, 1, 1, 0}},
                                                       false,
                                                       ws_none,
                                                       "foo",
                                                       unchanged_class,
                                                       1,
                                                       1,
                                                       1,
                                                       0},
                                         analysis_case{"PatternMisses",
                                                       "a\nxfoy\nb\n",
                                                       "a\nb\n",
                                                       {{1, 1, 1, 0}},
                                                       false,
                                                       ws_none,
                                                       "foo",
                                                       old_class,
                                                       1,
                                                       1,
                                                       1,
                                                       0},
                                         analysis_case{"PatternSeesNoNewline",
                                                       "a\nb\n",
                                                       "a\nb\nc\n",
                                                       {{2, 2, 0, 1}},
                                                       false,
                                                       ws_none,
                                                       "c.",
                                                       new_class,
                                                       2,
                                                       1,
                                                       2,
                                                       2},
                                         analysis_case{"IncompleteLineJudgedWhole",
                                                       "a\n",
                                                       "a\nxb",
                                                       {{1, 1, 0, 1}},
                                                       false,
                                                       ws_none,
                                                       "xb$",
                                                       unchanged_class,
                                                       1,
                                                       0,
                                                       1,
                                                       1},
                                         analysis_case{"PatternOrBlank",
                                                       "a\n\nfoo\nb\n",
                                                       "a\nb\n",
                                                       {{1, 1, 2, 0}},
                                                       true,
                                                       ws_none,
                                                       "foo",
                                                       unchanged_class,
                                                       1,
                                                       2,
                                                       1,
                                                       0},
                                         analysis_case{"InsertedSideAlsoExamined",
                                                       "a\n\n",
                                                       "a\nz\n",
                                                       {{1, 1, 1, 1}},
                                                       true,
                                                       ws_none,
                                                       nullptr,
                                                       changed_class,
                                                       1,
                                                       1,
                                                       1,
                                                       1},
                                         analysis_case{"TwoRunsRangesAndSecondShown",
                                                       "a\n\nb\nc\nd\n",
                                                       "a\nb\nx\nd\n",
                                                       {{1, 1, 1, 0}, {3, 2, 1, 1}},
                                                       true,
                                                       ws_none,
                                                       nullptr,
                                                       changed_class,
                                                       1,
                                                       3,
                                                       1,
                                                       2},
                                         analysis_case{"TwoRunsAllIgnorable",
                                                       "a\n\nb\n\nd\n",
                                                       "a\nb\nd\n",
                                                       {{1, 1, 1, 0}, {3, 2, 1, 0}},
                                                       true,
                                                       ws_none,
                                                       nullptr,
                                                       unchanged_class,
                                                       1,
                                                       3,
                                                       1,
                                                       1}),
                         [](const testing::TestParamInfo<analysis_case> &info) {
                           // Without this generator the rows would be named by index, and
                           // reordering the table would rename the tests.
                           return std::string(info.param.name);
                         });

// ------------------------------------------------------------ walking

std::vector<std::pair<lin, edit_run *>> seen;

// Stands in for a printer in print_script. It takes no context argument, so it reports through the
// global list: how many runs it could reach from the hunk's head, and the final one.
void record_hunk(edit_run *hunk)
{
  lin n = 0;
  edit_run *last = hunk;
  // Follows the links to null, so the count shows where the walker cut the list. An uncut list of
  // three runs would give 3 for the first hunk instead of 1.
  for (edit_run *r = hunk; r; r = r->next, n++)
    last = r;
  seen.push_back({n, last});
}

// Merges runs in pairs, the way a merging finder would.
edit_run *find_pair(edit_run *start)
{
  // A finder returns the last run of the hunk that begins at start. A run with no successor forms
  // a hunk of its own, which ends an odd list without returning null.
  return start->next ? start->next : start;
}

// print_script must unlink each hunk from the rest while the printer sees it and link it up again
// afterwards. The same three runs are walked twice, so the second walk also depends on the first
// having restored them.
TEST(OutputWalk, CutsHunksAndRestoresLinks)
{
  std::vector<edit_run> runs = make_runs({{0, 0, 1, 0}, {2, 1, 1, 0}, {4, 2, 1, 0}});
  // The list is global and keeps its entries between walks, so each walk has to start by emptying
  // it.
  seen.clear();
  print_script(&runs[0], find_change, record_hunk);
  // ASSERT stops here on a wrong count, since the loop below indexes three entries.
  ASSERT_EQ(seen.size(), 3u);
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(seen[i].first, 1);
    // Comparing addresses proves that the printer gets the caller's own runs in list order, not
    // copies.
    EXPECT_EQ(seen[i].second, &runs[i]);
  }
  // The printer saw one run at a time, so these links were null during the calls; a caller that
  // walks the list again needs them back.
  EXPECT_EQ(runs[0].next, &runs[1]);
  EXPECT_EQ(runs[1].next, &runs[2]);
  EXPECT_EQ(runs[2].next, nullptr);

  seen.clear();
  // With pairs, the first hunk takes runs 0 and 1 and the second is left with run 2 alone, hence
  // two hunks of 2 and 1 runs.
  print_script(&runs[0], find_pair, record_hunk);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, 2);
  EXPECT_EQ(seen[1].first, 1);
  // This is the one link cut in the paired walk, as the first hunk ended at run 1.
  EXPECT_EQ(runs[1].next, &runs[2]);

  seen.clear();
  // An empty change list is a null pointer and must not reach the printer at all.
  print_script(nullptr, find_change, record_hunk);
  EXPECT_TRUE(seen.empty());
  // Run 1 still has a successor here, yet the finder returns it alone: it never merges runs.
  EXPECT_EQ(find_reverse_change(&runs[1]), &runs[1]);
}

// ------------------------------------------------------------ normal

struct normal_case {
  const char *name;
  std::string old_text, new_text;
  // May be empty, unlike in the analysis table; the test then passes a null list.
  std::vector<run_spec> runs;
  // Lines taken as identical ahead of both texts. They are not part of the texts but raise each
  // printed number: with 100 of them, an insertion before index 1 is listed as 101a102 instead of
  // 1a2.
  lin prefix_lines;
  // A std::string rather than a char pointer, because several rows append the missing newline
  // marker to it.
  std::string expected;
};

class OutputNormal : public testing::TestWithParam<normal_case>
{
};

// Prints one hand-built change list in the normal style and compares the whole output, so stray
// bytes around the hunks fail as well.
TEST_P(OutputNormal, Lists)
{
  const normal_case &c = GetParam();
  reset_output_settings();
  test_side old_side, new_side;
  // Both sides get the same prefix length, as an identical prefix has equally many lines in either
  // file.
  old_side.load(files[0], c.old_text, c.prefix_lines);
  new_side.load(files[1], c.new_text, c.prefix_lines);
  std::vector<edit_run> runs = make_runs(c.runs);
  captured_output out; // opened already, so begin_output keeps it
  // An empty vector has no first element whose address could be taken, so the empty list is passed
  // as null.
  print_normal_script(c.runs.empty() ? nullptr : &runs[0]);
  EXPECT_EQ(out.take(), c.expected);
  reset_output_settings();
}

// Printed right after the incomplete line, with the newline that line lacks supplied first. For
// the old side it therefore stands before the --- separator.
const std::string nl_marker = "\\ No newline at end of file\n";

// Ranges are printed from 1 and a range of one line as a single number: the run {0, 0, 3, 2}
// becomes 1,3c1,2. OldLacksNewline lists the same text x on both sides, where only the marker
// tells the lines apart. LoneDot shows that a single period needs no escape here, unlike in an ed
// script, because every line carries a mark.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputNormal,
    testing::Values(
        // The plain add, delete and change rows, and the -B rows, are in the
        // end-to-end table of the normal listing, run through the whole program.
        normal_case{"ChangeSeveral",
                    "1\n2\n3\n",
                    "a\nb\n",
                    {{0, 0, 3, 2}},
                    0,
                    "1,3c1,2\n< 1\n< 2\n< 3\n---\n> a\n> b\n"},
        normal_case{"NewLacksNewline",
                    "1\n2\n",
                    "1\nx",
                    {{1, 1, 1, 1}},
                    0,
                    "2c2\n< 2\n---\n> x\n" + nl_marker},
        normal_case{"OldLacksNewline",
                    "1\nx",
                    "1\nx\n",
                    {{1, 1, 1, 1}},
                    0,
                    "2c2\n< x\n" + nl_marker + "---\n> x\n"},
        normal_case{"BothLackNewline",
                    "x",
                    "y",
                    {{0, 0, 1, 1}},
                    0,
                    "1c1\n< x\n" + nl_marker + "---\n> y\n" + nl_marker},
        normal_case{
            "AfterIdenticalPrefix", "x\ny\n", "x\nz\ny\n", {{1, 1, 0, 1}}, 100, "101a102\n> z\n"},
        normal_case{"EmptyList", "1\n", "1\n", {}, 0, ""},
        normal_case{"LoneDot", "1\n", "1\n.\n", {{1, 1, 0, 1}}, 0, "1a2\n> .\n"}),
    [](const testing::TestParamInfo<normal_case> &info) { return std::string(info.param.name); });

// Runs one change under five combinations of the tab, blank suppression and expansion settings.
// The parameterized rows register as Table/OutputNormal, so this plain test can use the suite name
// as well.
TEST(OutputNormal, Variants)
{
  reset_output_settings();
  test_side old_side, new_side;
  // Each line exercises one setting: the empty line the suppression of the separator after the
  // mark, the tab the expansion, and the carriage return in the new text the repeated mark.
  old_side.load(files[0], "\n\tx\n");
  new_side.load(files[1], "a\rb\n");
  // Both old lines are replaced by the single new line, which gives the heading 1,2c1.
  std::vector<edit_run> runs = make_runs({{0, 0, 2, 1}});
  struct {
    // Copied in this order to initial_tab, suppress_blank_empty and expand_tabs.
    bool tab, suppress, expand;
    std::string expected;
  } variants[] = {
      {false, false, false, "1,2c1\n< \n< \tx\n---\n> a\rb\n"},
      {true, false, false, "1,2c1\n<\t\n<\t\tx\n---\n>\ta\rb\n"},
      {false, true, false, "1,2c1\n<\n< \tx\n---\n> a\rb\n"},
      {false, false, true, "1,2c1\n< \n<         x\n---\n> a\r> b\n"},
      {true, true, true, "1,2c1\n<\n<\t        x\n---\n>\ta\r>\tb\n"},
  };
  // With expansion the tab becomes eight blanks, counted from the start of the line's text and not
  // from the mark, so "<" is followed by nine blanks, or by a tab and eight. A carriage return
  // sends the column back to the start, so the mark and its separator are written again after it:
  // a\rb gives "> a\r> b". Suppression drops whichever separator would follow the mark of an empty
  // line.
  for (const auto &v : variants) {
    // All three are assigned on each pass, so no variant inherits a value from the one before it.
    initial_tab = v.tab;
    suppress_blank_empty = v.suppress;
    expand_tabs = v.expand;
    // Created anew inside the loop, so each variant is compared with its own output only.
    captured_output out;
    print_normal_script(&runs[0]);
    // The three flags follow a mismatch as digits: 010 is the variant with suppression alone.
    EXPECT_EQ(out.take(), v.expected) << v.tab << v.suppress << v.expand;
  }
  reset_output_settings();
}

// ------------------------------------------------------------ numbers

// The digits print_lin writes, as the formatted write would give them.
std::string formatted(lin n)
{
  // The longest value, INT64_MIN, takes 19 digits, a sign and the terminating null, 21 bytes in
  // all, so nothing is cut off.
  char text[32];
  snprintf(text, sizeof text, "%" PRId64, n);
  return text;
}

// Uses snprintf as the reference for print_lin, both for the digits and for the sign, and expects
// nothing else in the output, neither padding nor a newline.
TEST(OutputNumbers, WritesWhatTheFormattedWriteWould)
{
  // The values sit where the number of digits changes (9 and 10, 99 and 100), where zeros stand
  // inside or at the end, and beyond 32 bits. INT64_MIN is the hardest: its magnitude is one more
  // than INT64_MAX, so a plain negation would overflow. The braces in lin{1} make the shift by 32
  // happen in the wide type.
  const lin cases[] = {0, 1, 9, 10, 99, 100, 101, 123456789, lin{1} << 32, INT64_MAX - 1, INT64_MAX,
                       -1, -10, INT64_MIN + 1, INT64_MIN};
  for (lin n : cases) {
    captured_output out;
    print_lin(n);
    EXPECT_EQ(out.take(), formatted(n)) << n;
  }
  // The comparison sees a wrong digit.
  captured_output out;
  print_lin(1234);
  // The two numbers have equal length and differ only in the last digit, so neither a comparison
  // of lengths nor one of leading digits would tell them apart.
  EXPECT_NE(out.take(), formatted(1235));
}

} // namespace
