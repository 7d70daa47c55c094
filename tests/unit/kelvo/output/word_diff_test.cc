// The word-level comparison of paired lines: which byte ranges of each
// line are reported as changed, the whole-line fallbacks, and that no
// range cuts a multibyte character.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "output/word_diff.h"

namespace
{

// The ranges of a line drawn under it: '^' for a changed byte.
std::string marks(const std::string &line, const scratch<word_range> &ranges)
{
  std::string m(line.size(), ' ');
  for (const word_range &r : ranges)
    for (size_t i = r.begin; i < r.end; i++)
      m[i] = '^';
  while (!m.empty() && m.back() == ' ')
    m.pop_back();
  return m;
}

struct WordRow {
  const char *name;
  std::string a, b;
  bool emphasis;
  std::string marks_a, marks_b;
};

// Scratch arrays have no destructor (the program's are thread-local and
// live as long as the process); a test's own are released here.
struct owned_ranges {
  scratch<word_range> a, b;
  ~owned_ranges()
  {
    free(a.data);
    free(b.data);
  }
};

class DiffWords : public testing::TestWithParam<WordRow>
{
};

TEST_P(DiffWords, MarksTheWordsThatDiffer)
{
  const WordRow &row = GetParam();
  owned_ranges owned;
  scratch<word_range> &ra = owned.a, &rb = owned.b;
  EXPECT_EQ(diff_words(row.a, row.b, &ra, &rb), row.emphasis);
  EXPECT_EQ(marks(row.a, ra), row.marks_a);
  EXPECT_EQ(marks(row.b, rb), row.marks_b);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DiffWords,
    testing::Values(
        WordRow{"one_word", "one two three", "one 2 three", true, "    ^^^", "    ^"},
        WordRow{"added_tail", "alpha beta", "alpha beta gamma", true, "", "          ^^^^^^"},
        WordRow{"removed_head", "x = f(a);", "f(a);", true, "^^^^", ""},
        WordRow{"punctuation_alone", "f(a, b)", "f(a; b)", true, "   ^", "   ^"},
        WordRow{"white_space_run", "a  b", "a b", true, " ^^", " ^"},
        WordRow{"digits_in_words", "value_12 = 3", "value_13 = 3", true, "      ^^", "      ^^"},
        WordRow{"equal", "same", "same", true, "", ""},
        WordRow{"too_unlike", "completely different", "nothing alike here", false, "", ""},
        WordRow{"empty_side", "", "text", false, "", ""},
        WordRow{"reordered", "a b c d", "a c b d", true, "  ^^", "   ^^"},
        // Multibyte: the word is changed whole, never a byte of it.
        WordRow{"multibyte_word", "caf\xc3\xa9 na\xc3\xafve noir", "caf\xc3\xa9 naive noir", true,
                "      ^^^^^^", "      ^^^^^"},
        WordRow{"multibyte_next_to_punctuation", "\xe4\xb8\xad=1", "\xe4\xb8\xad=2", true,
                "    ^", "    ^"}),
    [](const testing::TestParamInfo<WordRow> &info) { return std::string(info.param.name); });

TEST(DiffWords, LongLinesAreComparedWhole)
{
  std::string a(word_diff_line_limit, 'x'), b = a;
  b.back() = 'y';
  owned_ranges owned;
  scratch<word_range> &ra = owned.a, &rb = owned.b;
  EXPECT_TRUE(diff_words(a.substr(2) + " a", a.substr(2) + " b", &ra, &rb));
  EXPECT_FALSE(diff_words(a + " a", b + " a", &ra, &rb));
  EXPECT_TRUE(ra.empty() && rb.empty());
}

TEST(DiffWords, TooManyWordsChangeTheirMiddleWhole)
{
  // More middle words than the table may hold: the middle is changed whole.
  std::string head(1500, 'h'), a = head + " ", b = a;
  for (int i = 0; i < 1200; i++) {
    a += "w ";
    b += "v ";
  }
  owned_ranges owned;
  scratch<word_range> &ra = owned.a, &rb = owned.b;
  ASSERT_TRUE(diff_words(a, b, &ra, &rb));
  ASSERT_EQ(ra.size, 1u);
  EXPECT_EQ(ra[0].begin, head.size() + 1);
  EXPECT_EQ(ra[0].end, a.size() - 1);
}

} // namespace
