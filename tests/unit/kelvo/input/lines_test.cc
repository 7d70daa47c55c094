// Line classes under every white-space mode and ignore_case, incomplete
// last lines (bucket -1), lines_differ on its own, and the prime table of
// the bucket counts.
#include <algorithm>

#include "input_fixture.h"

namespace input_test
{
namespace
{

using ClassesTest = InputTest;

// One row is the text of two sides and the class number expected for each line. Numbers start at 1
// and go up at the first sight of a new class, side 0 first, and side 1 carries on the count. In
// the row "exact", a and b take 1 and 2 on side 0, then side 1 reuses 2 for b and gives c the new
// number 3.
struct classes_case {
  const char *name;
  ws_mode_t mode;
  bool fold;
  lin tabs;
  std::string side0, side1;
  std::vector<lin> classes0, classes1;
  // Kept last with a default so that a row names a style only when the result depends on it, as
  // for the ed row, where the incomplete b shares class 1 instead of taking 2.
  output_style_t style = style_normal;
};

TEST_F(ClassesTest, ClassNumbers)
{
  // In the tab expansion rows a tab fills up to the next multiple of the tab size. With size 8,
  // seven blanks and a tab reach column 8 just as a lone tab does, so both lines are class 1,
  // while a tab and one blank reach column 9 and become class 2.
  const classes_case cases[] = {
      {"exact", ws_none, false, 8, "a\nb\na\n", "b\nc\n", {1, 2, 1}, {2, 3}},
      {"case", ws_none, true, 8, "ABC\nabc\nAbD\n", "abd\na\n", {1, 1, 2}, {2, 3}},
      {"all space", ws_all, false, 8, "a b\nab\n a\tb \na\n", "a  b\nba\n", {1, 1, 1, 2}, {1, 3}},
      {"space change",
       ws_space_change,
       false,
       8,
       "a  b\na b\na\tb\nab\na \na\n",
       " a b\na b  \nA b\n",
       {1, 1, 1, 2, 3, 3},
       {4, 1, 5}},
      {"space change and case", ws_space_change, true, 8, "A  B\n", "a b\n", {1}, {1}},
      {"trailing",
       ws_trailing,
       false,
       8,
       "a \na\na \t\na\r\n a\na b\na  b\n",
       "a b \t\n",
       {1, 1, 1, 1, 2, 3, 4},
       {3}},
      {"tab expansion",
       ws_tab_expansion,
       false,
       8,
       "\tx\n        x\n \tx\n\t x\n       \tx\n",
       "x\ty\nx       y\n",
       {1, 1, 1, 2, 1},
       {3, 3}},
      {"tab expansion by 4",
       ws_tab_expansion,
       false,
       4,
       "\tx\n    x\n  \tx\n        x\n",
       "",
       {1, 1, 1, 2},
       {}},
      {"tab expansion, huge tab size",
       ws_tab_expansion,
       false,
       INT64_MAX,
       "\tx\n \tx\n",
       "\t\t\t\t\t\t\t\t\t\t\tx\n",
       {1, 1},
       {2}},
      // With trailing space dropped too, a blank against a tab followed by
      // more text is a difference although both reach the same column.
      {"tab expansion alone",
       ws_tab_expansion,
       false,
       8,
       "\tx\n        x\n\tx \t\n \tx\nx\t\n",
       "x\n",
       {1, 1, 2, 1, 3},
       {4}},
      {"tab expansion and trailing",
       ws_tab_and_trailing,
       false,
       8,
       "\tx\n        x\n\tx \t\n \tx\nx\t\n",
       "x\n",
       {1, 2, 1, 3, 4},
       {4}},
      // Incomplete last lines.
      {"both incomplete", ws_none, false, 8, "x\nb", "y\nb", {1, 2}, {3, 2}},
      {"one incomplete", ws_none, false, 8, "b\nb", "b\nb\n", {1, 2}, {1, 1}},
      {"one incomplete, ed", ws_none, false, 8, "b\nb", "b\nb\n", {1, 1}, {1, 1}, style_ed},
      {"one incomplete, tab expansion",
       ws_tab_expansion,
       false,
       8,
       "b\nb",
       "b\nb\n",
       {1, 2},
       {1, 1}},
      {"one incomplete, case", ws_none, true, 8, "b\nB", "b\nb\n", {1, 2}, {1, 1}},
      {"one incomplete, trailing", ws_trailing, false, 8, "b\nb", "b\nb\n", {1, 1}, {1, 1}},
      {"one incomplete, space change", ws_space_change, false, 8, "b\nb", "b\nb\n", {1, 1}, {1, 1}},
      {"one incomplete, all space", ws_all, false, 8, "b\nb", "b\nb\n", {1, 1}, {1, 1}},
      {"zero bytes are text",
       ws_none,
       false,
       8,
       std::string("\0\n\0\0\n", 5),
       std::string("\0\0\n", 3),
       {1, 2},
       {2}},
  };
  horizon_lines = INT64_MAX; // everything is compared
  // The last row holds zero bytes, and the loop below requires a non-binary result for it like for
  // the others.
  text = true;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ignore_white_space = c.mode;
    ignore_case = c.fold;
    tabsize = c.tabs;
    output_style = c.style;
    // The records and descriptors of the rows pile up until TearDown releases them, so both stay
    // valid for the whole loop.
    input_file *a = regular(c.side0);
    input_file *b = regular(c.side1);
    ASSERT_FALSE(read_pair(a, b));
    EXPECT_EQ(classes(*a), c.classes0);
    EXPECT_EQ(classes(*b), c.classes1);
    // The limit is one more than the largest class on either side, and both sides must report the
    // same value. For the row "exact" the largest class is 3, so the limit is 4.
    lin limit = 1;
    for (const auto *v : {&c.classes0, &c.classes1})
      for (lin k : *v)
        limit = std::max(limit, k + 1);
    EXPECT_EQ(a->class_limit, limit);
    EXPECT_EQ(b->class_limit, limit);
  }
}

// horizon_lines stays at the 0 from SetUp here, unlike in the tests that need the matching lines
// kept. No line is left to compare, so no class is handed out and the limit stays at 1.
TEST_F(ClassesTest, IdenticalFilesHashNothing)
{
  input_file *a = regular("p\nq\n");
  input_file *b = regular("p\nq\n");
  ASSERT_FALSE(read_pair(a, b));
  EXPECT_EQ(a->compared_line_count, 0);
  EXPECT_EQ(b->compared_line_count, 0);
  EXPECT_EQ(a->class_limit, 1);
}

TEST_F(ClassesTest, ManyClassesOutgrowTheTable)
{
  // More distinct lines than the first estimate of the class table.
  std::string side0, side1;
  // Side 0 holds 0 to 2999 and side 1 holds 1500 to 4499, so 1500 lines are shared and 4500 are
  // distinct.
  for (int i = 0; i < 3000; i++) {
    side0 += std::to_string(i);
    side0 += '\n';
    side1 += std::to_string(i + 1500);
    side1 += '\n';
  }
  horizon_lines = INT64_MAX;
  input_file *a = regular(side0);
  input_file *b = regular(side1);
  ASSERT_FALSE(read_pair(a, b));
  for (lin i = 0; i < 3000; i++) {
    ASSERT_EQ(a->line_classes[i], i + 1);
    ASSERT_EQ(b->line_classes[i], i < 1500 ? i + 1501 : i + 3001 - 1500);
  }
  EXPECT_EQ(a->class_limit, 4501);
}

struct differ_case {
  ws_mode_t mode;
  bool fold;
  lin tabs;
  // Written without the newline, which the loop appends. As plain C strings they cannot hold a
  // zero byte, unlike the sides of classes_case.
  const char *line1, *line2;
  bool differ;
};

// This is a plain TEST, so no fixture resets the globals. The loop sets the three it varies, and
// the end of the test puts them back.
TEST(LinesDiffer, UnderEachMode)
{
  const differ_case cases[] = {
      {ws_none, false, 8, "abc", "abc", false},
      {ws_none, false, 8, "abc", "abd", true},
      {ws_none, false, 8, "abc", "ab", true},
      {ws_none, true, 8, "ABC", "abc", false},
      {ws_none, true, 8, "ABC", "abd", true},
      {ws_all, false, 8, "a b", "ab", false},
      {ws_all, false, 8, "a\t b\f", "ab", false},
      {ws_all, false, 8, "a b", "ac", true},
      {ws_all, true, 8, " A B ", "ab", false},
      {ws_space_change, false, 8, "a  b", "a b", false},
      {ws_space_change, false, 8, "a b", "a  b", false},
      {ws_space_change, false, 8, "a b", "ab", true},
      {ws_space_change, false, 8, "a ", "a", false},
      {ws_space_change, false, 8, " a", "a", true},
      {ws_space_change, false, 8, "a \t b", "a\vb", false},
      {ws_space_change, false, 8, "ab ", "a b", true},
      {ws_trailing, false, 8, "a  ", "a", false},
      {ws_trailing, false, 8, "a \v", "a\t", false},
      {ws_trailing, false, 8, "a b", "a  b", true},
      {ws_trailing, false, 8, " a", "a", true},
      {ws_tab_expansion, false, 8, "\t", "        ", false},
      {ws_tab_expansion, false, 8, " \t", "\t", false},
      {ws_tab_expansion, false, 8, "\tx", "       x", true},
      {ws_tab_expansion, false, 8, "a\tb", "a       b", false},
      {ws_tab_expansion, false, 4, "ab\tc", "ab  c", false},
      {ws_tab_expansion, false, INT64_MAX, "x\ty\tz", "x\ty z", true},
      {ws_tab_and_trailing, false, 8, " \tx", "\tx", true},
      {ws_tab_and_trailing, false, 8, "\tx", "        x", true},
      {ws_tab_and_trailing, false, 8, "x \t", "x", false},
      {ws_tab_and_trailing, false, 8, "x\t", "x ", false},
      {ws_tab_and_trailing, false, 8, "x\ty", "x\ty", false},
  };
  for (const auto &c : cases) {
    ignore_white_space = c.mode;
    ignore_case = c.fold;
    tabsize = c.tabs;
    // lines_differ gets two pointers and no lengths, so the newline is what marks the end of a
    // line.
    std::string l1 = std::string(c.line1) + '\n';
    std::string l2 = std::string(c.line2) + '\n';
    EXPECT_EQ(lines_differ(l1.c_str(), l2.c_str()), c.differ)
        << "mode " << c.mode << " case " << c.fold << " [" << c.line1 << "] [" << c.line2 << "]";
  }
  ignore_white_space = ws_none;
  ignore_case = false;
  tabsize = 8;
}

// Deterministic Miller-Rabin for 64-bit numbers.
uint64_t mul_mod(uint64_t a, uint64_t b, uint64_t m)
{
  // The product is formed in 128 bits because two factors near 2^63 would overflow 64 bits before
  // the remainder is taken.
  return static_cast<uint64_t>(static_cast<unsigned __int128>(a) * b % m);
}

// Square and multiply: b runs through the squares while the bits of e pick the ones that enter r.
// For e = 5, binary 101, r collects b and b^4. The modulus must not be zero.
uint64_t pow_mod(uint64_t b, uint64_t e, uint64_t m)
{
  uint64_t r = 1;
  for (b %= m; e; e >>= 1, b = mul_mod(b, b, m))
    if (e & 1)
      r = mul_mod(r, b, m);
  return r;
}

bool is_prime(uint64_t n)
{
  if (n < 2)
    return false;
  // Trial division settles the small primes themselves and removes even numbers. What passes is
  // odd and above 37, so the bases used below are not zero modulo n.
  for (uint64_t p : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37})
    if (n % p == 0)
      return n == p;
  // Splits n - 1 into d * 2^s with d odd. For n = 41 this gives d = 5 and s = 3.
  uint64_t d = n - 1;
  int s = 0;
  while (d % 2 == 0)
    d /= 2, s++;
  for (uint64_t a : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37}) {
    uint64_t x = pow_mod(a, d, n);
    if (x == 1 || x == n - 1)
      continue;
    bool composite = true;
    // At most s - 1 squarings look for n - 1. For n = 41 and base 2, 2^5 is 32, and its square
    // 1024 leaves 40, which is n - 1, so this base does not show 41 to be composite.
    for (int i = 1; i < s && composite; i++) {
      x = mul_mod(x, x, n);
      composite = x != n - 1;
    }
    if (composite)
      return false;
  }
  return true;
}

