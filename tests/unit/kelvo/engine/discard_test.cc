// Discarding of confusing lines on hand-built class vectors: which lines
// are set aside, and at the edges of runs, that the trimming of a run's
// head and tail stays inside that run and that short runs at either end of
// a side are settled without reading past the side's marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "engine_fixture.h"

namespace
{

struct discard_case {
  const char *name;
  const char *old_lines, *new_lines;
  bool want_minimal;
  const char *old_kept, *new_kept; // classes left for the search
  const char *old_marks, *new_marks;
};

class engine_discard_table : public ::testing::TestWithParam<discard_case>
{
};

TEST_P(engine_discard_table, keeps)
{
  const discard_case &c = GetParam();
  engine_settings settings(c.want_minimal, false);
  engine_pair p(c.old_lines, c.new_lines);
  p.own_marks();
  const std::vector<lin> before[2] = {p.classes[0], p.classes[1]};
  discard_confusing_lines(p.sides);
  for (int f = 0; f < 2; ++f) {
    std::string kept;
    for (lin i = 0; i < p.sides[f].kept_count; ++i) {
      kept += static_cast<char>(p.sides[f].kept_classes[i]);
      const lin real = p.sides[f].kept_to_real32 ? lin{p.sides[f].kept_to_real32[i]}
                                                 : p.sides[f].kept_to_real[i];
      EXPECT_EQ(p.sides[f].kept_classes[i], before[f][real]);
    }
    EXPECT_EQ(kept, f == 0 ? c.old_kept : c.new_kept) << "side " << f;
  }
  EXPECT_EQ(p.marks(0), c.old_marks);
  EXPECT_EQ(p.marks(1), c.new_marks);
  restore_line_classes(p.sides);
  EXPECT_EQ(p.classes[0], before[0]);
  EXPECT_EQ(p.classes[1], before[1]);
}

INSTANTIATE_TEST_SUITE_P(
    cases, engine_discard_table,
    ::testing::Values(
        // Lines with no partner on the other side never reach the search.
        discard_case{"unmatched_dropped", "abxc", "abcy", false, "abc", "abc", "0010", "0001"},
        discard_case{"minimal_keeps_all", "abxc", "abcy", true, "abxc", "abcy", "0000", "0000"},
        // P occurs six times on the new side (more than 5): provisional,
        // but outside a run of unmatched lines it takes part.
        discard_case{"common_line_outside_run", "aPb", "PPPPPPab", false, "aPb", "PPPPPPab", "000",
                     "00000000"},
        // Unmatched, provisional, unmatched: 4 x 1 > 3 keeps it.
        discard_case{"short_run_keeps_provisional", "uPv", "PPPPPP", false, "P", "PPPPPP", "101",
                     "000000"},
        // Inside a longer run of unmatched lines the provisional line is
        // set aside with them.
        discard_case{"long_run_drops_provisional", "uvwPxyz", "PPPPPP", false, "", "PPPPPP",
                     "1111111", "000000"},
        // Two provisionals in a row reach the minimum subrun length of a
        // short run and stay.
        discard_case{"provisional_subrun_stays", "uvwPPxyzst", "PPPPPP", false, "PP", "PPPPPP",
                     "1110011111", "000000"},
        // From 16 lines on the minimum subrun is 3: two stand, three stay.
        discard_case{"two_provisionals_in_long_run", "abcdefghPPijklmnopqr", "PPPPPP", false, "",
                     "PPPPPP", "11111111111111111111", "000000"},
        discard_case{"three_provisionals_in_long_run", "abcdefghPPPijklmnopqr", "PPPPPP", false,
                     "PPP", "PPPPPP", "111111110001111111111", "000000"},
        // A provisional line before three unmatched lines at the head of
        // a run stays.
        discard_case{"head_of_run_keeps_provisional", "uPabcdefghijklmn", "PPPPPP", false, "P",
                     "PPPPPP", "1011111111111111", "000000"}),
    [](const auto &info) { return std::string(info.param.name); });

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
  restore_line_classes(p.sides);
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

namespace
{

// The threaded and in-place discarding against the single pass (and the
// classes put back after it), on generated pairs that mix lines common on
// both sides, lines frequent enough to be provisional, runs of lines
// found on one side only, and lines of a pool whose counts fall on both
// sides of the thresholds (none, a few, about as many as make a line
// common), numbered to meet the common lines in the threads' caches of
// recent classes.
struct discard_result {
  std::vector<lin> kept[2], real[2];
  std::string marks[2];
};

// The kept indexes of a side, of either width.
std::vector<lin> kept_indexes(const input_file &side)
{
  if (side.kept_to_real32)
    return {side.kept_to_real32, side.kept_to_real32 + side.kept_count};
  return {side.kept_to_real, side.kept_to_real + side.kept_count};
}

discard_result discard_with(const std::vector<lin> &a, const std::vector<lin> &b, int parts,
                            bool in_place = false, bool wide = false)
{
  engine_pair p(a, b);
  p.own_marks();
  discard_lines_in_parts(p.sides, parts, in_place, wide);
  discard_result r;
  for (int f = 0; f < 2; ++f) {
    // In place the indexes take 32 bits unless the wide form is asked for.
    EXPECT_EQ(p.sides[f].kept_to_real32 != nullptr, in_place && !wide);
    r.kept[f].assign(p.sides[f].kept_classes, p.sides[f].kept_classes + p.sides[f].kept_count);
    r.real[f] = kept_indexes(p.sides[f]);
    r.marks[f] = p.marks(f);
  }
  // Compacted in place, the classes must all come back.
  restore_line_classes(p.sides);
  EXPECT_EQ(p.classes[0], a) << "parts " << parts << " in place " << in_place;
  EXPECT_EQ(p.classes[1], b) << "parts " << parts << " in place " << in_place;
  return r;
}

TEST(engine_discard_parts, match_the_single_pass)
{
  engine_settings settings(false, false);
  uint64_t seed = 12345;
  auto next = [&seed](uint64_t bound) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return (seed >> 33) % bound;
  };
  size_t discarded = 0, kept = 0;
  for (int round = 0; round < 80; ++round) {
    const size_t sizes[2] = {next(round < 64 ? 300 : 5000), next(round < 64 ? 300 : 5000)};
    const uint64_t common = 1 + next(6), unmatched_weight = next(100), pooled_weight = next(60);
    const uint64_t pool = 1 + next(std::max<uint64_t>(sizes[0] + sizes[1], 2) / (1 + next(40)));
    std::vector<lin> sides[2];
    lin fresh = 100000;
    for (int f = 0; f < 2; ++f)
      for (size_t i = 0; i < sizes[f]; ++i) {
        const uint64_t kind = next(100);
        sides[f].push_back(
            kind < pooled_weight ? 1 + static_cast<lin>(next(common) + 512 * (1 + next(pool)))
            : kind - pooled_weight < unmatched_weight ? fresh++
                                                      : 1 + static_cast<lin>(next(common)));
      }
    const discard_result plain = discard_with(sides[0], sides[1], 1);
    for (int f = 0; f < 2; ++f) {
      kept += plain.kept[f].size();
      discarded += sizes[f] - plain.kept[f].size();
    }
    // In place too, on one thread and on several, with 32-bit indexes and
    // (from -10 down) with 64-bit ones.
    for (int parts : {2, 7, -1, -2, -7, -11, -17}) {
      const bool in_place = parts < 0;
      const bool wide = parts <= -10;
      const discard_result threaded = discard_with(
          sides[0], sides[1], wide ? -parts - 10 : in_place ? -parts : parts, in_place, wide);
      for (int f = 0; f < 2; ++f) {
        ASSERT_EQ(threaded.marks[f], plain.marks[f]) << "round " << round << " parts " << parts;
        ASSERT_EQ(threaded.kept[f], plain.kept[f]) << "round " << round << " parts " << parts;
        ASSERT_EQ(threaded.real[f], plain.real[f]) << "round " << round << " parts " << parts;
      }
    }
  }
  // The pairs reach both outcomes often.
  EXPECT_GT(discarded, kept / 4);
  EXPECT_GT(kept, discarded / 4);
}

} // namespace

