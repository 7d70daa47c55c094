// The pairing of changed lines by likeness, for the emphasis of changed
// words (color.cc) and the finding of moved lines that were edited
// (moved_lines.cc).
//
// A line's sketch is the multiset of its words (runs of letters and
// digits, and single other bytes; white space left out), each kept as a
// hash of its bytes (folded to lower case under -i) beside its length,
// sorted.  The likeness of two lines is twice the bytes of the words
// their multisets share over the bytes of the words of both, so it does
// not care where a word moved inside the line.
//
// Inside a run of n old and m new changed lines, the pairing is the
// alignment that keeps order and has the largest total likeness over the
// pairs that reach partner_likeness, found by the table method over the
// n x m pairs.  Cost: one sketch per line, then n x m scores, each a
// merge of two sketches.  A run past pair_cell_limit pairs, or whose
// scores would visit more than pair_work_limit words, pairs line k of
// one side with line k of the other when they are alike enough, so a
// long run costs no more than a linear pass.  Buffers are reused per
// thread.
#include "line_pairing.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "scratch.h"
#include "word_diff.h"

namespace
{

constexpr size_t pair_cell_limit = size_t(1) << 16;
constexpr size_t pair_work_limit = size_t(1) << 22;

struct sketch {
  size_t first;  // in the word pool
  size_t count;  // words
  size_t weight; // their bytes
};

bool is_word_byte(unsigned char c)
{
  return ('0' <= c && c <= '9') || ('A' <= c && c <= 'Z') || ('a' <= c && c <= 'z') || c >= 0x80;
}

bool is_space_byte(unsigned char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Appends the sorted words of s to pool.  A line too long for the word
// comparison keeps no words, so it is like nothing but itself unseen.
sketch make_sketch(std::string_view s, scratch<uint64_t> *pool)
{
  sketch k = {pool->size, 0, 0};
  if (s.size() > word_diff_line_limit) {
    k.weight = s.size();
    return k;
  }
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (is_space_byte(c)) {
      i++;
      continue;
    }
    size_t j = i + 1;
    if (is_word_byte(c))
      while (j < n && is_word_byte(static_cast<unsigned char>(s[j])))
        j++;
    uint32_t hash = 2166136261u;
    for (size_t p = i; p < j; p++) {
      unsigned char b = static_cast<unsigned char>(s[p]);
      if (ignore_case)
        b = static_cast<unsigned char>(tolower(b));
      hash = (hash ^ b) * 16777619u;
    }
    pool->push_back(uint64_t(hash) << 32 | uint64_t(j - i));
    k.weight += j - i;
    i = j;
  }
  k.count = pool->size - k.first;
  std::sort(pool->data + k.first, pool->data + pool->size);
  return k;
}

unsigned score(const scratch<uint64_t> &pool, const sketch &a, const sketch &b)
{
  size_t total = a.weight + b.weight;
  if (total == 0)
    return likeness_scale;
  const uint64_t *p = pool.data + a.first, *pe = p + a.count;
  const uint64_t *q = pool.data + b.first, *qe = q + b.count;
  size_t common = 0;
  while (p < pe && q < qe) {
    if (*p < *q)
      p++;
    else if (*q < *p)
      q++;
    else {
      common += size_t(*p & 0xffffffffu);
      p++, q++;
    }
  }
  return unsigned(2 * common * likeness_scale / total);
}

struct pairing {
  const char *const *table0 = nullptr;
  const char *const *table1 = nullptr;
  lin first0 = 0, count0 = -1, first1 = 0, count1 = -1;
  scratch<lin> partners; // count0 new line numbers, then count1 old ones
};

thread_local pairing kept;
thread_local scratch<uint64_t> pool;
thread_local scratch<sketch> sketches;
thread_local scratch<uint16_t> scores;
thread_local scratch<uint32_t> best;

void pair_run(pairing *r)
{
  size_t n = size_t(r->count0), m = size_t(r->count1);
  r->partners.assign(n + m, -1);
  lin *to_new = r->partners.data, *to_old = r->partners.data + n;
  pool.clear();
  sketches.clear();
  size_t words0 = 0, words1 = 0;
  for (size_t i = 0; i < n; i++) {
    sketches.push_back(make_sketch(text_of(0, r->first0 + lin(i)), &pool));
    words0 += sketches.back().count;
  }
  for (size_t j = 0; j < m; j++) {
    sketches.push_back(make_sketch(text_of(1, r->first1 + lin(j)), &pool));
    words1 += sketches.back().count;
  }
  const sketch *old_k = sketches.data, *new_k = sketches.data + n;
  auto join = [&](size_t i, size_t j) {
    to_new[i] = r->first1 + lin(j);
    to_old[j] = r->first0 + lin(i);
  };

  bool small = n * m <= pair_cell_limit && m * words0 + n * words1 <= pair_work_limit;
  if (!small) {
    for (size_t k = 0; k < n && k < m; k++)
      if (score(pool, old_k[k], new_k[k]) >= partner_likeness)
        join(k, k);
    return;
  }

  // best(i, j): the largest total likeness of a pairing of old lines from
  // i and new lines from j.
  size_t width = m + 1;
  scores.assign(n * m, 0);
  best.assign((n + 1) * width, 0);
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;) {
      unsigned s = score(pool, old_k[i], new_k[j]);
      scores[i * m + j] = uint16_t(s);
      uint32_t b = std::max(best[(i + 1) * width + j], best[i * width + j + 1]);
      if (s >= partner_likeness)
        b = std::max(b, s + best[(i + 1) * width + j + 1]);
      best[i * width + j] = b;
    }
  size_t i = 0, j = 0;
  while (i < n && j < m) {
    unsigned s = scores[i * m + j];
    if (s >= partner_likeness && best[i * width + j] == s + best[(i + 1) * width + j + 1]) {
      join(i, j);
      i++, j++;
    } else if (best[(i + 1) * width + j] >= best[i * width + j + 1]) {
      i++;
    } else {
      j++;
    }
  }
}

} // namespace

std::string_view text_of(int side, lin k)
{
  const char *const *line = &files[side].line_starts[k];
  size_t length = size_t(line[1] - line[0]);
  if (length && line[1][-1] == '\n')
    length--;
  return {line[0], length};
}

unsigned line_likeness(std::string_view a, std::string_view b)
{
  pool.clear();
  sketch ka = make_sketch(a, &pool);
  sketch kb = make_sketch(b, &pool);
  return score(pool, ka, kb);
}

lin line_partner(lin first0, lin count0, lin first1, lin count1, int side, lin index)
{
  pairing &r = kept;
  if (r.table0 != files[0].line_starts || r.table1 != files[1].line_starts || r.first0 != first0 ||
      r.count0 != count0 || r.first1 != first1 || r.count1 != count1) {
    r.table0 = files[0].line_starts;
    r.table1 = files[1].line_starts;
    r.first0 = first0, r.count0 = count0, r.first1 = first1, r.count1 = count1;
    pair_run(&r);
  }
  return side == 0 ? r.partners[size_t(index - first0)]
                   : r.partners[size_t(count0 + (index - first1))];
}

void forget_line_partners()
{
  kept.table0 = kept.table1 = nullptr;
  kept.count0 = kept.count1 = -1;
}
