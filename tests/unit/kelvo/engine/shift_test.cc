// Sliding of change runs over equal lines, on hand-built class vectors:
// merging with neighbouring runs, lining up with the other side's changes
// and coming to rest as low as possible.
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace
{

struct shift_case {
  const char *name;
  const char *old_lines, *new_lines;
  const char *old_marks, *new_marks;   // as the search left them
  const char *old_result, *new_result; // after shifting
};

class engine_shift_table : public ::testing::TestWithParam<shift_case>
{
};

TEST_P(engine_shift_table, slides)
{
  const shift_case &c = GetParam();
  engine_pair p(c.old_lines, c.new_lines);
  p.own_marks();
  p.set_marks(0, c.old_marks);
  p.set_marks(1, c.new_marks);
  shift_boundaries(p.sides);
  EXPECT_EQ(p.marks(0), c.old_result);
  EXPECT_EQ(p.marks(1), c.new_result);
}

INSTANTIATE_TEST_SUITE_P(
    cases, engine_shift_table,
    ::testing::Values(
        // Whichever A the search inserted, the run ends as low as it can.
        shift_case{"xAAy_first_A", "xAAy", "xAAAy", "0000", "01000", "0000", "00010"},
        shift_case{"xAAy_second_A", "xAAy", "xAAAy", "0000", "00100", "0000", "00010"},
        shift_case{"xAAy_third_A", "xAAy", "xAAAy", "0000", "00010", "0000", "00010"},
        // Two insertions separated by an equal line merge into one run.
        shift_case{"runs_merge", "acd", "abccd", "000", "01010", "000", "01100"},
        // A deletion among equal lines lines up with the end of the
        // insertion facing it on the other side.
        shift_case{"aligns_with_other_side", "xAAAy", "xAAzy", "01000", "00010", "00010", "00010"},
        // Nothing to slide over: marks stay.
        shift_case{"no_equal_neighbours", "abc", "axc", "010", "010", "010", "010"},
        shift_case{"run_at_both_ends", "abca", "bc", "1001", "00", "1001", "00"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