namespace
{

// While the kept classes are compacted in place, the class reader gives
// every line's class, in any order of asking: far jumps either way, steps
// of one up and down, the same line twice; its checkpoints made on one
// thread or several.
TEST(engine_discard_parts, compacted_classes_read_back)
{
  engine_settings settings(false, false);
  std::mt19937 rng(424242);
  for (int round = 0; round < 40; ++round) {
    // From none to most of the lines set aside.
    const unsigned unmatched = round % 4 == 0 ? 0 : 1 + rng() % 90;
    std::vector<lin> sides[2];
    lin fresh = 1000;
    for (int f = 0; f < 2; ++f)
      for (size_t i = 0, n = rng() % 3000; i < n; ++i)
        sides[f].push_back(rng() % 100 < unmatched ? fresh++ : 1 + static_cast<lin>(rng() % 40));
    engine_pair p(sides[0], sides[1]);
    p.own_marks();
    discard_lines_in_parts(p.sides, 1 + round % 5, true, round % 2 == 1);
    for (int f = 0; f < 2; ++f) {
      const lin n = p.sides[f].compared_line_count;
      if (n == 0)
        continue;
      std::vector<lin> checkpoints;
      class_reader reader = line_class_reader(p.sides, f, &checkpoints, 1 + (round + f) % 4);
      lin x = 0;
      for (int ask = 0; ask < 4000; ++ask) {
        const unsigned how = rng() % 4;
        x = how == 0 ? static_cast<lin>(rng() % n) : how == 1 ? x + 1 : how == 2 ? x - 1 : x;
        x = std::clamp<lin>(x, 0, n - 1);
        ASSERT_EQ(reader(x), sides[f][static_cast<size_t>(x)])
            << "round " << round << " side " << f << " line " << x;
      }
    }
    release_kept_lines(p.sides);
  }
}

} // namespace
