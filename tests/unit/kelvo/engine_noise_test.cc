// Discarding of confusing lines, boundary shifting and the two orders of
// the change list, on hand-built class vectors.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine_fixture.h"

namespace
{

// ------------------------------------------------------------ shifting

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

// ------------------------------------------------------------ discarding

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
  discard_confusing_lines(p.sides);
  for (int f = 0; f < 2; ++f) {
    std::string kept;
    for (lin i = 0; i < p.sides[f].kept_count; ++i) {
      kept += static_cast<char>(p.sides[f].kept_classes[i]);
      EXPECT_EQ(p.sides[f].kept_classes[i], p.classes[f][p.sides[f].kept_to_real[i]]);
    }
    EXPECT_EQ(kept, f == 0 ? c.old_kept : c.new_kept) << "side " << f;
  }
  EXPECT_EQ(p.marks(0), c.old_marks);
  EXPECT_EQ(p.marks(1), c.new_marks);
  free(p.sides[0].kept_classes);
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

// ------------------------------------------------------------ change lists

struct run_fields {
  lin old_line, new_line, delete_count, insert_count;
  bool operator==(const run_fields &) const = default;
};

std::vector<run_fields> fields_of(edit_run *script)
{
  std::vector<run_fields> v;
  for (edit_run *r = script; r; r = r->next) {
    v.push_back({r->old_line, r->new_line, r->delete_count, r->insert_count});
    EXPECT_FALSE(r->ignorable);
  }
  free_script(script);
  return v;
}

TEST(engine_script, both_orders)
{
  // Old a b c d e f, new a X c d Y Z f: b changed to X, e to Y Z; then a
  // deletion at the very start and an insertion at the very end.
  struct row {
    const char *old_marks, *new_marks;
    std::vector<run_fields> ascending;
  };
  const row rows[] = {
      {"010010", "0100110", {{1, 1, 1, 1}, {4, 4, 1, 2}}},
      {"100", "00", {{0, 0, 1, 0}}},
      {"00", "001", {{2, 2, 0, 1}}},
      {"1", "1", {{0, 0, 1, 1}}},
      {"", "", {}},
      {"0100", "0001", {{1, 1, 1, 0}, {4, 3, 0, 1}}},
  };
  for (const row &r : rows) {
    std::string o(r.old_marks), n(r.new_marks);
    engine_pair p(std::string(o.size(), 'a'), std::string(n.size(), 'a'));
    p.own_marks();
    p.set_marks(0, o);
    p.set_marks(1, n);
    EXPECT_EQ(fields_of(build_script(p.sides)), r.ascending) << o << " " << n;
    std::vector<run_fields> descending(r.ascending.rbegin(), r.ascending.rend());
    EXPECT_EQ(fields_of(build_reverse_script(p.sides)), descending) << o << " " << n;
  }
}

TEST(engine_script, add_change_links_in_front)
{
  edit_run *tail = add_change(5, 6, 1, 0, nullptr);
  edit_run *head = add_change(1, 2, 3, 4, tail);
  EXPECT_EQ(head->next, tail);
  EXPECT_EQ(fields_of(head), (std::vector<run_fields>{{1, 2, 3, 4}, {5, 6, 1, 0}}));
}

// The whole line stage on the x A A y case: discarding keeps everything,
// the search places the insertion, shifting moves it to the third A.
TEST(engine_script, whole_stage_lists_shifted_run)
{
  engine_settings settings(false, false);
  engine_pair p("xAAy", "xAAAy");
  mark_changes(p.sides);
  EXPECT_EQ(p.marks(1), "00010");
  EXPECT_EQ(fields_of(build_script(p.sides)), (std::vector<run_fields>{{3, 3, 0, 1}}));
  release_change_marks(p.sides);
}

} // namespace
