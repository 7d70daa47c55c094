// The pairing of changed lines by likeness: the likeness scores, the
// pairing of a run (an added line without partner, order kept, the run
// too large for the table paired by place), and against a brute-force
// search over every order-keeping pairing of small generated runs, which
// must find the same largest total; a search that leaves out one pair
// must disagree somewhere, so the comparison is known to catch a fault.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ifdef_fixture.h"
#include "output/line_pairing.h"

namespace
{

using listing_fixture::test_file;

struct LikenessRow {
  const char *a, *b;
  unsigned low, high; // the score lies in [low, high]
};

TEST(LineLikeness, Scores)
{
  const LikenessRow rows[] = {
      {"foo = compute(1)", "foo = compute(1)", likeness_scale, likeness_scale},
      {"alpha beta", "gamma delta", 0, 0},
      {"", "   ", likeness_scale, likeness_scale},
      {"foo = compute(1)", "foo = compute(10)", 800, 1000},
      {"foo = compute(1)", "// a new comment", 0, 100},
      {"a b c d", "d c b a", likeness_scale, likeness_scale},
      {"x", "", 0, 0},
  };
  for (const LikenessRow &r : rows) {
    unsigned s = line_likeness(r.a, r.b);
    EXPECT_GE(s, r.low) << r.a << " / " << r.b;
    EXPECT_LE(s, r.high) << r.a << " / " << r.b;
  }
  ignore_case = true;
  EXPECT_EQ(line_likeness("Foo BAR", "foo bar"), likeness_scale);
  ignore_case = false;
  EXPECT_EQ(line_likeness("Foo BAR", "foo bar"), 0u);
}

std::string text(const std::vector<std::string> &lines)
{
  std::string t;
  for (const std::string &l : lines)
    t += l + "\n";
  return t;
}

// The partners of every line of the run made of all lines of both files.
std::vector<lin> partners(const std::vector<std::string> &old_lines,
                          const std::vector<std::string> &new_lines)
{
  test_file a(text(old_lines)), b(text(new_lines));
  files[0] = a.file;
  files[1] = b.file;
  forget_line_partners();
  lin n = lin(old_lines.size()), m = lin(new_lines.size());
  std::vector<lin> out;
  for (lin i = 0; i < n; i++)
    out.push_back(line_partner(0, n, 0, m, 0, i));
  for (lin j = 0; j < m; j++)
    out.push_back(line_partner(0, n, 0, m, 1, j));
  forget_line_partners();
  files[0] = files[1] = input_file{};
  return out;
}

TEST(LinePartner, AddedLineTakesNoPartner)
{
  EXPECT_EQ(partners({"foo = compute(1)", "bar = compute(2)"},
                     {"// a new comment", "foo = compute(10)", "bar = compute(20)"}),
            (std::vector<lin>{1, 2, -1, 0, 1}));
}

TEST(LinePartner, OrderIsKept)
{
  // Two lines that swapped places: only one of them can pair.
  std::vector<lin> p =
      partners({"alpha one two", "beta three four"}, {"beta three four", "alpha one two"});
  int paired = 0;
  for (lin x : p)
    paired += x >= 0;
  EXPECT_EQ(paired, 2);
}

TEST(LinePartner, UnlikeLinesStayUnpaired)
{
  EXPECT_EQ(partners({"completely different"}, {"nothing alike here"}), (std::vector<lin>{-1, -1}));
}

TEST(LinePartner, LongRunPairsByPlace)
{
  std::vector<std::string> a, b;
  for (int k = 0; k < 300; k++) {
    a.push_back("value_" + std::to_string(k) + " = f(" + std::to_string(k) + ")");
    b.push_back("value_" + std::to_string(k) + " = f(" + std::to_string(k + 1) + ")");
  }
  b.insert(b.begin(), "// a comment that shifts every line");
  std::vector<lin> p = partners(a, b);
  // Past the table's limit, line k pairs with line k when alike enough:
  // here line k of the old side meets new line k - 1's text.
  EXPECT_EQ(p[0], -1);
  EXPECT_EQ(p[1], 1);
}

// The largest total likeness of an order-keeping pairing, by trying them
// all; skip names one pair that may not be used.
unsigned best_total(const std::vector<std::string> &a, const std::vector<std::string> &b, size_t i,
                    size_t j, int skip_i, int skip_j)
{
  if (i == a.size() || j == b.size())
    return 0;
  unsigned best = std::max(best_total(a, b, i + 1, j, skip_i, skip_j),
                           best_total(a, b, i, j + 1, skip_i, skip_j));
  unsigned s = line_likeness(a[i], b[j]);
  if (s >= partner_likeness && !(int(i) == skip_i && int(j) == skip_j))
    best = std::max(best, s + best_total(a, b, i + 1, j + 1, skip_i, skip_j));
  return best;
}

void compare_with_brute_force(bool corrupt, int *mismatches)
{
  std::mt19937 rng(21);
  const char *words[] = {"foo", "bar", "x", "1", "2", "(", ")", "=", "compute"};
  for (int round = 0; round < 200; round++) {
    auto line = [&] {
      std::string l;
      for (int k = int(rng() % 5); k >= 0; k--)
        l += std::string(words[rng() % 9]) + " ";
      return l;
    };
    std::vector<std::string> a(1 + rng() % 5), b(1 + rng() % 5);
    for (std::string &l : a)
      l = line();
    for (std::string &l : b)
      l = line();
    std::vector<lin> p = partners(a, b);
    unsigned total = 0;
    int first_i = -1, first_j = -1;
    lin last = -1;
    for (size_t i = 0; i < a.size(); i++)
      if (p[i] >= 0) {
        EXPECT_GT(p[i], last) << "order not kept";
        EXPECT_EQ(p[a.size() + size_t(p[i])], lin(i)) << "partners disagree";
        last = p[i];
        total += line_likeness(a[i], b[size_t(p[i])]);
        if (first_i < 0)
          first_i = int(i), first_j = int(p[i]);
      }
    unsigned want =
        corrupt ? best_total(a, b, 0, 0, first_i, first_j) : best_total(a, b, 0, 0, -1, -1);
    *mismatches += total != want;
  }
}

TEST(LinePartner, LargestTotalLikeness)
{
  int mismatches = 0;
  compare_with_brute_force(false, &mismatches);
  EXPECT_EQ(mismatches, 0);
}

TEST(LinePartner, CorruptedReferenceDisagrees)
{
  int mismatches = 0;
  compare_with_brute_force(true, &mismatches);
  EXPECT_GT(mismatches, 0);
}

} // namespace
