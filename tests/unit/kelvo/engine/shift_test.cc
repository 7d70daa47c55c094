// Sliding of change runs over equal lines, on hand-built class vectors:
// merging with neighbouring runs, lining up with the other side's changes
// and coming to rest as low as possible.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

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

namespace
{

// The sliding as a plain scan, one mark at a time and with every class
// at hand: the reference for the fast scans and for reading the classes
// of a pair whose kept classes are compacted.
void reference_shift_side(input_file &side, const input_file &other_side, const lin *K)
{
  char *const C = side.change_marks;
  const char *const O = other_side.change_marks;
  const lin n = side.compared_line_count;
  lin i = 0, j = 0;
  for (;;) {
    while (i < n && !C[i]) {
      while (O[j++])
        continue;
      ++i;
    }
    if (i == n)
      return;
    lin start = i;
    while (C[++i])
      continue;
    while (O[j])
      ++j;
    lin runlength, corresponding;
    do {
      runlength = i - start;
      while (start > 0 && K[start - 1] == K[i - 1]) {
        C[--start] = 1;
        C[--i] = 0;
        while (C[start - 1])
          --start;
        while (O[--j])
          continue;
      }
      corresponding = O[j - 1] ? i : n;
      while (i != n && K[start] == K[i]) {
        C[start++] = 0;
        C[i++] = 1;
        while (C[i])
          ++i;
        while (O[++j])
          corresponding = i;
      }
    } while (runlength != i - start);
    while (corresponding < i) {
      C[--start] = 1;
      C[--i] = 0;
      while (O[--j])
        continue;
    }
  }
}

// A pair and the marks of an edit script between its sides (not a
// shortest one): runs of deletions and insertions of every length among
// long and short unchanged stretches, over few classes so that runs
// slide; half the lines deleted or inserted are found on one side only,
// which the discarding sets aside.
struct edited_pair {
  std::vector<lin> a, b;
  std::string marks[2];
};

edited_pair edited(std::mt19937 &rng, size_t length, lin alphabet)
{
  edited_pair e;
  std::uniform_int_distribution<lin> pick(1, alphabet);
  lin fresh = alphabet + 1;
  auto changed = [&]() { return rng() % 2 ? pick(rng) : fresh++; };
  auto run = [&rng]() {
    const unsigned r = rng() % 16;
    return r < 10 ? 1 + rng() % 3 : r < 14 ? 1 + rng() % 12 : 1 + rng() % 60;
  };
  while (e.a.size() < length) {
    switch (rng() % 4) {
    case 0:
      for (size_t k = run(); k > 0; --k) {
        e.a.push_back(changed());
        e.marks[0] += '1';
      }
      break;
    case 1:
      for (size_t k = run(); k > 0; --k) {
        e.b.push_back(changed());
        e.marks[1] += '1';
      }
      break;
    default:
      for (size_t k = 4 * run(); k > 0; --k) {
        const lin c = pick(rng);
        e.a.push_back(c);
        e.b.push_back(c);
        e.marks[0] += '0';
        e.marks[1] += '0';
      }
    }
  }
  return e;
}

std::string shifted_by_reference(const edited_pair &e)
{
  engine_pair p(e.a, e.b);
  p.own_marks();
  p.set_marks(0, e.marks[0]);
  p.set_marks(1, e.marks[1]);
  reference_shift_side(p.sides[0], p.sides[1], p.classes[0].data());
  reference_shift_side(p.sides[1], p.sides[0], p.classes[1].data());
  return p.marks(0) + "|" + p.marks(1);
}

// With compacted set, the classes are first compacted in place by the
// discarding on parts threads, as a large pair's are during the search;
// set_aside counts the lines it set aside.
std::string shifted(const edited_pair &e, bool compacted, int parts, size_t *set_aside = nullptr)
{
  engine_pair p(e.a, e.b);
  p.own_marks();
  if (compacted) {
    discard_lines_in_parts(p.sides, parts, true);
    if (set_aside)
      for (int f = 0; f < 2; ++f)
        *set_aside += static_cast<size_t>(p.sides[f].compared_line_count - p.sides[f].kept_count);
  }
  p.set_marks(0, e.marks[0]);
  p.set_marks(1, e.marks[1]);
  shift_boundaries(p.sides);
  release_kept_lines(p.sides);
  return p.marks(0) + "|" + p.marks(1);
}

TEST(engine_shift, fast_scans_and_compacted_classes_change_nothing)
{
  std::mt19937 rng(20261221);
  size_t moved = 0, set_aside = 0;
  for (int round = 0; round < 150; ++round) {
    const bool want_minimal = round % 5 == 4;
    engine_settings settings(want_minimal, false);
    const edited_pair e =
        edited(rng, round % 15 == 0 ? 4000 : rng() % 400, 1 + static_cast<lin>(rng() % 6));
    const std::string want = shifted_by_reference(e);
    moved += want != e.marks[0] + "|" + e.marks[1];
    ASSERT_EQ(shifted(e, false, 1), want) << "round " << round;
    for (int parts : {1, 5})
      ASSERT_EQ(shifted(e, true, parts, &set_aside), want)
          << "round " << round << " parts " << parts;
  }
  // Most scripts have runs that slide, and the reading of set-aside
  // classes is reached.
  EXPECT_GT(moved, 50u);
  EXPECT_GT(set_aside, 5000u);
}

// The comparison can fail: one class changed where only the compacted
// copy sees it changes where a run comes to rest.
TEST(engine_shift, corrupted_compacted_class_is_caught)
{
  engine_settings settings(false, false);
  const edited_pair e{{1, 2, 2, 2, 3}, {1, 2, 2, 3}, {"00100", "0000"}};
  ASSERT_EQ(shifted_by_reference(e), "00010|0000");
  engine_pair p(e.a, e.b);
  p.own_marks();
  discard_lines_in_parts(p.sides, 1, true);
  p.set_marks(0, e.marks[0]);
  p.set_marks(1, e.marks[1]);
  p.sides[0].line_classes[3] = 9; // a kept class: line 3 is no longer a 2
  shift_boundaries(p.sides);
  release_kept_lines(p.sides);
  EXPECT_NE(p.marks(0) + "|" + p.marks(1), "00010|0000");
}

} // namespace
