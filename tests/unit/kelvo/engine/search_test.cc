// The edit-script search against a naive longest-common-subsequence
// reference on random inputs, plus a table of hand-checked cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "engine/search_team.h"
#include "engine_fixture.h"

namespace
{

// Runs compareseq alone: every line kept, nothing slid afterwards; with
// codes, snakes are followed on the byte codes; with cut, the split point
// of the whole box goes there first.
void run_search(engine_pair &p, bool want_minimal, bool heuristic, bool codes = false,
                split_point *cut = nullptr)
{
  p.own_marks();
  std::vector<lin> real[2];
  for (int f = 0; f < 2; ++f) {
    real[f].resize(p.classes[f].size());
    std::iota(real[f].begin(), real[f].end(), 0);
    p.sides[f].kept_classes = p.classes[f].data();
    p.sides[f].kept_to_real = real[f].data();
    p.sides[f].kept_count = p.sides[f].compared_line_count;
  }
  const lin k0 = p.sides[0].kept_count, k1 = p.sides[1].kept_count;
  const lin D = k0 + k1 + 3;
  std::vector<lin> reach(2 * static_cast<size_t>(D));
  search_context context{p.classes[0].data(),       p.classes[1].data(), reach.data() + k1 + 1,
                         reach.data() + D + k1 + 1, heuristic,           search_cost_limit(D)};
  unsigned char *block = nullptr;
  if (codes) {
    lin limit = 1;
    for (int f = 0; f < 2; ++f)
      for (lin c : p.classes[f])
        limit = std::max(limit, c + 1);
    block = build_narrow_codes(p.classes[0].data(), k0, p.classes[1].data(), k1, limit, &context);
  }
  files[0] = p.sides[0];
  files[1] = p.sides[1];
  if (cut) {
    // The box without its equal ends, as compareseq hands it to diag.
    const lin *a = p.classes[0].data(), *b = p.classes[1].data();
    lin lo0 = 0, hi0 = k0, lo1 = 0, hi1 = k1;
    while (lo0 < hi0 && lo1 < hi1 && a[lo0] == b[lo1])
      ++lo0, ++lo1;
    while (lo0 < hi0 && lo1 < hi1 && a[hi0 - 1] == b[hi1 - 1])
      --hi0, --hi1;
    if (lo0 < hi0 && lo1 < hi1)
      diag(lo0, hi0, lo1, hi1, want_minimal, cut, &context);
  }
  EXPECT_FALSE(compareseq(0, k0, 0, k1, want_minimal, &context));
  free(block);
  for (int f = 0; f < 2; ++f) {
    p.sides[f].kept_classes = nullptr;
    p.sides[f].kept_to_real = nullptr;
  }
}

// Insertions plus deletions of a shortest edit script.
lin edit_distance(const std::vector<lin> &a, const std::vector<lin> &b)
{
  std::vector<lin> row(b.size() + 1, 0), prev(b.size() + 1, 0);
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j)
      row[j] = a[i - 1] == b[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], row[j - 1]);
    std::swap(row, prev);
  }
  return static_cast<lin>(a.size() + b.size()) - 2 * prev[b.size()];
}

// Empty when the marks leave equal sequences on both sides and, if
// distance >= 0, mark exactly that many lines.
std::string check_marks(const engine_pair &p, lin distance)
{
  std::vector<lin> rest[2];
  for (int f = 0; f < 2; ++f)
    for (lin i = 0; i < p.sides[f].compared_line_count; ++i)
      if (!p.sides[f].change_marks[i])
        rest[f].push_back(p.classes[f][i]);
  if (rest[0] != rest[1])
    return "unmarked lines differ";
  if (distance >= 0 && p.marked() != distance)
    return "marked " + std::to_string(p.marked()) + ", distance " + std::to_string(distance);
  return "";
}

// A sequence and an edited copy; no class occurs more than five times on
// either side.
void random_pair(std::mt19937 &rng, size_t length, lin alphabet, int edits, std::vector<lin> &a,
                 std::vector<lin> &b)
{
  auto fits = [](const std::vector<lin> &v, lin c) {
    return std::count(v.begin(), v.end(), c) < 5;
  };
  std::uniform_int_distribution<lin> pick(1, alphabet);
  a.clear();
  length = std::min(length, static_cast<size_t>(5 * alphabet));
  while (a.size() < length) {
    lin c = pick(rng);
    if (fits(a, c))
      a.push_back(c);
  }
  b = a;
  for (int e = 0; e < edits; ++e) {
    size_t at = b.empty() ? 0 : rng() % (b.size() + 1);
    lin c = pick(rng);
    switch (rng() % 3) {
    case 0:
      if (at < b.size())
        b.erase(b.begin() + static_cast<long>(at));
      break;
    case 1:
      if (fits(b, c))
        b.insert(b.begin() + static_cast<long>(at), c);
      break;
    default:
      if (at < b.size() && fits(b, c))
        b[at] = c;
    }
  }
}

