// The threaded line classing against the one-thread loop on generated
// pairs: the same line tables (starts from the first prefix slot kept to
// the last suffix line known), the same class of every compared line, the
// same class limit.  Inputs mix few and many distinct lines, incomplete
// last lines on either side, empty middles, ed-style listings (which keep
// the appended newline) and context lengths.
#include <cctype>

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

// The lean tables a large pair takes under an address-space limit (tags
// only until widened, the shards listed and searched a group at a time,
// on one thread too) give the classes of the one-thread loop.
TEST_F(ThreadedClassesTest, LeanTablesAsUnderALimit)
{
  seeded_draws draw{4127};
  lean_as_if_limited = true;
  int threaded_runs = 0;
  for (int round = 0; round < 30; round++) {
    const size_t lines = round % 10 == 0 ? draw(4) : 1 + draw(3000);
    const uint64_t vocabulary = round % 3 == 0 ? 4 : round % 3 == 1 ? 200 : 1000000;
    const std::string a = generated(draw, lines, vocabulary, draw(3) != 0);
    const std::string b = edited(draw, a, vocabulary, 2 + draw(40), draw(3) != 0);
    output_style = round % 5 == 0 ? style_ed : style_normal;
    context = static_cast<lin>(draw(4));
    no_kelvo_means_no_output = round % 4 != 0;
    const int threads = 1 + static_cast<int>(draw(8));
    SCOPED_TRACE(::testing::Message() << "round " << round << ", " << threads << " threads");
    threaded_runs += expect_as_one_thread(a, b, threads, 0);
  }
  lean_as_if_limited = false;
  EXPECT_GT(threaded_runs, 22);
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

// Every white-space and case option, alone and combined, with tabs every
// 8 and every 3 columns and with carriage returns stripped: pairs whose
// lines differ only in what the option ignores (case, runs and kinds of
// white space, white space at either end, tabs against blanks, carriage
// returns and backspaces, which tab expansion counts in columns), and
// lines that the one-thread hash cannot tell apart (leading zero bytes add
// nothing to it, and under tab expansion a carriage return before a tab
// gives the hash of different columns).
TEST_F(ThreadedClassesTest, EveryOptionGivesTheOneThreadClasses)
{
  struct setting {
    ws_mode_t white_space;
    bool fold;
    bool strip_cr;
  };
  const setting settings[] = {
      {ws_none, true, false},          {ws_all, false, false},
      {ws_all, true, false},           {ws_space_change, false, false},
      {ws_space_change, true, false},  {ws_trailing, false, false},
      {ws_trailing, true, false},      {ws_tab_expansion, false, false},
      {ws_tab_expansion, true, false}, {ws_tab_and_trailing, false, false},
      {ws_tab_and_trailing, true, false}, {ws_none, false, true},
      {ws_space_change, false, true},  {ws_all, true, true},
  };
  seeded_draws draw{90210};
  text = true; // zero bytes are data here
  const char *const words[] = {"foo", "Foo", "FOO", "bar", "x", "X", "}", "if (a)", "{"};
  const char *const blanks[] = {" ", "  ", "\t", " \t", "\t ", "\v", "\f", "\r\t", "\b\t"};
  auto blank = [&] { return std::string(blanks[draw(std::size(blanks))]); };
  // The words of line w, written out with spacing and case drawn anew:
  // two renderings of one w differ only in what the options ignore.
  auto rendering = [&](uint64_t w) {
    seeded_draws shape{w};
    std::string line = draw(8) == 0 ? blank() : "";
    if (draw(40) == 0)
      line = std::string(1 + draw(2), '\0') + line;
    for (uint64_t n = 1 + shape(4); n > 0; n--) {
      std::string word = words[shape(std::size(words))];
      if (draw(6) == 0)
        for (char &ch : word)
          ch = static_cast<char>(draw(2) ? toupper(ch) : tolower(ch));
      line += word;
      if (n > 1)
        line += draw(5) == 0 ? "" : blank();
    }
    if (draw(6) == 0)
      line += blank();
    if (draw(8) == 0)
      line += '\r';
    if (draw(30) == 0)
      line += std::string(70 + draw(4), ' ');
    return line + '\n';
  };
  int threaded_runs = 0;
  for (int round = 0; round < 2 * static_cast<int>(std::size(settings)); round++) {
    const setting &set = settings[round % std::size(settings)];
    ignore_white_space = set.white_space;
    ignore_case = set.fold;
    strip_trailing_cr = set.strip_cr;
    tabsize = round % 3 == 2 ? 3 : 8;
    const uint64_t vocabulary = round % 2 ? 30 : 3000;
    std::string a, b;
    for (int n = 200 + static_cast<int>(draw(2500)); n > 0; n--) {
      const uint64_t w = draw(vocabulary);
      a += rendering(w);
      const uint64_t roll = draw(10);
      if (roll == 0)
        b += rendering(draw(vocabulary));
      if (roll != 1)
        b += roll < 5 ? rendering(w) : a.substr(a.rfind('\n', a.size() - 2) + 1);
    }
    if (round % 4 == 1)
      a.pop_back();
    if (round % 3 == 1)
      b.pop_back();
    output_style = round % 5 == 0 ? style_ed : style_normal;
    SCOPED_TRACE(::testing::Message() << "round " << round << ", white space " << set.white_space
                                      << (set.fold ? ", case" : "")
                                      << (set.strip_cr ? ", carriage returns" : "") << ", tab "
                                      << tabsize);
    threaded_runs +=
        expect_as_one_thread(a, b, 2 + static_cast<int>(draw(5)), round % 2 ? 0 : 256);
  }
  EXPECT_GE(threaded_runs, 2 * static_cast<int>(std::size(settings)) - 2);
}

// Lines equal under an option but never byte for byte, and lines of equal
// one-thread hash that are not equal, in small hand-made pairs.
TEST_F(ThreadedClassesTest, LinesEqualOnlyUnderTheOption)
{
  using namespace std::string_literals;
  struct example {
    ws_mode_t white_space;
    bool fold;
    std::string a, b;
  };
  const example examples[] = {
      {ws_none, true, "Ab\nab\nAB\nc"s, "aB\nc\nC\nab"s},
      {ws_all, false, "a b\nab\n a\tb \n\0ab\n"s, "ab\n\0a b\nb a\n\na b\n"s},
      {ws_space_change, false, "a  b\na b \n a b\nab\n"s, "a\tb\na b\n\t a \tb\na b  \n"s},
      {ws_trailing, true, "a \nA\t\na\n a\n"s, "a\n\tA\nA  \n a \n"s},
      {ws_tab_expansion, false, "\tx\n\r\tx\n\r       x\n"s, "        x\n\r        x\n\r\tx\n"s},
      {ws_tab_expansion, false, "a\b\tx\n\0\tx\n"s, "a\b      x\n\tx\n        x\n"s},
      {ws_tab_and_trailing, false, "\tx \n        x\nx\t\n"s, "        x\n\tx\nx\n"s},
  };
  text = true;
  for (const example &e : examples) {
    ignore_white_space = e.white_space;
    ignore_case = e.fold;
    for (output_style_t style : {style_normal, style_ed}) {
      output_style = style;
      SCOPED_TRACE(::testing::Message() << "white space " << e.white_space << ", case " << e.fold
                                        << ": " << e.a << " | " << e.b);
      EXPECT_TRUE(expect_as_one_thread(e.a, e.b, 3, 0));
    }
  }
}

// --strip-trailing-cr's rewrite in parts on threads gives the one-thread
// bytes and length: carriage returns before newlines, lone ones, runs of
// them before a newline and at part ends, and data with none to drop.
// Bytes before the offset the rewrite reports it began at are unchanged.
TEST_F(ThreadedClassesTest, CarriageReturnsStrippedOnThreadsAsOnOne)
{
  seeded_draws draw{1313};
  auto stripped = [](const std::string &data) {
    std::string out;
    for (size_t i = 0; i < data.size(); i++)
      if (data[i] != '\r' || data[i + 1] != '\n')
        out += data[i];
    return out;
  };
  for (int round = 0; round < 60; round++) {
    const char *const alphabets[] = {"a\r\n", "ab \r\n\n", "aaaaaaa\r", "ab\n", "\r\r\n"};
    const std::string alphabet = alphabets[round % std::size(alphabets)];
    std::string data;
    for (size_t n = draw(round < 10 ? 12 : 3000); n > 0; n--)
      data += alphabet[draw(alphabet.size())];
    data += '\n';
    const std::string expected = stripped(data);
    for (int threads : {1, 2, 3, 5, 8, 12}) {
      for (size_t least : {size_t{0}, data.size() + 1}) {
        std::string copy = data + std::string(8, '\0');
        size_t first_changed = 0;
        const size_t used = strip_carriage_returns(copy.data(), data.size(), threads, least,
                                                   &first_changed);
        SCOPED_TRACE(::testing::Message() << "round " << round << ", " << threads
                                          << " threads, least " << least);
        EXPECT_EQ(copy.substr(0, used), expected);
        EXPECT_LE(first_changed, used);
        EXPECT_EQ(copy.substr(0, first_changed), data.substr(0, first_changed));
      }
    }
  }
}

// A single thread, and a pair of more lines than the threads may number,
// leave the work to the one-thread loop, which gives the same classes.
TEST_F(ThreadedClassesTest, DeclinedOnOneThreadOrTooManyLines)
{
  const std::string a = "a\nb\nc\nd\ne\nf\n", b = "a\nc\nd\ne\ng\n";
  input_file *parts[2] = {regular(a), regular(b)};
  input_file sides[2] = {*parts[0], *parts[1]};
  sip(&sides[0], false);
  sip(&sides[1], false);
  find_identical_ends(sides);
  EXPECT_FALSE(class_lines_in_parts(sides, 1, 0));
  *parts[0] = sides[0];
  *parts[1] = sides[1];

  const uint64_t saved = threaded_line_limit;
  for (uint64_t limit : {uint64_t{2}, saved}) {
    threaded_line_limit = limit; // the middles hold more lines than 2
    SCOPED_TRACE(::testing::Message() << "limit " << limit);
    EXPECT_EQ(expect_as_one_thread(a, b, 3, 0), limit == saved);
  }
  threaded_line_limit = saved;
}

} // namespace
} // namespace input_test
