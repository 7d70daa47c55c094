// Identical prefix and suffix: where the ends stop, the horizon, the
// missing-newline rule, the prefix lines kept for context, the line-table
// estimates and their growth.
#include <algorithm>

#include "input_fixture.h"

namespace input_test
{
namespace
{

using EndsTest = InputTest;

// The line stem followed by the number i and a newline.
std::string numbered(const std::string &stem, lin i)
{
  std::string s = stem;
  s += std::to_string(i);
  s += '\n';
  return s;
}

// Line i of the result is the stem followed by i, counting from 0, so a test can rebuild the
// expected text of a line from its index alone.
std::string numbered_lines(int count, const std::string &stem)
{
  std::string s;
  for (int i = 0; i < count; i++)
    s += numbered(stem, i);
  return s;
}

// Two inputs with their settings, then the expected ends. Offsets count in the prepared bytes,
// which include an appended newline: "a\nb" takes up 4 bytes there, so its suffix can start at 4.
struct ends_case {
  const char *name;
  std::string side0, side1;
  output_style_t style;
  lin horizon;
  lin prefix0, prefix1, suffix0, suffix1; // offsets
  lin prefix_lines, compared0, compared1;
};

// The vector count against a byte-by-byte one, around the sizes where its
// lane counters are emptied (every 8160 bytes) and at every alignment.
TEST(CountNewlines, MatchesByteCount)
{
  // 24580 bytes leave room for the largest start and size used together, 31 + 24000.
  std::string data;
  seeded_draws next{7};
  for (int i = 0; i < 3 * 8160 + 100; i++)
    data += next(16) < 3 ? '\n' : static_cast<char>('a' + next(26));
  // The length stays the same. 9000 newlines are 281 steps of 32 bytes, more than the 255 a byte
  // lane can hold, so lanes that were not emptied at 8160 would lose counts here.
  data.replace(100, 9000, 9000, '\n'); // a run that would wrap a byte counter
  for (size_t start : {0, 1, 7, 31})
    for (size_t size : {0, 1, 31, 32, 8159, 8160, 8161, 16320, 16321, 24000}) {
      const size_t expected = static_cast<size_t>(std::count(
          data.begin() + static_cast<long>(start), data.begin() + static_cast<long>(start + size),
          '\n'));
      EXPECT_EQ(count_newlines(data.data() + start, size), expected) << start << " " << size;
    }
}

TEST_F(EndsTest, WhereTheEndsStop)
{
  // In "identical, horizon 2" the common prefix reaches offset 6, then gives back two lines and
  // stops at 2, leaving 2 compared lines. In "horizon on both ends" the match from the back ends
  // just after x, at 7; the rest of that line and one horizon line move the suffix to 10, so 3, x
  // and 4 are compared.
  const ends_case cases[] = {
      {"identical", "a\nb\nc\n", "a\nb\nc\n", style_normal, 0, 6, 6, 6, 6, 3, 0, 0},
      {"identical, horizon 2", "a\nb\nc\n", "a\nb\nc\n", style_normal, 2, 2, 2, 6, 6, 1, 2, 2},
      {"one lacks the newline", "a\nb", "a\nb\n", style_normal, 0, 2, 2, 4, 4, 1, 1, 1},
      {"one lacks it, ed", "a\nb", "a\nb\n", style_ed, 0, 4, 4, 4, 4, 2, 0, 0},
      {"one lacks it, forward ed", "a\nb\n", "a\nb", style_forward_ed, 0, 4, 4, 4, 4, 2, 0, 0},
      {"both lack it", "a\nx", "b\nx", style_normal, 0, 0, 0, 2, 2, 0, 1, 1},
      {"suffix kept apart by the newline", "a\nb", "c\nb\n", style_normal, 0, 0, 0, 4, 4, 0, 2, 2},
      {"suffix in ed", "a\nb", "c\nb\n", style_ed, 0, 0, 0, 2, 2, 0, 1, 1},
      {"first byte differs", "xbc\nd\n", "ybc\nd\n", style_normal, 0, 0, 0, 4, 4, 0, 1, 1},
      {"byte prefix of the other", "a\nb\n", "a\nb\nc\n", style_normal, 0, 4, 4, 4, 6, 2, 0, 1},
      {"longer side first", "a\nb\nc\n", "a\nb\n", style_normal, 0, 4, 4, 6, 4, 2, 1, 0},
      {"suffix stops at the prefix", "a\na\n", "a\n", style_normal, 0, 2, 2, 4, 2, 1, 1, 0},
      {"inserted first line", "a\n", "b\na\n", style_normal, 0, 0, 0, 0, 2, 0, 0, 1},
      {"horizon on both ends", "1\n2\n3\nx\n4\n5\n", "1\n2\n3\ny\n4\n5\n", style_normal, 1, 4, 4,
       10, 10, 2, 3, 3},
      {"empty against text", "", "a\n", style_normal, 0, 0, 0, 0, 2, 0, 0, 1},
      {"both empty", "", "", style_normal, 0, 0, 0, 0, 0, 0, 0, 0},
      {"word-sized common run", "0123456789abcdefX\n", "0123456789abcdefY\n", style_normal, 0, 0, 0,
       18, 18, 0, 1, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture resets the settings once per test, not per case, so each case sets both before
    // reading.
    output_style = c.style;
    horizon_lines = c.horizon;
    input_file *a = regular(c.side0);
    input_file *b = regular(c.side1);
    ASSERT_FALSE(read_pair(a, b));
    EXPECT_EQ(offset(*a, a->prefix_stop), c.prefix0);
    EXPECT_EQ(offset(*b, b->prefix_stop), c.prefix1);
    EXPECT_EQ(offset(*a, a->suffix_start), c.suffix0);
    EXPECT_EQ(offset(*b, b->suffix_start), c.suffix1);
    EXPECT_EQ(a->prefix_line_count, c.prefix_lines);
    EXPECT_EQ(b->prefix_line_count, c.prefix_lines);
    EXPECT_EQ(a->compared_line_count, c.compared0);
    EXPECT_EQ(b->compared_line_count, c.compared1);
  }
}

TEST_F(EndsTest, AppendedNewlineIsNotPartOfTheLine)
{
  // The last lines differ by the newline alone and are compared.
  no_kelvo_means_no_output = false;
  input_file *a = regular("a\nb");
  input_file *b = regular("a\nb\n");
  ASSERT_FALSE(read_pair(a, b));
  EXPECT_EQ(line(*a, 0), "b");
  EXPECT_EQ(line(*b, 0), "b\n");
  EXPECT_NE(classes(*a), classes(*b));
  // Index 0 is the first compared line and prefix lines have negative indices, so -1 is "a\n" at
  // the start of the buffer.
  EXPECT_EQ(a->line_starts[-1], contents_bytes(*a)); // the prefix line, for context

  // Both lacking: the suffix line ends without the appended newline,
  // except in ed output, where it keeps it.
  for (output_style_t style : {style_normal, style_ed}) {
    output_style = style;
    input_file *c = regular("a\nx");
    input_file *d = regular("b\nx");
    ASSERT_FALSE(read_pair(c, d));
    EXPECT_EQ(c->known_line_count, 2);
    // A line's text runs up to the next line start, so the entry after the last known line decides
    // whether the appended newline shows.
    EXPECT_EQ(line(*c, 1), style == style_ed ? "x\n" : "x");
  }
}

TEST_F(EndsTest, SuffixLinesKnownForContext)
{
  const std::string tail = "s1\ns2\ns3\ns4\ns5\n";
  struct known_case {
    bool no_output_when_same;
    lin context_lines, known;
  };
  // The count is the one compared line plus the suffix lines kept: none with context 0, two with
  // context 2, and at most the five that exist with context 9. When output is wanted even for
  // equal files, all five are kept despite context 0.
  for (const auto &c : {known_case{true, 0, 1}, known_case{true, 2, 3}, known_case{false, 0, 6},
                        known_case{true, 9, 6}}) {
    no_kelvo_means_no_output = c.no_output_when_same;
    context = c.context_lines;
    input_file *a = regular("x\n" + tail);
    input_file *b = regular("y\n" + tail);
    ASSERT_FALSE(read_pair(a, b));
    EXPECT_EQ(a->compared_line_count, 1);
    EXPECT_EQ(a->known_line_count, c.known);
    EXPECT_EQ(b->known_line_count, c.known);
    for (lin i = 1; i < c.known; i++)
      EXPECT_EQ(line(*b, i), numbered("s", i));
  }
}

TEST_F(EndsTest, PrefixLinesKeptForContext)
{
  const std::string prefix = numbered_lines(1000, "line ");
  struct ring_case {
    const char *name;
    bool no_output_when_same, function_lines;
    lin context_lines, kept;
  };
  const ring_case cases[] = {
      {"ring of 4, 3 kept", true, false, 3, 3},
      {"no context", true, false, 0, 0},
      {"function lines keep all", true, true, 3, 1000},
      {"output even when same keeps all", false, false, 3, 1000},
      {"context above the prefix", true, false, 5000, 1000},
  };
  unsigned char fastmap[256];
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    no_kelvo_means_no_output = c.no_output_when_same;
    function_regexp.fastmap = c.function_lines ? reinterpret_cast<char *>(fastmap) : nullptr;
    context = c.context_lines;
    input_file *a = regular(prefix + "old\n");
    input_file *b = regular(prefix + "new\n");
    ASSERT_FALSE(read_pair(a, b));
    EXPECT_EQ(a->prefix_line_count, 1000);
    // The origin is the lowest valid index of line_starts, the negated number of prefix lines
    // kept. The fixture adds it to the pointer to get back the address it frees.
    EXPECT_EQ(a->line_starts_origin, -c.kept);
    EXPECT_EQ(b->line_starts_origin, -c.kept);
    for (lin i = -c.kept; i < 0; i++) {
      EXPECT_EQ(line(*a, i), numbered("line ", 1000 + i));
      EXPECT_EQ(offset(*b, b->line_starts[i]), offset(*a, a->line_starts[i]));
    }
    EXPECT_EQ(line(*a, 0), "old\n");
    EXPECT_EQ(line(*b, 0), "new\n");
  }
  // The global must not keep pointing to the local array once the test returns.
  function_regexp.fastmap = nullptr;
}

TEST_F(EndsTest, TablesGrowPastTheEstimate)
{
  // Long prefix lines make the estimate for the short middle lines small.
  const std::string prefix = numbered_lines(12, std::string(200, 'p'));
  // These lines take 3 to 5 bytes, against 202 or 203 for the prefix lines. Twelve prefix lines
  // are enough for guess_lines to go by their average length instead of its 32-byte default.
  const std::string middle0 = numbered_lines(700, "a");
  const std::string middle1 = numbered_lines(900, "b");
  context = 3;
  input_file *a = regular(prefix + middle0);
  input_file *b = regular(prefix + middle1);
  ASSERT_FALSE(read_pair(a, b));
  // A wrong count has to end the test here, because the loops below index the tables up to these
  // numbers.
  ASSERT_EQ(a->compared_line_count, 700);
  ASSERT_EQ(b->compared_line_count, 900);
  // 900 lines need 901 entries, since the end of the last line is read from the entry after it.
  EXPECT_GE(b->line_starts_allocated, 901);
  for (lin i = 0; i < 900; i++)
    ASSERT_EQ(line(*b, i), numbered("b", i));
  for (lin i = 0; i < 700; i++)
    ASSERT_EQ(line(*a, i), numbered("a", i));
  for (lin i = -3; i < 0; i++) {
    EXPECT_EQ(line(*a, i), numbered(std::string(200, 'p'), 12 + i));
    EXPECT_EQ(line(*b, i), numbered(std::string(200, 'p'), 12 + i));
  }
  // The last lines, a699 and b899, share the bytes "99\n", but that match starts inside a line, so
  // no whole suffix line is added to the compared ones.
  EXPECT_EQ(a->known_line_count, 700);
}

TEST(GuessLines, Estimates)
{
  struct guess_case {
    lin lines, bytes, size, guess;
  };
  // The average is bytes / (lines - 1), and 5 is added to the quotient: 11 lines in 100 bytes give
  // 10 bytes a line, and 1000 / 10 + 5 = 105. At one byte a line, INT64_MAX + 5 would overflow,
  // hence the cap in the last case.
  const guess_case cases[] = {
      {0, 0, 0, 6},         // at least one line
      {0, 0, 320, 15},      // 32 bytes a line by default
      {9, 9, 320, 15},      // still the default below 10 lines
      {11, 100, 1000, 105}, // 10 bytes a line
      {10, 9, 1000, 1005},  // one byte a line
      {0, 0, INT64_MAX, INT64_MAX / 32 + 5},
      {10, 9, INT64_MAX, INT64_MAX / 17 - 5 + 5}, // capped
  };
  for (const auto &c : cases)
    EXPECT_EQ(guess_lines(c.lines, c.bytes, c.size), c.guess)
        << c.lines << " " << c.bytes << " " << c.size;
}

} // namespace
} // namespace input_test