struct search_case {
  const char *name;
  const char *old_lines;
  const char *new_lines;
  const char *old_marks;
  const char *new_marks;
};

class engine_search_table : public ::testing::TestWithParam<search_case>
{
};

TEST_P(engine_search_table, marks)
{
  const search_case &c = GetParam();
  for (bool want_minimal : {false, true}) {
    engine_pair p(c.old_lines, c.new_lines);
    run_search(p, want_minimal, false);
    EXPECT_EQ(p.marks(0), c.old_marks) << "minimal " << want_minimal;
    EXPECT_EQ(p.marks(1), c.new_marks) << "minimal " << want_minimal;
  }
}

INSTANTIATE_TEST_SUITE_P(
    cases, engine_search_table,
    ::testing::Values(search_case{"both_empty", "", "", "", ""},
                      search_case{"old_empty", "", "abc", "", "111"},
                      search_case{"new_empty", "abc", "", "111", ""},
                      search_case{"equal", "abcde", "abcde", "00000", "00000"},
                      search_case{"middle_changed", "abc", "axc", "010", "010"},
                      search_case{"all_different", "abcd", "wxyz", "1111", "1111"},
                      search_case{"insert_at_end", "ab", "abcd", "00", "0011"},
                      search_case{"delete_at_start", "xyab", "ab", "1100", "00"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(engine_search, minimal_matches_edit_distance)
{
  std::mt19937 rng(20261220);
  std::vector<lin> a, b;
  for (int round = 0; round < 2000; ++round) {
    random_pair(rng, rng() % 60, 1 + rng() % 30, static_cast<int>(rng() % 25), a, b);
    engine_pair p(a, b);
    run_search(p, true, false);
    ASSERT_EQ(check_marks(p, edit_distance(a, b)), "") << "round " << round;
  }
}

// The whole line stage (discarding, search, shifting) without minimal
// still finds a shortest script when the distance is below the cost limit
// and no line is common enough to be set aside.
TEST(engine_search, whole_engine_is_minimal_below_cost_limit)
{
  engine_settings settings(false, false);
  std::mt19937 rng(7);
  std::vector<lin> a, b;
  for (int round = 0; round < 600; ++round) {
    const bool large = round % 20 == 0;
    random_pair(rng, large ? 1500 : rng() % 100, large ? 600 : 1 + rng() % 40,
                static_cast<int>(large ? 150 : rng() % 40), a, b);
    engine_pair p(a, b);
    mark_changes(p.sides);
    // The line stage may leave the classes compacted: check the marks
    // against the pair as generated.
    p.classes[0] = a;
    p.classes[1] = b;
    ASSERT_EQ(check_marks(p, edit_distance(a, b)), "") << "round " << round;
    release_change_marks(p.sides);
  }
}

// The reference check must be able to fail: one flipped mark is caught.
TEST(engine_search, corrupted_run_is_caught)
{
  std::mt19937 rng(11);
  std::vector<lin> a, b;
  random_pair(rng, 40, 20, 10, a, b);
  engine_pair p(a, b);
  run_search(p, true, false);
  ASSERT_EQ(check_marks(p, edit_distance(a, b)), "");
  p.sides[1].change_marks[3] ^= 1;
  EXPECT_NE(check_marks(p, edit_distance(a, b)), "");
}

// Past the cost limit and with the snake heuristic the script is no
// longer shortest but must still be a valid edit script.
TEST(engine_search, shortcuts_give_valid_scripts)
{
  std::mt19937 rng(3);
  struct shape {
    size_t length;
    lin alphabet;
    int edits;
    bool heuristic;
  };
  for (const shape s : {shape{3000, 8, 0, false}, shape{3000, 8, 0, true},
                        shape{6000, 4000, 400, true}, shape{6000, 4000, 400, false}}) {
    std::vector<lin> a, b;
    if (s.edits == 0) {
      // Two unrelated sequences over a small alphabet: a large distance.
      std::uniform_int_distribution<lin> pick(1, s.alphabet);
      a.resize(s.length);
      b.resize(s.length);
      for (auto &c : a)
        c = pick(rng);
      for (auto &c : b)
        c = pick(rng);
    } else {
      random_pair(rng, s.length, s.alphabet, s.edits, a, b);
    }
    // Reversed, the forward and backward searches swap their roles.
    for (bool reversed : {false, true}) {
      if (reversed) {
        std::reverse(a.begin(), a.end());
        std::reverse(b.begin(), b.end());
      }
      engine_pair p(a, b);
      run_search(p, false, s.heuristic);
      EXPECT_EQ(check_marks(p, -1), "");
      EXPECT_GE(p.marked(), edit_distance(a, b));
    }
  }
}

// Snakes followed eight byte codes at a time end exactly where the
// pair-wise walk ends them: same marks on inputs of few classes with
// long equal runs, through the minimal, cost-limited and heuristic
// searches.
TEST(engine_search, byte_codes_change_nothing)
{
  std::mt19937 rng(5);
  for (int round = 0; round < 400; ++round) {
    const lin alphabet = 1 + static_cast<lin>(rng() % (round % 4 == 0 ? 255 : 4));
    std::uniform_int_distribution<lin> pick(1, alphabet);
    std::vector<lin> a(rng() % (round % 50 == 0 ? 4000 : 120));
    for (auto &c : a)
      c = pick(rng);
    std::vector<lin> b = a;
    for (int e = static_cast<int>(rng() % 30); e > 0 && !b.empty(); --e) {
      const size_t at = rng() % b.size();
      if (rng() % 2)
        b.erase(b.begin() + static_cast<long>(at));
      else
        b.insert(b.begin() + static_cast<long>(at), pick(rng));
    }
    const bool want_minimal = round % 3 == 0, heuristic = round % 3 == 2;
    engine_pair wide(a, b), narrow(a, b);
    run_search(wide, want_minimal, heuristic);
    run_search(narrow, want_minimal, heuristic, true);
    ASSERT_EQ(narrow.marks(0), wide.marks(0)) << "round " << round;
    ASSERT_EQ(narrow.marks(1), wide.marks(1)) << "round " << round;
  }
}

// A sequence over alphabet classes with up to edits scattered edits on the
// other side, at one of three densities of change.
void edited_pair(std::mt19937 &rng, size_t length, lin alphabet, int edits, std::vector<lin> &a,
                 std::vector<lin> &b)
{
  std::uniform_int_distribution<lin> pick(1, alphabet);
  a.resize(length);
  for (auto &c : a)
    c = pick(rng);
  b = a;
  for (int e = static_cast<int>(rng() % static_cast<unsigned>(edits + 1)); e > 0; --e) {
    const size_t at = b.empty() ? 0 : rng() % b.size();
    switch (rng() % 3) {
    case 0:
      if (!b.empty())
        b.erase(b.begin() + static_cast<long>(at));
      break;
    case 1:
      b.insert(b.begin() + static_cast<long>(at), pick(rng));
      break;
    default:
      if (!b.empty())
        b[at] = pick(rng);
    }
  }
}

// The fast paths of the search against the plain one on one thread:
// snakes followed on exact codes or on digests (alphabets up to 255
// classes and past it, where lines of different classes share digests),
// and rounds and halves on several threads with the least work worth
// them at its smallest.  Split points of whole boxes and every mark are
// the same through the minimal, cost-limited and heuristic searches.
TEST(engine_search, fast_paths_change_nothing)
{
  std::mt19937 rng(11);
  const lin alphabets[] = {2, 5, 60, 255, 300, 5000};
  for (int round = 0; round < 480; ++round) {
    const lin alphabet = alphabets[rng() % 6];
    const size_t length = rng() % (round % 40 == 0 ? 3000 : 160);
    std::vector<lin> a, b;
    edited_pair(rng, length, alphabet, round % 5 == 0 ? 400 : 40, a, b);
    const bool want_minimal = round % 3 == 0, heuristic = round % 3 == 2;
    const bool threads = round % 2 == 1;

    set_search_threads(1, false);
    engine_pair plain(a, b);
    split_point plain_cut{}, fast_cut{};
    run_search(plain, want_minimal, heuristic, false, &plain_cut);
    set_search_threads(threads ? 4 : 1, threads);
    engine_pair fast(a, b);
    run_search(fast, want_minimal, heuristic, true, &fast_cut);
    set_search_threads(1, false);
    ASSERT_EQ(fast.marks(0), plain.marks(0)) << "round " << round;
    ASSERT_EQ(fast.marks(1), plain.marks(1)) << "round " << round;
    ASSERT_EQ(fast_cut.old_cut, plain_cut.old_cut) << "round " << round;
    ASSERT_EQ(fast_cut.new_cut, plain_cut.new_cut) << "round " << round;
    ASSERT_EQ(fast_cut.low_half_minimal, plain_cut.low_half_minimal) << "round " << round;
    ASSERT_EQ(fast_cut.high_half_minimal, plain_cut.high_half_minimal) << "round " << round;
  }
}

// A pair of the same lines in another order, large enough for a cost
// limit of 512: every middle search gives up, and at the usual thresholds
// the minimal half it leaves is searched on a thread of its own, split
// after split.  The marks are those of one thread.
TEST(engine_search, dense_halves_on_threads_change_nothing)
{
  std::mt19937 rng(5);
  std::vector<lin> a(40000);
  std::iota(a.begin(), a.end(), 0);
  std::vector<lin> b = a;
  std::shuffle(b.begin(), b.end(), rng);
  ASSERT_EQ(search_cost_limit(lin(a.size() + b.size() + 3)), 512);

  set_search_threads(1, false);
  engine_pair plain(a, b);
  run_search(plain, false, false);
  set_search_threads(4, false);
  engine_pair threaded(a, b);
  run_search(threaded, false, false);
  set_search_threads(1, false);
  EXPECT_EQ(threaded.marks(0), plain.marks(0));
  EXPECT_EQ(threaded.marks(1), plain.marks(1));
}

// Few classes get exact codes; more get digests, still equal wherever the
// classes are equal.
TEST(engine_search, byte_codes_exact_only_for_few_classes)
{
  std::vector<lin> a(300), b(300);
  std::iota(a.begin(), a.end(), 1);
  std::iota(b.begin(), b.end(), 1);
  search_context context{};
  unsigned char *block = build_narrow_codes(a.data(), 300, b.data(), 300, 301, &context);
  ASSERT_NE(block, nullptr);
  EXPECT_FALSE(context.exact_codes);
  for (int i = 0; i < 300; ++i)
    EXPECT_EQ(context.old_codes[i], context.new_codes[i]) << i;
  free(block);
  block = build_narrow_codes(a.data(), 255, b.data(), 200, 301, &context);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(context.exact_codes);
  // Equal classes share a code on both sides.
  EXPECT_EQ(context.old_codes[199], context.new_codes[199]);
  EXPECT_NE(context.old_codes[199], context.new_codes[198]);
  free(block);
  EXPECT_EQ(build_narrow_codes(a.data(), 0, b.data(), 200, 301, &context), nullptr);
  EXPECT_EQ(context.old_codes, nullptr);
}

// The byte codes written on threads are the single pass's, byte for
// byte, with exact codes and with digests; the comparison sees one class
// changed.
TEST(engine_search, byte_codes_on_threads_change_nothing)
{
  std::mt19937 rng(5);
  auto codes_of = [](const std::vector<lin> &a, const std::vector<lin> &b, lin limit, int parts) {
    search_context context{};
    unsigned char *block = build_narrow_codes(a.data(), static_cast<lin>(a.size()), b.data(),
                                              static_cast<lin>(b.size()), limit, &context, parts);
    std::string codes = context.exact_codes ? "exact:" : "digest:";
    if (block) {
      codes.append(reinterpret_cast<const char *>(context.old_codes), a.size());
      codes += '|';
      codes.append(reinterpret_cast<const char *>(context.new_codes), b.size());
    }
    free(block);
    return codes;
  };
  for (int round = 0; round < 40; ++round) {
    const lin alphabet = std::vector<lin>{5, 255, 256, 5000}[static_cast<size_t>(round % 4)];
    std::vector<lin> a(rng() % 4000), b(rng() % 4000);
    for (auto &c : a)
      c = 1 + static_cast<lin>(rng() % static_cast<unsigned>(alphabet));
    for (auto &c : b)
      c = 1 + static_cast<lin>(rng() % static_cast<unsigned>(alphabet));
    const std::string plain = codes_of(a, b, alphabet + 1, 1);
    for (int parts : {2, 7})
      ASSERT_EQ(codes_of(a, b, alphabet + 1, parts), plain) << "round " << round;
    if (!a.empty() && !b.empty()) {
      a[a.size() / 2] = a[a.size() / 2] % alphabet + 1;
      EXPECT_NE(codes_of(a, b, alphabet + 1, 3), plain) << "round " << round;
    }
  }
}

TEST(engine_search, cost_limit_grows_with_square_root)
{
  const std::pair<lin, lin> rows[] = {{0, 256},     {3, 256},        {65535, 256},
                                      {65536, 512}, {1 << 20, 2048}, {(1 << 20) - 1, 1024}};
  for (auto [diagonals, limit] : rows)
    EXPECT_EQ(search_cost_limit(diagonals), limit) << diagonals;
}

} // namespace
