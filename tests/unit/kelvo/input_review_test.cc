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

// The identical ends as the trimming rules state them, step by step, on
// the prepared bytes of both sides (a newline appended where one lacks).
struct reference_ends {
  size_t prefix0, prefix1, suffix0, suffix1;
};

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
    if (!ed_like && (lacks0 && p0 == L0) != (lacks1 && p1 == L1))
      p0--, p1--;
  }
  lin horizon = horizon_lines;
  while (p0 != 0 && (d0[p0 - 1] != '\n' || horizon-- > 0))
    p0--, p1--;
  reference_ends r{p0, p1, L0, L1};
  size_t q0 = L0, q1 = L1;
  if (ed_like || lacks0 == lacks1) {
    const size_t end0 = q0;
    size_t beg0 = p0 + (L0 > L1 ? L0 - L1 : 0);
    while (q0 != beg0) {
      q0--, q1--;
      if (d0[q0] != d1[q1]) {
        q0++, q1++;
        break;
      }
    }
    beg0 = q0;
    bool starts = (q0 == 0 || d0[q0 - 1] == '\n') && (q1 == 0 || d1[q1 - 1] == '\n');
    uint64_t counter = static_cast<uint64_t>(horizon_lines) + (starts ? 0 : 1);
    while (counter-- > 0 && q0 != end0)
      q0 = d0.find('\n', q0) + 1;
    q1 += q0 - beg0;
  }
  r.suffix0 = q0;
  r.suffix1 = q1;
  return r;
}

TEST_F(ReviewTest, EndsFollowTheTrimmingRules)
{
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
    if (shared)
      side[1] = side[0];
    ASSERT_FALSE(read_pair(a, b));
    std::string d[2];
    bool lacks[2];
    for (int s = 0; s < 2; s++) {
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