namespace input_test
{
namespace
{

// Large identical files that need no output are compared block by block;
// only their last lines are kept, and the line numbering still counts
// every line.
TEST_F(EndsTest, IdenticalLargeFilesKeepOnlyTheirLastLines)
{
  const std::string body = numbered_lines(150000, "row "); // about 1.5 MB
  const std::string long_last = body + std::string(600000, 'L') + "\n";
  struct tail_case {
    const char *name;
    std::string data;
    lin context_lines, horizon;
    bool one_descriptor;
    lin total_lines;
    std::vector<std::string> kept, compared; // the last lines, oldest first
  };
  // With horizon 2, the last two of the 150000 identical lines are compared after all, so the
  // prefix has 149998 lines and the three kept for context end at row 149997.
  const tail_case cases[] = {
      {"context 3",
       body,
       3,
       0,
       false,
       150000,
       {"row 149997\n", "row 149998\n", "row 149999\n"},
       {}},
      {"horizon 2",
       body,
       3,
       2,
       false,
       150000,
       {"row 149995\n", "row 149996\n", "row 149997\n"},
       {"row 149998\n", "row 149999\n"}},
      {"no final newline", body + "end", 2, 0, false, 150001, {"row 149999\n", "end"}, {}},
      {"a long last line",
       long_last,
       2,
       0,
       false,
       150001,
       {"row 149999\n", std::string(600000, 'L') + "\n"},
       {}},
      {"one descriptor", body, 1, 0, true, 150000, {"row 149999\n"}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    context = c.context_lines;
    horizon_lines = c.horizon;
    input_file *a = regular(c.data);
    input_file *b = c.one_descriptor ? same_as(a) : regular(c.data);
    ASSERT_FALSE(read_pair(a, b));
    // Both sides point to one buffer, which is why the fixture releases each distinct contents
    // pointer once.
    EXPECT_EQ(a->contents, b->contents);
    // Half the size still leaves room for the case whose last line alone takes 600001 bytes, while
    // a file held whole would fail.
    EXPECT_LT(a->contents_used, c.data.size() / 2);
    EXPECT_EQ(a->lacks_final_newline, c.data.back() != '\n');
    lin compared = static_cast<lin>(c.compared.size());
    EXPECT_EQ(a->prefix_line_count, c.total_lines - compared);
    EXPECT_EQ(b->prefix_line_count, c.total_lines - compared);
    ASSERT_EQ(a->compared_line_count, compared);
    ASSERT_EQ(b->compared_line_count, compared);
    ASSERT_EQ(a->line_starts_origin, -static_cast<lin>(c.kept.size()));
    for (size_t i = 0; i < c.kept.size(); i++) {
      lin k = static_cast<lin>(i) - static_cast<lin>(c.kept.size());
      // Comparing inside EXPECT_TRUE makes a failure report the index and not two strings of
      // 600001 bytes.
      EXPECT_TRUE(line(*a, k) == c.kept[i]) << i;
    }
    for (lin i = 0; i < compared; i++) {
      EXPECT_EQ(line(*a, i), c.compared[i]);
      EXPECT_EQ(a->line_classes[i], b->line_classes[i]);
    }
  }
}

TEST_F(EndsTest, LargeFilesReadWholeWhenTheyDifferOrShowEverything)
{
  const std::string body = numbered_lines(150000, "row ");
  std::string changed = body;
  // This replaces the last digit and leaves the final newline and the size alone, so sizes cannot
  // tell the files apart and the difference comes at the very end.
  changed[changed.size() - 2] = 'X';
  struct whole_case {
    const char *name;
    std::string side1;
    bool no_output_when_same;
    lin prefix_lines, kept;
    std::string last_kept;
  };
  const whole_case cases[] = {
      {"last byte differs", changed, true, 149999, 3, "row 149998\n"},
      {"output even when identical", body, false, 150000, 150000, "row 149999\n"},
  };
  context = 3;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    no_kelvo_means_no_output = c.no_output_when_same;
    input_file *a = regular(body);
    input_file *b = regular(c.side1);
    ASSERT_FALSE(read_pair(a, b));
    EXPECT_EQ(a->contents_used, body.size());
    EXPECT_EQ(a->prefix_line_count, c.prefix_lines);
    ASSERT_EQ(a->line_starts_origin, -c.kept);
    EXPECT_EQ(line(*a, -1), c.last_kept);
  }
}

} // namespace
} // namespace input_test

