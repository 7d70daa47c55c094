// Generated pairs of small files through the whole input stage: the line
// table must give back each file, the trimmed ends must be common to both
// sides, and two lines must share a class exactly when a reference rule
// says they are equal.
#include <algorithm>
#include <map>

#include "input_fixture.h"

namespace input_test
{
namespace
{

using PropertyTest = InputTest;

struct generator {
  seeded_draws next;
  std::string text(size_t lines)
  {
    static const char alphabet[] = {'a', 'b', 'A', ' ', '\t', '\r'};
    std::string s;
    for (size_t i = 0; i < lines; i++) {
      for (uint64_t n = next(5); n > 0; n--)
        s += alphabet[next(sizeof alphabet)];
      s += '\n';
    }
    if (next(3) == 0 && !s.empty())
      s.pop_back(); // no final newline
    return s;
  }
  // The text with a few lines replaced, inserted or removed.
  std::string edit(const std::string &s)
  {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < s.size()) {
      size_t nl = s.find('\n', at);
      size_t end = nl == std::string::npos ? s.size() : nl + 1;
      lines.push_back(s.substr(at, end - at));
      at = end;
    }
    for (uint64_t n = next(3); n > 0 && !lines.empty(); n--) {
      size_t k = next(lines.size());
      switch (next(3)) {
      case 0:
        lines[k] = text(1);
        break;
      case 1:
        lines.insert(lines.begin() + static_cast<long>(k), text(1));
        break;
      default:
        lines.erase(lines.begin() + static_cast<long>(k));
      }
    }
    std::string out;
    for (const auto &l : lines)
      out += l;
    return out;
  }
};

// The line as the reference rule sees it; an incomplete last line stays
// apart where the newline is not ignored.
std::string reference_key(std::string l, bool incomplete)
{
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  if (ignore_case)
    for (char &c : l)
      c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  std::string key;
  switch (ignore_white_space) {
  case ws_all:
    for (char c : l)
      if (!space(c))
        key += c;
    break;
  case ws_space_change:
    for (size_t i = 0; i < l.size(); i++) {
      if (space(l[i])) {
        while (i + 1 < l.size() && space(l[i + 1]))
          i++;
        if (i + 1 < l.size())
          key += ' ';
      } else {
        key += l[i];
      }
    }
    break;
  case ws_trailing:
    key = l.substr(0, l.find_last_not_of(" \t\r") + 1);
    break;
  default:
    key = l;
  }
  bool apart = incomplete && output_style != style_ed &&
               (ignore_white_space == ws_none || ignore_white_space == ws_tab_expansion);
  return apart ? key + '\x01' : key;
}

// Number of line pairs on which classes and the reference disagree.
int class_disagreements(const input_file *sides[2], bool ignore_incomplete_rule)
{
  std::vector<std::pair<std::string, lin>> all;
  for (int s = 0; s < 2; s++) {
    const input_file &f = *sides[s];
    for (lin i = 0; i < f.compared_line_count; i++) {
      std::string l(f.line_starts[i], f.line_starts[i + 1]);
      bool incomplete =
          f.lacks_final_newline && f.line_starts[i + 1] == contents_bytes(f) + f.contents_used - 1;
      if (!l.empty() && l.back() == '\n')
        l.pop_back();
      all.push_back({reference_key(l, incomplete && !ignore_incomplete_rule), f.line_classes[i]});
    }
  }
  int wrong = 0;
  for (size_t i = 0; i < all.size(); i++)
    for (size_t j = 0; j < i; j++)
      wrong += (all[i].first == all[j].first) != (all[i].second == all[j].second);
  return wrong;
}

TEST_F(PropertyTest, GeneratedPairs)
{
  generator g{11};
  no_kelvo_means_no_output = false; // every line is kept in the table
  int corrupted_caught = 0;
  for (int round = 0; round < 600; round++) {
    const ws_mode_t modes[] = {ws_none, ws_trailing, ws_space_change, ws_all};
    ignore_white_space = modes[g.next(4)];
    ignore_case = g.next(2);
    output_style = g.next(3) ? style_normal : style_ed;
    horizon_lines = static_cast<lin>(g.next(3));
    text = true;
    std::string side0 = g.text(g.next(8));
    std::string side1 = g.edit(side0);
    if (!side1.empty() && g.next(4) == 0) {
      // Only the final newline differs at the end.
      if (side1.back() == '\n')
        side1.pop_back();
      else
        side1 += '\n';
    }
    SCOPED_TRACE(::testing::Message() << "round " << round);
    input_file *a = regular(side0);
    input_file *b = regular(side1);
    ASSERT_FALSE(read_pair(a, b));
    const input_file *sides[2] = {a, b};
    const std::string original[2] = {side0, side1};
    for (int s = 0; s < 2; s++) {
      const input_file &f = *sides[s];
      // The table gives back the file, the appended newline only where
      // ed-style output keeps it.
      std::string expected = original[s];
      if (f.lacks_final_newline && output_style == style_ed)
        expected += '\n';
      ASSERT_EQ(f.line_starts_origin, -f.prefix_line_count);
      std::string rebuilt;
      for (lin k = f.line_starts_origin; k < f.known_line_count; k++)
        rebuilt += line(f, k);
      ASSERT_EQ(rebuilt, expected);
      ASSERT_LE(f.prefix_stop, f.suffix_start);
    }
    // The trimmed ends are common to both sides.
    lin prefix = offset(*a, a->prefix_stop);
    ASSERT_EQ(prefix, offset(*b, b->prefix_stop));
    ASSERT_EQ(bytes(*a).substr(0, prefix), bytes(*b).substr(0, prefix));
    std::string suffix0 = bytes(*a).substr(offset(*a, a->suffix_start));
    std::string suffix1 = bytes(*b).substr(offset(*b, b->suffix_start));
    ASSERT_EQ(suffix0, suffix1);
    ASSERT_EQ(class_disagreements(sides, false), 0);
    corrupted_caught += class_disagreements(sides, true) > 0;
  }
  // The class check can fail: without the rule for incomplete last lines
  // the reference disagrees somewhere.
  EXPECT_GT(corrupted_caught, 0);
}

} // namespace
} // namespace input_test