TEST(PrimeOffset, LargestPrimeBelowEachPowerOfTwo)
{
  EXPECT_EQ(prime_offset[0], 0);
  EXPECT_EQ(prime_offset[1], 0);
  // Starts at 2 because there is no prime below 1 or 2, and stops at 63 because 2^64 does not fit
  // the type. For n = 2 the power is 4 and the prime 3, so the offset must be 1.
  for (int n = 2; n < 64; n++) {
    uint64_t power = uint64_t{1} << n;
    uint64_t prime = power - prime_offset[n];
    EXPECT_TRUE(is_prime(prime)) << n;
    // Shows that the prime is the largest one: the numbers between it and the power must all be
    // composite.
    for (uint64_t k = prime + 1; k < power; k++)
      EXPECT_FALSE(is_prime(k)) << n << " " << k;
  }
  // A corrupted entry is caught: 512 - 5 = 3 * 13 * 13.
  EXPECT_FALSE(is_prime(512 - (prime_offset[9] + 2)));
}

} // namespace
} // namespace input_test

namespace input_test
{
namespace
{

// The line as a reference rule sees it under one white-space mode.
std::string normalized(std::string s, ws_mode_t mode, bool fold, lin tabs)
{
  auto space = [](char c) { return c == ' ' || c == '\t'; };
  if (fold)
    for (char &c : s)
      c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  // ws_all is not listed because the loop below drops its blanks anyway.
  if (mode == ws_trailing || mode == ws_tab_and_trailing || mode == ws_space_change)
    while (!s.empty() && space(s.back()))
      s.pop_back();
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    if (mode == ws_all && space(c))
      continue;
    // A run becomes one blank wherever it stands. A leading run therefore still sets a line apart
    // from one without it, as in the LinesDiffer rows.
    if (mode == ws_space_change && space(c)) {
      while (i + 1 < s.size() && space(s[i + 1]))
        i++;
      out += ' ';
      continue;
    }
    // The length of out serves as the column, since each character written takes one. With tabs at
    // 4, a tab after "ab" adds 2 blanks. ws_tab_and_trailing keeps its tabs, because there a tab
    // and the blanks it spans count as different.
    if (mode == ws_tab_expansion && c == '\t') {
      out.append(tabs - static_cast<lin>(out.size()) % tabs, ' ');
      continue;
    }
    out += c;
  }
  return out;
}

// Pairs of lines whose sameness of class disagrees with the reference.
int disagreements(const std::vector<std::string> &lines, const std::vector<lin> &cls,
                  ws_mode_t reference_mode)
{
  int wrong = 0;
  for (size_t i = 0; i < lines.size(); i++)
    for (size_t j = 0; j < i; j++) {
      // Reads ignore_case and tabsize from the globals, so it must run before the next round
      // changes them.
      bool same = normalized(lines[i], reference_mode, ignore_case, tabsize) ==
                  normalized(lines[j], reference_mode, ignore_case, tabsize);
      wrong += same != (cls[i] == cls[j]);
    }
  return wrong;
}

TEST_F(ClassesTest, ClassesAgreeWithAReferenceRule)
{
  // The blank is listed twice to make runs of white space more frequent.
  const char alphabet[] = {'a', 'b', 'A', ' ', ' ', '\t'};
  seeded_draws next{7};
  horizon_lines = INT64_MAX;
  for (ws_mode_t mode :
       {ws_none, ws_tab_expansion, ws_trailing, ws_tab_and_trailing, ws_space_change, ws_all})
    for (bool fold : {false, true})
      for (int round = 0; round < 20; round++) {
        ignore_white_space = mode;
        ignore_case = fold;
        tabsize = round % 2 ? 4 : 8;
        std::vector<std::string> lines;
        std::string side[2];
        for (int s = 0; s < 2; s++)
          for (int k = 0; k < 30; k++) {
            std::string l;
            for (uint64_t n = next(7); n > 0; n--)
              l += alphabet[next(sizeof alphabet)];
            lines.push_back(l);
            side[s] += l + '\n';
          }
        input_file *a = regular(side[0]);
        input_file *b = regular(side[1]);
        ASSERT_FALSE(read_pair(a, b));
        // The full count matters because the classes of both sides are joined and matched to lines
        // by index, so a dropped line would shift the rest.
        ASSERT_EQ(a->compared_line_count, 30);
        ASSERT_EQ(b->compared_line_count, 30);
        std::vector<lin> cls = classes(*a);
        for (lin k : classes(*b))
          cls.push_back(k);
        ASSERT_EQ(disagreements(lines, cls, mode), 0)
            << "mode " << mode << " case " << fold << " round " << round;
        // The check itself can fail: the classes of one mode against the
        // rule of another.
        if (mode == ws_all && round == 0) {
          EXPECT_GT(disagreements(lines, cls, ws_none), 0);
        }
      }
}

} // namespace
} // namespace input_test