// The identical ends against the trimming rules applied step by step, and
// the identical-large-file path on files that change size while they are
// read or whose descriptor does not start at 0.
namespace input_test
{
namespace
{

using EndsTest = InputTest;

// The identical ends as the trimming rules state them, step by step, on
// the prepared bytes of both sides (a newline appended where one lacks).
struct reference_ends {
  size_t prefix0, prefix1, suffix0, suffix1;
};

// The globals output_style and horizon_lines are read here, so the call must come while the
// settings used for read_pair still hold. With shared set, both sides are one descriptor and the
// whole data counts as prefix before the horizon is applied.
reference_ends trim(const std::string &d0, const std::string &d1, bool lacks0, bool lacks1,
                    bool shared)
{
  const bool ed_like = output_style == style_ed || output_style == style_forward_ed;
  const size_t L0 = d0.size(), L1 = d1.size();
  size_t p0, p1;
  if (shared) {
    p0 = L0;
    p1 = L1;
  } else {
    p0 = 0;
    while (p0 < L0 && p0 < L1 && d0[p0] == d1[p0])
      p0++;
    p1 = p0;
    // If the prefix took in an appended newline on one side and not on the other, the last lines
    // really differ. Stepping back one byte puts the end inside that line, and the next loop drops
    // the line: for "a\nb" and "a\nb\n", 4 becomes 3 and then 2.
    if (!ed_like && (lacks0 && p0 == L0) != (lacks1 && p1 == L1))
      p0--, p1--;
  }
  lin horizon = horizon_lines;
  // The horizon is used up only at a line start, where it lets the loop go back through one more
  // line. With none left, the loop stops at the first line start it meets.
  while (p0 != 0 && (d0[p0 - 1] != '\n' || horizon-- > 0))
    p0--, p1--;
  reference_ends r{p0, p1, L0, L1};
  size_t q0 = L0, q1 = L1;
  if (ed_like || lacks0 == lacks1) {
    const size_t end0 = q0;
    // When side 0 is longer, its limit moves up by the difference so that side 1 cannot run back
    // into its own prefix. For "a\na\n" and "a\n" the limit is 2 + 2 = 4, and the suffix stays
    // empty.
    size_t beg0 = p0 + (L0 > L1 ? L0 - L1 : 0);
    while (q0 != beg0) {
      q0--, q1--;
      // Both positions now stand on the unequal bytes, so they move forward again to the first
      // byte of the common run.
      if (d0[q0] != d1[q1]) {
        q0++, q1++;
        break;
      }
    }
    beg0 = q0;
    bool starts = (q0 == 0 || d0[q0 - 1] == '\n') && (q1 == 0 || d1[q1 - 1] == '\n');
    // A match that begins inside a line needs one extra step to reach the next line start.
    // "xbc\nd\n" and "ybc\nd\n" match back to offset 1, and that step moves the suffix to 4.
    uint64_t counter = static_cast<uint64_t>(horizon_lines) + (starts ? 0 : 1);
    // Testing q0 against end0 first keeps find from failing: short of the end there is still a
    // newline ahead, as nonempty prepared data ends in one.
    while (counter-- > 0 && q0 != end0)
      q0 = d0.find('\n', q0) + 1;
    q1 += q0 - beg0;
  }
  r.suffix0 = q0;
  r.suffix1 = q1;
  return r;
}

TEST_F(EndsTest, EndsFollowTheTrimmingRules)
{
  // Two draws in five give a newline, so the texts have many short and empty lines and the two
  // ends often meet or overlap.
  const char alphabet[] = {'a', 'b', '\n', '\n', 'a'};
  seeded_draws next{3};
  auto text = [&](size_t n) {
    std::string t;
    for (size_t i = 0; i < n; i++)
      t += alphabet[next(sizeof alphabet)];
    return t;
  };
  for (int round = 0; round < 3000; round++) {
    SCOPED_TRACE(round);
    // The choices depend on the round modulo 3, 5, 7 and 11, which share no factor, so all their
    // combinations come up within 1155 rounds.
    output_style = round % 3 == 0 ? style_ed : round % 3 == 1 ? style_forward_ed : style_normal;
    output_style = round % 5 < 2 ? style_normal : output_style;
    horizon_lines = static_cast<lin>(next(3));
    context = static_cast<lin>(next(3));
    const std::string common = text(next(12));
    std::string side[2] = {common + text(next(4)) + common, common + text(next(4)) + common};
    if (round % 7 == 0)
      side[1] = side[0];
    const bool shared = round % 11 == 0;
    input_file *a = regular(side[0]);
    input_file *b = shared ? same_as(a) : regular(side[1]);
    // A shared descriptor delivers side 0's bytes for both sides, so the expected text of side 1
    // has to follow.
    if (shared)
      side[1] = side[0];
    ASSERT_FALSE(read_pair(a, b));
    std::string d[2];
    bool lacks[2];
    for (int s = 0; s < 2; s++) {
      // An empty side gets no newline, matching the "both empty" case above.
      d[s] = side[s];
      lacks[s] = !d[s].empty() && d[s].back() != '\n';
      if (lacks[s])
        d[s] += '\n';
    }
    const reference_ends r = trim(d[0], d[1], lacks[0], lacks[1], shared);
    ASSERT_EQ(offset(*a, a->prefix_stop), static_cast<lin>(r.prefix0));
    ASSERT_EQ(offset(*b, b->prefix_stop), static_cast<lin>(r.prefix1));
    ASSERT_EQ(offset(*a, a->suffix_start), static_cast<lin>(r.suffix0));
    ASSERT_EQ(offset(*b, b->suffix_start), static_cast<lin>(r.suffix1));
    const lin prefix_lines = std::count(d[0].begin(), d[0].begin() + r.prefix0, '\n');
    ASSERT_EQ(a->prefix_line_count, prefix_lines);
    // The fixture's defaults ask for no output when files are equal and set no function regexp, so
    // context alone limits the prefix lines kept.
    ASSERT_EQ(a->line_starts_origin, -std::min(context, prefix_lines));
    ASSERT_EQ(a->compared_line_count,
              std::count(d[0].begin() + r.prefix0, d[0].begin() + r.suffix0, '\n'));
    ASSERT_EQ(b->compared_line_count,
              std::count(d[1].begin() + r.prefix1, d[1].begin() + r.suffix1, '\n'));
  }
}

std::string many_lines(int count)
{
  std::string s;
  for (int i = 0; i < count; i++)
    s += "row " + std::to_string(i) + '\n';
  return s;
}

// Identical large files whose size changes between the status and the
// read, or whose descriptor is not at the start, are read whole.
TEST_F(EndsTest, LargeFilesThatChangeWhileRead)
{
  const std::string body = many_lines(150000); // about 1.5 MB
  struct change_case {
    const char *name;
    int side;          // the side that changes
    std::string grown; // appended after the status
    size_t shrunk;     // or the size it is cut to (0: not cut)
    off_t position;    // or where its descriptor starts
    lin prefix_lines;
  };
  // Cutting 6 bytes from the last line, "row 149999\n", leaves "row 1", so that line differs and
  // 149999 remain in the prefix. Growing adds a line after all 150000 common ones.
  const change_case cases[] = {
      {"side 0 grew", 0, "more\n", 0, 0, 150000},
      {"side 1 grew", 1, "more\n", 0, 0, 150000},
      {"side 0 shrank", 0, "", body.size() - 6, 0, 149999},
      {"side 1 shrank", 1, "", body.size() - 6, 0, 149999},
      {"side 0 positioned", 0, "", 0, 6, 150000},
      {"side 1 positioned", 1, "", 0, 6, 150000},
  };
  context = 3;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    input_file *f[2];
    std::string read[2] = {body, body};
    for (int s = 0; s < 2; s++) {
      if (s == c.side && c.position) {
        // The added line is 6 bytes long, so a descriptor at position 6 reads exactly body.
        f[s] = regular("row X\n" + body);
        ASSERT_EQ(lseek(fds.back(), c.position, SEEK_SET), c.position);
        f[s]->status.st_size -= c.position; // as the front end does for "-"
      } else {
        f[s] = regular(body);
      }
      if (s != c.side)
        continue;
      if (!c.grown.empty()) {
        // The record took its status when regular() created it, so it still has the old size.
        // pwrite leaves the file position at 0, where reading must begin.
        ASSERT_EQ(pwrite(fds.back(), c.grown.data(), c.grown.size(), body.size()),
                  static_cast<ssize_t>(c.grown.size()));
        read[s] += c.grown;
      }
      if (c.shrunk) {
        ASSERT_EQ(ftruncate(fds.back(), c.shrunk), 0);
        read[s].resize(c.shrunk);
      }
    }
    ASSERT_FALSE(read_pair(f[0], f[1]));
    for (int s = 0; s < 2; s++) {
      // contents_used includes an appended newline, so the expected bytes need it too, as after
      // the cut to "row 1".
      std::string want = read[s];
      if (want.back() != '\n')
        want += '\n';
      EXPECT_TRUE(bytes(*f[s]) == want) << "side " << s << " as read";
    }
    const bool same = read[0] == read[1];
    // The buffer is shared exactly when both sides delivered the same bytes, which here is so in
    // the two positioned cases.
    EXPECT_EQ(f[0]->contents == f[1]->contents, same);
    EXPECT_EQ(f[0]->prefix_line_count, c.prefix_lines);
    EXPECT_EQ(f[0]->compared_line_count + f[1]->compared_line_count == 0, same);
  }
}

} // namespace
} // namespace input_test
