// The placing of sliding runs for readers: the place picked among the
// ones a run can take, on hand-made text, and the sliding with
// indent_heuristic on generated pairs, which must leave as many changes,
// as many runs and a matching of equal lines as the plain sliding does.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace
{

// A side's text and its line table, as reading leaves them.
struct text_side {
  std::string text;
  std::vector<const char *> starts;

  explicit text_side(const std::vector<std::string> &lines)
  {
    for (const std::string &l : lines)
      text += l + "\n";
    const char *p = text.data();
    for (const std::string &l : lines) {
      starts.push_back(p);
      p += l.size() + 1;
    }
    starts.push_back(p);
  }
  void fill(input_file &side)
  {
    side.line_starts = starts.data();
    side.line_starts_origin = 0;
    side.compared_line_count = side.known_line_count = static_cast<lin>(starts.size()) - 1;
  }
};

struct heuristic_on {
  bool saved = indent_heuristic;
  heuristic_on()
  {
    indent_heuristic = true;
  }
  ~heuristic_on()
  {
    indent_heuristic = saved;
  }
};

struct place_case {
  const char *name;
  std::vector<std::string> lines;
  lin top, bottom, length, want;
};

class readable_place_table : public ::testing::TestWithParam<place_case>
{
};

TEST_P(readable_place_table, picks)
{
  const place_case &c = GetParam();
  text_side t(c.lines);
  input_file side{};
  t.fill(side);
  EXPECT_EQ(readable_slide_start(side, c.top, c.bottom, c.length), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    cases, readable_place_table,
    ::testing::Values(
        // The added function is lines 6-11 or 5-10: the cut goes before
        // its first line, after the blank line.
        place_case{"function_after_blank",
                   {"static int", "f (void)", "{", "  return 0;", "}", "", "static int",
                    "g (void)", "{", "  return 1;", "}", "", "static int", "h (void)"},
                   6, 7, 6, 6},
        // A comment before another: the whole comment, not its tail.
        place_case{"comment_before_comment",
                   {"/*", " * Zero.", " */", "/*", " * One.", " */", "int a;"}, 0, 1, 3, 0},
        // Blank lines close the block rather than open it.
        place_case{"blank_line_last",
                   {"}", "", "int g;", "", "int h;"}, 1, 2, 2, 2},
        // Equal items: the added one shows last.
        place_case{"list_item_last", {"int t[] = {", "\t0,", "\t0,", "\t0,", "};"}, 1, 3, 1, 3},
        // A statement added after a nested block: the block is not cut
        // before its closing brace.
        place_case{"block_closer_kept",
                   {"void f() {", "  if (a) {", "    x();", "  }", "  if (b) {", "    x();",
                    "  }", "}"},
                   2, 4, 3, 4},
        // Nothing to choose from.
        place_case{"one_place", {"a", "b"}, 1, 1, 1, 1}),
    [](const auto &info) { return std::string(info.param.name); });

// Text for a class: blank lines, braces and statements at a few depths,
// so that cuts differ in shape.
std::string text_of(lin c)
{
  switch (c % 5) {
  case 0:
    return "";
  case 1:
    return "}";
  default:
    return std::string(static_cast<size_t>(2 * (c % 3)), ' ') + "s" + std::to_string(c) + ";";
  }
}

struct runs_summary {
  lin changes[2] = {0, 0};
  lin runs[2] = {0, 0};
};

runs_summary summarize(const engine_pair &p)
{
  runs_summary s;
  for (int f = 0; f < 2; ++f)
    for (lin i = 0; i < p.sides[f].compared_line_count; ++i) {
      s.changes[f] += p.sides[f].change_marks[i] != 0;
      s.runs[f] += p.sides[f].change_marks[i] && !p.sides[f].change_marks[i - 1];
    }
  return s;
}

// The unchanged lines of both sides, in order, hold the same classes.
bool matching_holds(const engine_pair &p)
{
  lin i = 0, j = 0;
  const lin n = p.sides[0].compared_line_count, m = p.sides[1].compared_line_count;
  for (;;) {
    while (i < n && p.sides[0].change_marks[i])
      ++i;
    while (j < m && p.sides[1].change_marks[j])
      ++j;
    if (i == n || j == m)
      return i == n && j == m;
    if (p.classes[0][static_cast<size_t>(i)] != p.classes[1][static_cast<size_t>(j)])
      return false;
    ++i, ++j;
  }
}

TEST(readable_slide, keeps_changes_runs_and_matching)
{
  std::mt19937 rng(2101);
  size_t moved = 0;
  for (int round = 0; round < 200; ++round) {
    // Runs over few classes, among equal stretches.
    std::vector<lin> a, b;
    std::string marks[2];
    std::uniform_int_distribution<lin> pick(1, 1 + static_cast<lin>(rng() % 8));
    while (a.size() < 60) {
      const unsigned kind = rng() % 4;
      for (unsigned k = 1 + rng() % 5; k > 0; --k) {
        const lin c = pick(rng);
        if (kind != 1)
          a.push_back(c), marks[0] += kind == 0 ? '1' : '0';
        if (kind != 0)
          b.push_back(c), marks[1] += kind == 1 ? '1' : '0';
      }
    }
    std::vector<std::string> lines[2];
    for (lin c : a)
      lines[0].push_back(text_of(c));
    for (lin c : b)
      lines[1].push_back(text_of(c));
    text_side t0(lines[0]), t1(lines[1]);

    engine_pair plain(a, b), readable(a, b);
    for (engine_pair *p : {&plain, &readable}) {
      p->own_marks();
      p->set_marks(0, marks[0]);
      p->set_marks(1, marks[1]);
      t0.fill(p->sides[0]);
      t1.fill(p->sides[1]);
    }
    shift_boundaries(plain.sides);
    {
      heuristic_on on;
      shift_boundaries(readable.sides);
    }
    const runs_summary want = summarize(plain), got = summarize(readable);
    for (int f = 0; f < 2; ++f) {
      ASSERT_EQ(got.changes[f], want.changes[f]) << "round " << round;
      ASSERT_EQ(got.runs[f], want.runs[f]) << "round " << round;
    }
    ASSERT_TRUE(matching_holds(readable)) << "round " << round;
    moved += readable.marks(0) + readable.marks(1) != plain.marks(0) + plain.marks(1);
  }
  EXPECT_GT(moved, 20u);
}

// The matching check can fail: a mark moved by hand breaks it.
TEST(readable_slide, corrupted_matching_is_caught)
{
  engine_pair p(std::vector<lin>{1, 2, 3}, std::vector<lin>{1, 3});
  p.own_marks();
  p.set_marks(0, "010");
  ASSERT_TRUE(matching_holds(p));
  p.set_marks(0, "100");
  EXPECT_FALSE(matching_holds(p));
}

} // namespace
