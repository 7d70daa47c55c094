// The threaded line classing against the one-thread loop on generated
// pairs: the same line tables (starts from the first prefix slot kept to
// the last suffix line known), the same class of every compared line, the
// same class limit.  Inputs mix few and many distinct lines, incomplete
// last lines on either side, empty middles, ed-style listings (which keep
// the appended newline) and context lengths.
#include "input_fixture.h"

namespace input_test
{
namespace
{

struct ThreadedClassesTest : InputTest {
  // Classes the pair on the one-thread loop and through class_lines_in_parts
  // (the one-thread loop when that declines) and expects the same tables
  // and classes on both sides; true when the threads took the pair.
  bool expect_as_one_thread(const std::string &a, const std::string &b, int threads,
                            size_t least_bytes);
};

struct side_tables {
  std::vector<lin> starts; // offsets from line_starts_origin to known_line_count
  std::vector<lin> classes;
  lin origin, compared, known, prefix_lines, limit;
  bool operator==(const side_tables &) const = default;
};

side_tables tables_of(const input_file &f)
{
  side_tables t;
  for (lin i = f.line_starts_origin; i <= f.known_line_count; i++)
    t.starts.push_back(f.line_starts[i] - contents_bytes(f));
  t.classes.assign(f.line_classes, f.line_classes + f.compared_line_count);
  t.origin = f.line_starts_origin;
  t.compared = f.compared_line_count;
  t.known = f.known_line_count;
  t.prefix_lines = f.prefix_line_count;
  t.limit = f.class_limit;
  return t;
}

std::string generated(seeded_draws &draw, size_t lines, uint64_t vocabulary, bool complete)
{
  std::string text;
  for (size_t i = 0; i < lines; i++) {
    const uint64_t w = draw(vocabulary);
    text += w == 0 ? "" : "line " + std::to_string(w) + std::string(draw(3), ' ');
    text += '\n';
  }
  if (!complete && !text.empty())
    text.pop_back();
  return text;
}

// side 1: side 0 with scattered edits.
std::string edited(seeded_draws &draw, const std::string &base, uint64_t vocabulary, uint64_t rate,
                   bool complete)
{
  std::string out;
  size_t at = 0;
  while (at < base.size()) {
    size_t nl = base.find('\n', at);
    size_t end = nl == std::string::npos ? base.size() : nl + 1;
    const uint64_t roll = draw(rate);
    if (roll == 0)
      out += "new " + std::to_string(draw(vocabulary)) + "\n";
    if (roll != 1)
      out.append(base, at, end - at);
    at = end;
  }
  if (!out.empty() && out.back() == '\n' && !complete)
    out.pop_back();
  if (!out.empty() && out.back() != '\n' && complete)
    out += '\n';
  return out;
}

bool ThreadedClassesTest::expect_as_one_thread(const std::string &a, const std::string &b,
                                               int threads, size_t least_bytes)
{
  input_file *one[2] = {regular(a), regular(b)};
  EXPECT_FALSE(read_pair(one[0], one[1]));
  input_file *parts[2] = {regular(a), regular(b)};
  input_file sides[2] = {*parts[0], *parts[1]};
  EXPECT_FALSE(sip(&sides[0], text));
  EXPECT_FALSE(sip(&sides[1], text));
  find_identical_ends(sides);
  const bool threaded = class_lines_in_parts(sides, threads, least_bytes);
  if (!threaded)
    build_line_classes(sides); // an empty middle: nothing for threads
  *parts[0] = sides[0];
  *parts[1] = sides[1];
  for (int f = 0; f < 2; f++) {
    SCOPED_TRACE(f == 0 ? "side 0" : "side 1");
    EXPECT_TRUE(tables_of(*one[f]) == tables_of(*parts[f]));
    EXPECT_EQ(classes(*one[f]), classes(*parts[f]));
  }
  return threaded;
}

TEST_F(ThreadedClassesTest, SameTablesAsOneThread)
{
  seeded_draws draw{20261221};
  int threaded_runs = 0;
  for (int round = 0; round < 120; round++) {
    const size_t lines = round % 10 == 0 ? draw(4) : 1 + draw(3000);
    const uint64_t vocabulary = round % 3 == 0 ? 4 : round % 3 == 1 ? 200 : 1000000;
    const bool complete0 = draw(3) != 0, complete1 = draw(3) != 0;
    const std::string a = generated(draw, lines, vocabulary, complete0);
    std::string b = round % 7 == 0 ? generated(draw, lines, vocabulary, complete1)
                                   : edited(draw, a, vocabulary, 2 + draw(40), complete1);
    output_style = round % 5 == 0 ? style_ed : style_normal;
    context = static_cast<lin>(draw(4));
    no_kelvo_means_no_output = round % 4 != 0;
    const int threads = 2 + static_cast<int>(draw(7));
    SCOPED_TRACE(::testing::Message() << "round " << round << ", " << threads << " threads");

    // A least size of 0 also numbers the classes on the threads.
    threaded_runs += expect_as_one_thread(a, b, threads, round % 2);
  }
  EXPECT_GT(threaded_runs, 80);
}

// Blocks inserted and deleted on side 1 far beyond the follower's reach,
// lines of every length around a word with zero bytes and newline-like
// bytes in them, lines that differ only in a trailing zero byte, long
// lines and runs of one repeated line: the copies and the follower must
// leave every class as the one-thread loop gives it.
TEST_F(ThreadedClassesTest, CopiesAndFollowedLinesKeepTheirClasses)
{
  seeded_draws draw{7411};
  text = true; // zero bytes are data here
  auto line = [&](uint64_t w) {
    std::string text;
    switch (w % 5) {
    case 0: // 0 to 17 bytes, some of them zero or high
      for (uint64_t n = draw(18); n > 0; n--)
        text += "a\0\x8b\x0b\xff"[draw(5)];
      break;
    case 1:
      text = "ab" + std::string(draw(2), '\0');
      break;
    case 2:
      text = std::string(5000 + draw(3), 'x');
      break;
    case 3:
      text = "}";
      break;
    default:
      text = "line " + std::to_string(draw(100000));
    }
    return text + '\n';
  };
  for (int round = 0; round < 40; round++) {
    std::vector<std::string> base;
    for (int i = 0, n = 200 + static_cast<int>(draw(6000)); i < n; i++)
      base.push_back(line(draw(1000)));
    std::string a, b;
    for (const std::string &l : base)
      a += l;
    for (size_t i = 0; i < base.size(); i++) {
      const uint64_t roll = draw(900);
      if (roll == 0)
        i += draw(6000); // a deleted block, often past the far look
      else if (roll == 1)
        for (uint64_t n = draw(200); n > 0; n--)
          b += line(draw(1000));
      else if (roll == 2)
        b += base[draw(base.size())]; // a moved line
      if (i < base.size())
        b += base[i];
    }
    if (round % 3 == 1 && !a.empty())
      a.pop_back();
    if (round % 4 == 2 && !b.empty())
      b.pop_back();
    output_style = round % 5 == 0 ? style_ed : style_normal;
    SCOPED_TRACE(::testing::Message() << "round " << round);

    expect_as_one_thread(a, b, 2 + static_cast<int>(draw(5)), round % 2 ? 0 : 4096);
  }
}

// Lines of the same bytes where one lacks its newline: apart unless an
// ed-style listing keeps the appended newline.
TEST_F(ThreadedClassesTest, IncompleteLastLines)
{
  const std::string cases[][2] = {
      {"x\ny\nz", "y\nz\nz"}, {"z\nz", "z\nz\n"}, {"a\nz\n", "b\nz"}, {"z", "z"}, {"q\nz", "z\nq"},
      {"p\nz", "p\nz\nw\n"}, {"p\nz\nw\n", "p\nz"}, {"r\nz\nz", "s\nz\nz\nz\n"}};
  for (output_style_t style : {style_normal, style_ed}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(c[0] + " | " + c[1]);
      output_style = style;
      expect_as_one_thread(c[0], c[1], 3, 0);
    }
  }
}

// The options that loosen equality, and a single thread, leave the work
// to the one-thread loop.
TEST_F(ThreadedClassesTest, DeclinedWhenEqualityIsLooser)
{
  for (int option = 0; option < 3; option++) {
    ignore_case = option == 1;
    ignore_white_space = option == 2 ? ws_all : ws_none;
    input_file *parts[2] = {regular("a\nb\n"), regular("a\nc\n")};
    input_file sides[2] = {*parts[0], *parts[1]};
    sip(&sides[0], false);
    sip(&sides[1], false);
    find_identical_ends(sides);
    EXPECT_EQ(class_lines_in_parts(sides, 4, 0), option == 0);
    EXPECT_FALSE(option == 0 && class_lines_in_parts(sides, 1, 0));
    if (option != 0)
      build_line_classes(sides);
    *parts[0] = sides[0];
    *parts[1] = sides[1];
  }
}

} // namespace
} // namespace input_test
