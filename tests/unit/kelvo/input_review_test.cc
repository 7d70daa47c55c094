// Second look at the input stage's shortcuts: the class numbers against
// a literal chain-walking reference over hundreds of lines (hashing ahead
// of classing must not change which record a line joins, nor the bucket
// of an incomplete last line), and the identical-large-file path on files
// that change size while they are read or whose descriptor does not
// start at 0.
#include <algorithm>

#include "input_fixture.h"

namespace input_test
{
namespace
{

using ReviewTest = InputTest;

// The hash of a line as the class table defines it: rotate left by 7
// and add each byte let through, tabs expanded to blanks byte by byte.
uint64_t reference_hash(const std::string &line)
{
  auto step = [](uint64_t h, unsigned char c) { return ((h << 7) | (h >> 57)) + c; };
  auto space = [](unsigned char c) { return isspace(c) != 0 || c == '\n'; };
  auto let = [](unsigned char c) {
    return ignore_case ? static_cast<unsigned char>(tolower(c)) : c;
  };
  const std::string s = line + '\n';
  uint64_t h = 0;
  lin column = 0;
  bool expand = ignore_white_space == ws_tab_expansion || ignore_white_space == ws_tab_and_trailing;
  bool trailing = ignore_white_space == ws_trailing || ignore_white_space == ws_tab_and_trailing;
  for (size_t i = 0; s[i] != '\n'; i++) {
    unsigned char c = static_cast<unsigned char>(s[i]);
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
    for (size_t r = records.size(); r-- > 0;) {
      const record &e = records[r];
      if (e.apart != apart[i] || e.hash != h)
        continue;
      bool same_length = e.text.size() == t.size();
      if ((same_length && e.text == t) ||
          (same_length && (ignore_case || ignore_white_space != ws_none) &&
           !lines_differ(e.text.c_str(), t.c_str())) ||
          (!same_length && ignore_white_space != ws_none &&
           !lines_differ(e.text.c_str(), t.c_str()))) {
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

TEST_F(ReviewTest, ClassesMatchAChainWalkingReference)
{
  // Blanks, tabs and carriage returns in short lines make many lines
  // equal under one mode but not another; carriage returns move the
  // column in the hash but not in the line comparison.
  const char alphabet[] = {'a', 'b', 'A', ' ', ' ', '\t', '\r', ' '};
  uint64_t state = 11;
  auto next = [&state](uint64_t n) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (state >> 33) % n;
  };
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
        ASSERT_EQ(got, want) << "mode " << mode << " case " << fold << " round " << round;
        EXPECT_EQ(a->class_limit,
                  static_cast<lin>(*std::max_element(want.begin(), want.end())) + 1);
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
TEST_F(ReviewTest, LargeFilesThatChangeWhileRead)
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
        f[s] = regular("row X\n" + body);
        ASSERT_EQ(lseek(fds.back(), c.position, SEEK_SET), c.position);
        f[s]->status.st_size -= c.position; // as the front end does for "-"
      } else {
        f[s] = regular(body);
      }
      if (s != c.side)
        continue;
      if (!c.grown.empty()) {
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
      std::string want = read[s];
      if (want.back() != '\n')
        want += '\n';
      EXPECT_TRUE(bytes(*f[s]) == want) << "side " << s << " as read";
    }
    const bool same = read[0] == read[1];
    EXPECT_EQ(f[0]->contents == f[1]->contents, same);
    EXPECT_EQ(f[0]->prefix_line_count, c.prefix_lines);
    EXPECT_EQ(f[0]->compared_line_count + f[1]->compared_line_count == 0, same);
  }
}

} // namespace
} // namespace input_test
