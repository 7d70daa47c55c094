// Discarding of confusing lines at the edges of runs: the trimming of a
// run's head and tail stays inside that run, and short runs at either end
// of a side are settled without reading past the side's marks.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine_fixture.h"

namespace
{

struct edge_case {
  const char *name;
  const char *old_lines, *new_lines;
  const char *old_marks, *new_marks;
};

class engine_discard_edges : public ::testing::TestWithParam<edge_case>
{
};

TEST_P(engine_discard_edges, settles)
{
  const edge_case &c = GetParam();
  engine_settings settings(false, false);
  engine_pair p(c.old_lines, c.new_lines);
  p.own_marks();
  discard_confusing_lines(p.sides);
  EXPECT_EQ(p.marks(0), c.old_marks);
  EXPECT_EQ(p.marks(1), c.new_marks);
  free(p.sides[0].kept_classes);
}

INSTANTIATE_TEST_SUITE_P(cases, engine_discard_edges,
                         ::testing::Values(
                             // P is common on the new side (six times).  The one-line run "u"
                             // is trimmed on its own; a head walk running on past it would
                             // keep the first two P of the next run early, split that run and
                             // leave its third P discarded.  Within its own run of eleven
                             // lines the three P weigh enough (4 x 3 > 11) to stay.
                             edge_case{"head_trim_stays_in_its_run", "uavPwPxyzPbcd", "aPPPPPP",
                                       "1010101110111", "0000000"},
                             // Runs of one and two lines at both ends of both sides.
                             edge_case{"short_runs_at_side_ends", "uabvw", "xyabz", "10011",
                                       "11001"},
                             edge_case{"two_line_runs_around_provisionals", "uvaPPPPPPbw",
                                       "aPPPPPPxb", "11000000001", "000000010"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
