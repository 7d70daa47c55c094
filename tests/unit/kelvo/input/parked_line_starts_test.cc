// Parking the line tables by releasing them (their form under an
// address-space limit): while parked a released table is null; unparked,
// every entry from the first prefix slot kept to the last suffix line
// known is as before, in a fresh table that the files[] copy shares.
// Pairs of a few lines to a few pages of table, with context lengths and
// ed-style listings (which keep the appended newline).
#include "input_fixture.h"

namespace input_test
{
namespace
{

struct ParkedLineStartsTest : InputTest {
};

std::vector<const char *> entries(const input_file &f)
{
  return std::vector<const char *>(f.line_starts + f.line_starts_origin,
                                   f.line_starts + f.known_line_count + 1);
}

std::string generated(seeded_draws &draw, size_t lines, bool complete)
{
  std::string text;
  for (size_t i = 0; i < lines; i++)
    text += std::string(draw(12), 'x') + std::to_string(draw(50)) + '\n';
  if (!complete && !text.empty())
    text.pop_back();
  return text;
}

TEST_F(ParkedLineStartsTest, ReleasedTablesComeBackAsTheyWere)
{
  seeded_draws draw{90210};
  lean_as_if_limited = true;
  int released = 0;
  for (int round = 0; round < 40; round++) {
    const size_t lines = round % 8 == 0 ? draw(3) : 1 + draw(4000);
    output_style = round % 5 == 0 ? style_ed : style_normal;
    context = static_cast<lin>(draw(5));
    no_kelvo_means_no_output = round % 4 != 0;
    const std::string common = generated(draw, draw(30), true);
    const std::string a = common + generated(draw, lines, true) + common;
    const std::string b = common + generated(draw, lines / 2 + draw(2000), draw(2) != 0) + common;
    SCOPED_TRACE(::testing::Message() << "round " << round);
    input_file *one[2] = {regular(a), regular(b)};
    ASSERT_FALSE(read_pair(one[0], one[1]));
    input_file sides[2] = {*one[0], *one[1]};
    const std::vector<const char *> before[2] = {entries(sides[0]), entries(sides[1])};
    parked_starts parked;
    const bool any = park_line_starts(sides, &parked);
    files[0] = sides[0];
    files[1] = sides[1];
    bool gone[2];
    for (int f = 0; f < 2; f++) {
      gone[f] = sides[f].line_starts == nullptr;
      EXPECT_EQ(gone[f], parked.pages[f] != 0);
      // A side of two whole pages of entries or more always has one.
      EXPECT_TRUE(gone[f] || sides[f].compared_line_count < lin{1024});
    }
    EXPECT_EQ(any, gone[0] || gone[1]);
    released += any;
    unpark_line_starts(sides, &parked);
    for (int f = 0; f < 2; f++) {
      SCOPED_TRACE(f == 0 ? "side 0" : "side 1");
      ASSERT_NE(sides[f].line_starts, nullptr);
      EXPECT_EQ(files[f].line_starts, sides[f].line_starts);
      EXPECT_TRUE(entries(sides[f]) == before[f]);
    }
    *one[0] = sides[0];
    *one[1] = sides[1];
  }
  lean_as_if_limited = false;
  EXPECT_GT(released, 25);
}

} // namespace
} // namespace input_test
