// The word-level comparison behind the emphasis of changed words.
//
// A line is cut into words: runs of letters and digits, runs of white
// space, and single other bytes.  Bytes from 0x80 up count as letters, so
// a multibyte character is never cut and the ranges always fall between
// characters.  After the common leading and trailing words are set
// aside, a longest common subsequence of the remaining words is found by
// the table method; what it leaves out is reported as changed.
//
// The ignore options shape the words compared, so that a difference the
// comparison of lines ignores is never emphasised: under -i words match
// whatever their case; under -b any two runs of white space match and
// white space at the end of a line is left out, as it is under -Z; under
// -w white space is left out everywhere; under --strip-trailing-cr a
// carriage return at the end of a line is left out.  A left-out byte is
// never part of a reported range.
//
// Cost: linear for the trimming, then (n + 1) x (m + 1) table cells for
// the n and m remaining words, at most cell_limit of them (4 MB); a pair
// past that counts its whole middle as changed.  Lines longer than
// word_diff_line_limit are not compared.  Buffers are reused per thread.
#include "word_diff.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "kelvo.h"

namespace
{

constexpr size_t cell_limit = size_t(1) << 21;

struct token {
  uint32_t begin;
  uint32_t length;
};

enum : unsigned char { other_byte, word_byte, space_byte };

constexpr unsigned char byte_kind(unsigned char c)
{
  if (('0' <= c && c <= '9') || ('A' <= c && c <= 'Z') || ('a' <= c && c <= 'z') || c >= 0x80)
    return word_byte;
  if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f')
    return space_byte;
  return other_byte;
}

bool is_space_token(std::string_view s, const token &t)
{
  return byte_kind(static_cast<unsigned char>(s[t.begin])) == space_byte;
}

void cut_words(std::string_view s, scratch<token> *tokens)
{
  tokens->clear();
  size_t n = s.size();
  if (strip_trailing_cr && n && s[n - 1] == '\r')
    n--;
  size_t i = 0;
  while (i < n) {
    unsigned char kind = byte_kind(static_cast<unsigned char>(s[i]));
    size_t j = i + 1;
    if (kind != other_byte)
      while (j < n && byte_kind(static_cast<unsigned char>(s[j])) == kind)
        j++;
    if (kind != space_byte || ignore_white_space != ws_all)
      tokens->push_back({uint32_t(i), uint32_t(j - i)});
    i = j;
  }
  bool trailing = ignore_white_space == ws_trailing ||
                  ignore_white_space == ws_tab_and_trailing ||
                  ignore_white_space == ws_space_change;
  if (trailing && !tokens->empty() && is_space_token(s, tokens->back()))
    tokens->size--;
}

bool same(std::string_view a, const token &x, std::string_view b, const token &y)
{
  if (ignore_white_space == ws_space_change && is_space_token(a, x) && is_space_token(b, y))
    return true;
  if (x.length != y.length)
    return false;
  if (memcmp(a.data() + x.begin, b.data() + y.begin, x.length) == 0)
    return true;
  if (!ignore_case)
    return false;
  for (size_t k = 0; k < x.length; k++)
    if (tolower(static_cast<unsigned char>(a[x.begin + k])) !=
        tolower(static_cast<unsigned char>(b[y.begin + k])))
      return false;
  return true;
}

void add_range(scratch<word_range> *ranges, const token &t)
{
  if (!ranges->empty() && ranges->back().end == t.begin)
    ranges->back().end = t.begin + t.length;
  else
    ranges->push_back({t.begin, size_t(t.begin) + t.length});
}

thread_local scratch<token> tokens_a, tokens_b;
thread_local scratch<uint16_t> table;

} // namespace

bool diff_words(std::string_view a, std::string_view b, scratch<word_range> *ranges_a,
                scratch<word_range> *ranges_b)
{
  ranges_a->clear();
  ranges_b->clear();
  if (a.size() > word_diff_line_limit || b.size() > word_diff_line_limit || a.empty() || b.empty())
    return false;
  scratch<token> &ta = tokens_a, &tb = tokens_b;
  cut_words(a, &ta);
  cut_words(b, &tb);

  size_t n = ta.size, m = tb.size;
  size_t head = 0;
  while (head < n && head < m && same(a, ta[head], b, tb[head]))
    head++;
  size_t tail = 0;
  while (tail < n - head && tail < m - head && same(a, ta[n - 1 - tail], b, tb[m - 1 - tail]))
    tail++;
  size_t common = 0;
  for (size_t k = 0; k < head; k++)
    common += ta[k].length;
  for (size_t k = 0; k < tail; k++)
    common += ta[n - 1 - k].length;

  // The middle words: a[head, n - tail) against b[head, m - tail).
  size_t rows = n - head - tail, cols = m - head - tail;
  const token *ma = ta.data + head, *mb = tb.data + head;
  if (rows && cols && (rows + 1) * (cols + 1) <= cell_limit) {
    // cell(i, j): the longest common subsequence of ma[i..] and mb[j..].
    size_t width = cols + 1;
    table.assign((rows + 1) * width, 0);
    auto cell = [&](size_t i, size_t j) -> uint16_t & { return table[i * width + j]; };
    for (size_t i = rows; i-- > 0;)
      for (size_t j = cols; j-- > 0;)
        cell(i, j) = same(a, ma[i], b, mb[j]) ? uint16_t(cell(i + 1, j + 1) + 1)
                     : cell(i + 1, j) >= cell(i, j + 1) ? cell(i + 1, j)
                                                        : cell(i, j + 1);
    size_t i = 0, j = 0;
    while (i < rows && j < cols) {
      if (same(a, ma[i], b, mb[j]) && cell(i, j) == cell(i + 1, j + 1) + 1) {
        common += ma[i].length;
        i++, j++;
      } else if (cell(i + 1, j) >= cell(i, j + 1)) {
        add_range(ranges_a, ma[i++]);
      } else {
        add_range(ranges_b, mb[j++]);
      }
    }
    for (; i < rows; i++)
      add_range(ranges_a, ma[i]);
    for (; j < cols; j++)
      add_range(ranges_b, mb[j]);
  } else {
    for (size_t i = 0; i < rows; i++)
      add_range(ranges_a, ma[i]);
    for (size_t j = 0; j < cols; j++)
      add_range(ranges_b, mb[j]);
  }

  // Less than a third in common: 2 * common / (|a| + |b|) < 1 / 3.
  if (6 * common < a.size() + b.size()) {
    ranges_a->clear();
    ranges_b->clear();
    return false;
  }
  return true;
}