// The class numbers against a literal chain-walking reference over
// hundreds of lines: hashing ahead of classing must not change which
// record a line joins, nor the bucket of an incomplete last line.
namespace input_test
{
namespace
{

using ClassesTest = InputTest;

// The hash of a line as the class table defines it: rotate left by 7
// and add each byte let through, tabs expanded to blanks byte by byte.
uint64_t reference_hash(const std::string &line)
{
  auto step = [](uint64_t h, unsigned char c) { return ((h << 7) | (h >> 57)) + c; };
  auto space = [](unsigned char c) { return isspace(c) != 0 || c == '\n'; };
  auto let = [](unsigned char c) {
    return ignore_case ? static_cast<unsigned char>(tolower(c)) : c;
  };
  // The newline is a sentinel: the main loop and the inner scans stop at it without checking the
  // length.
  const std::string s = line + '\n';
  uint64_t h = 0;
  lin column = 0;
  bool expand = ignore_white_space == ws_tab_expansion || ignore_white_space == ws_tab_and_trailing;
  bool trailing = ignore_white_space == ws_trailing || ignore_white_space == ws_tab_and_trailing;
  for (size_t i = 0; s[i] != '\n'; i++) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Only a run that reaches the newline ends the hash. White space followed by more text falls
    // through and is hashed.
    if (trailing && space(c)) {
      size_t j = i;
      while (s[j] != '\n' && space(static_cast<unsigned char>(s[j])))
        j++;
      if (s[j] == '\n')
        break;
    }
    if (ignore_white_space == ws_all && space(c))
      continue;
    if (ignore_white_space == ws_space_change && space(c)) {
      size_t j = i;
      while (s[j] != '\n' && space(static_cast<unsigned char>(s[j])))
        j++;
      if (s[j] == '\n')
        break;
      h = step(h, ' ');
      // The loop increment then moves on to j. For "a  b" the run starts at 1, j is 3, and i
      // becomes 2 so that b comes next.
      i = j - 1;
      continue;
    }
    if (expand) {
      if (c == '\t') {
        lin r = tabsize - column % tabsize;
        for (lin k = 0; k < r; k++)
          h = step(h, ' ');
        column += r;
        continue;
      }
      // Only the width of later tabs depends on this: a backspace steps back but not below 0, and
      // a carriage return returns to 0.
      column = c == '\b' ? (column ? column - 1 : 0) : c == '\r' ? 0 : column + 1;
    }
    h = step(h, let(c));
  }
  return h;
}

// Class numbers handed out by walking, for each line in order, the
// records of its group newest first, as head insertion orders a chain.
std::vector<lin> reference_classes(const std::vector<std::string> &lines,
                                   const std::vector<bool> &apart)
{
  struct record {
    uint64_t hash;
    std::string text;
    bool apart;
  };
  std::vector<record> records;
  std::vector<lin> out;
  for (size_t i = 0; i < lines.size(); i++) {
    uint64_t h = reference_hash(lines[i]);
    const std::string t = lines[i] + '\n';
    lin found = 0;
    // Newest first decides the result when a line equals more than one record. The decrement
    // inside the condition lets the unsigned index reach 0 without wrapping.
    for (size_t r = records.size(); r-- > 0;) {
      const record &e = records[r];
      // An equal hash is required before any text is compared, so two lines that lines_differ
      // calls equal still get separate records if their hashes differ.
      if (e.apart != apart[i] || e.hash != h)
        continue;
      bool same_length = e.text.size() == t.size();
      // Lines of equal length can match byte for byte, or through case folding or a white-space
      // mode. Lines of different length need a white-space mode, since folding changes no length.
      if ((same_length && e.text == t) ||
          (same_length && (ignore_case || ignore_white_space != ws_none) &&
           !lines_differ(e.text.c_str(), t.c_str())) ||
          (!same_length && ignore_white_space != ws_none &&
           !lines_differ(e.text.c_str(), t.c_str()))) {
        // The class is the record index plus 1, which leaves 0 to mean that none was found.
        found = static_cast<lin>(r) + 1;
        break;
      }
    }
    if (!found) {
      records.push_back({h, t, apart[i]});
      found = static_cast<lin>(records.size());
    }
    out.push_back(found);
  }
  return out;
}

TEST_F(ClassesTest, ClassesMatchAChainWalkingReference)
{
  // Blanks, tabs and carriage returns in short lines make many lines
  // equal under one mode but not another; carriage returns move the
  // column in the hash but not in the line comparison.
  const char alphabet[] = {'a', 'b', 'A', ' ', ' ', '\t', '\r', ' '};
  seeded_draws next{11};
  horizon_lines = INT64_MAX;
  for (ws_mode_t mode :
       {ws_none, ws_tab_expansion, ws_trailing, ws_tab_and_trailing, ws_space_change, ws_all})
    for (bool fold : {false, true})
      for (int round = 0; round < 6; round++) {
        ignore_white_space = mode;
        ignore_case = fold;
        tabsize = round % 2 ? 2 : 4;
        std::vector<std::string> lines;
        std::vector<bool> apart;
        std::string side[2];
        // True for rounds 2 and 5, where both sides lose their final newline.
        const bool incomplete = round % 3 == 2;
        for (int s = 0; s < 2; s++) {
          for (int k = 0; k < 200; k++) {
            std::string l;
            for (uint64_t n = next(6); n > 0; n--)
              l += alphabet[next(sizeof alphabet)];
            if (l.empty() && incomplete && k == 199)
              l.push_back('a'); // an empty last line would vanish with its newline
            lines.push_back(l);
            side[s] += l + '\n';
            // The other modes ignore white space at the end of a line, so a missing newline does
            // not set the last line apart there.
            apart.push_back(incomplete && k == 199 &&
                            (mode == ws_none || mode == ws_tab_expansion));
          }
          if (incomplete)
            side[s].pop_back();
        }
        input_file *a = regular(side[0]);
        input_file *b = regular(side[1]);
        ASSERT_FALSE(read_pair(a, b));
        ASSERT_EQ(a->compared_line_count, 200);
        ASSERT_EQ(b->compared_line_count, 200);
        std::vector<lin> got = classes(*a);
        for (lin k : classes(*b))
          got.push_back(k);
        std::vector<lin> want = reference_classes(lines, apart);
        // Compares the numbers themselves, which is stricter than disagreements, where only the
        // grouping of the lines counts.
        ASSERT_EQ(got, want) << "mode " << mode << " case " << fold << " round " << round;
        EXPECT_EQ(a->class_limit,
                  static_cast<lin>(*std::max_element(want.begin(), want.end())) + 1);
      }
}

} // namespace
} // namespace input_test
