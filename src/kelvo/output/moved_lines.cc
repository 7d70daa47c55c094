// Moved lines for --color-moved: which deleted lines come back as added
// lines elsewhere in the same pair of files, so that a reader sees a
// moved function as moved and not as one block gone and another new.
//
// Matching: each deleted and added line gets a hash of its text under
// --color-moved-ws (all white space left out; runs of it as one blank
// and none at the end; leading white space left out, the difference of
// indentation then the same on every line of a block).  A 64-bit hash
// stands for the text: a collision could only colour a line as moved,
// never change a byte of the listing.  plain colours every line whose
// hash occurs on the other side.  The other modes find blocks: walking
// the added lines in order, a block goes on while the next added line
// matches the deleted line after one of the block's candidates; a block
// starts at an added line from the deleted lines of the same text, but
// only from a text that at most candidate_limit deleted lines hold, so a
// line repeated thousands of times never starts thousands of blocks (it
// can only carry on a block started by a rarer line).  A block counts
// when its new lines hold at least block_letters letters and digits.
//
// Moved with edits: among the lines still unmatched, a run of at least
// edited_block_lines added lines whose lines each have a likeness of at
// least edited_likeness (line_pairing.cc) to the lines of a run of
// deleted lines of another change, in order, is moved too; its lines
// pair with those deleted lines for the emphasis of changed words.  The
// candidates of a start are the deleted lines whose longest word is the
// added line's, at most candidate_limit of them.
//
// zebra gives a block that directly follows another on its side the
// alternate colours; dimmed-zebra also dims the lines between a block's
// first and last.  Cost: linear in the changed lines, plus a sort of
// their hashes; memory, about 50 bytes per changed line of the pair,
// given back at the next pair.  The lines are read once before the
// listing reads them again.
//
// In a directory walk that gathers moves across its pairs
// (walk_gather.cc), each pair's changed lines also go out as records
// (moved_across.h); when the pair is listed again with lines moved to or
// from other pairs, those are marked and striped with its own blocks.
#include "moved_lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "line_pairing.h"
#include "moved_across.h"

moved_mode color_moved = moved_mode::no;
unsigned color_moved_ws = 0;
void (*moved_records_sink)(const char *bytes, size_t size);
const moved_ranges *moved_across_pairs;

namespace
{

constexpr size_t candidate_limit = moved_candidate_limit;
constexpr size_t block_letters = moved_block_letters;
constexpr size_t edited_block_lines = 3;
// Two thirds of the words' bytes shared: a line with one name or one
// number changed is well above it, a line rewritten is well below.
constexpr unsigned edited_likeness = likeness_scale * 2 / 3;

enum : unsigned char { is_moved = 1, is_alternate = 2, is_dim = 4 };

struct side_lines {
  std::vector<lin> line;      // line numbers, increasing
  std::vector<uint64_t> hash; // of the text as matched
  std::vector<lin> indent;    // columns of leading white space, -1 for a blank line
  std::vector<uint32_t> run;  // which change of the list
  std::vector<unsigned char> info;
  std::vector<lin> partner;     // for a line moved with edits, the other side's line; else -1
  std::vector<uint64_t> anchor; // the hash of its longest word, 0 for none
  void clear()
  {
    line.clear(), hash.clear(), indent.clear(), run.clear(), info.clear(), partner.clear();
    anchor.clear();
  }
};

side_lines sides[2];
bool found;
size_t cursor[2]; // the place of the line last painted on each side

bool is_blank(unsigned char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

uint64_t mix(uint64_t h)
{
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

// The hash of the longest word of a line: the key under which lines
// that may be edited copies of each other meet; never 0.
uint64_t longest_word(std::string_view t)
{
  size_t best = 0, best_at = 0;
  for (size_t i = 0; i < t.size();) {
    size_t j = i;
    while (j < t.size() && ((t[j] >= '0' && t[j] <= '9') || (t[j] >= 'A' && t[j] <= 'Z') ||
                            (t[j] >= 'a' && t[j] <= 'z') || t[j] == '_' ||
                            static_cast<unsigned char>(t[j]) >= 0x80))
      j++;
    if (j - i > best)
      best = j - i, best_at = i;
    i = j == i ? i + 1 : j;
  }
  if (best < 2 || t.size() > 4096)
    return 0;
  uint64_t h = 14695981039346656037ull;
  for (size_t k = best_at; k < best_at + best; k++)
    h = (h ^ static_cast<unsigned char>(t[k])) * 1099511628211ull;
  return mix(h) | 1;
}

void add_line(side_lines *s, int side, lin k, uint32_t run)
{
  std::string_view t = text_of(side, k);
  size_t i = 0, n = t.size();
  lin column = 0;
  while (i < n && is_blank(static_cast<unsigned char>(t[i]))) {
    column = t[i] == '\t' ? column + tabsize - column % tabsize : column + 1;
    i++;
  }
  if (!(color_moved_ws & (moved_ws_all | moved_ws_indentation)))
    i = 0;
  size_t end = n;
  if (color_moved_ws & (moved_ws_all | moved_ws_change))
    while (end > i && is_blank(static_cast<unsigned char>(t[end - 1])))
      end--;
  uint64_t h = 14695981039346656037ull;
  bool in_blank = false;
  for (; i < end; i++) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (is_blank(c) && (color_moved_ws & (moved_ws_all | moved_ws_change))) {
      in_blank = true;
      continue;
    }
    if (in_blank && (color_moved_ws & moved_ws_change) && !(color_moved_ws & moved_ws_all))
      h = (h ^ ' ') * 1099511628211ull;
    in_blank = false;
    h = (h ^ c) * 1099511628211ull;
  }
  s->line.push_back(k);
  s->hash.push_back(mix(h));
  bool blank = true;
  for (size_t b = 0; b < n && blank; b++)
    blank = is_blank(static_cast<unsigned char>(t[b]));
  s->indent.push_back(blank ? -1 : column);
  s->anchor.push_back(color_moved == moved_mode::plain ? 0 : longest_word(t));
  s->run.push_back(run);
  s->info.push_back(0);
  s->partner.push_back(-1);
}

// A candidate of a block in progress: the deleted line (its place in the
// old side's list) that the block's last added line matched, and the
// block's change of indentation (lin_none until a line that is not blank
// fixes it).
constexpr lin lin_none = LIN_MAX;
struct candidate {
  size_t old_pos;
  lin shift;
};

struct block {
  size_t new_first, old_first, count;
};

using key_index = std::vector<std::pair<uint64_t, size_t>>;

// The entries of the index holding key, or none when more than
// candidate_limit do.
std::pair<const std::pair<uint64_t, size_t> *, const std::pair<uint64_t, size_t> *>
candidates_of(const key_index &index, uint64_t key)
{
  auto lo = std::lower_bound(index.begin(), index.end(), std::make_pair(key, size_t(0)));
  auto hi = lo;
  while (hi != index.end() && hi->first == key && size_t(hi - lo) <= candidate_limit)
    ++hi;
  if (size_t(hi - lo) > candidate_limit)
    return {nullptr, nullptr};
  return {index.data() + (lo - index.begin()), index.data() + (hi - index.begin())};
}

size_t letters(int side, const side_lines &s, size_t first, size_t count)
{
  size_t n = 0;
  for (size_t p = first; p < first + count; p++)
    for (char c : text_of(side, s.line[p]))
      n += ('0' <= c && c <= '9') || ('A' <= c && c <= 'Z') || ('a' <= c && c <= 'z');
  return n;
}

// Whether the indentation of old line q and new line p agrees with the
// block's shift, which it fixes when still open.
bool shift_fits(size_t q, size_t p, lin *shift)
{
  if (!(color_moved_ws & moved_ws_indentation) || (color_moved_ws & moved_ws_all))
    return true;
  lin a = sides[0].indent[q], b = sides[1].indent[p];
  if (a < 0 || b < 0)
    return a == b || a < 0 || b < 0;
  if (*shift == lin_none) {
    *shift = b - a;
    return true;
  }
  return *shift == b - a;
}

// Whether old line q (at its place in the list) and new line p go on
// from the previous pair of a block, or start one.
using matcher = bool (*)(size_t q, size_t p);

bool same_text(size_t q, size_t p)
{
  return sides[0].info[q] == 0 && sides[0].hash[q] == sides[1].hash[p];
}

bool mostly_same(size_t q, size_t p)
{
  return sides[0].info[q] == 0 && sides[1].info[p] == 0 &&
         line_likeness(text_of(0, sides[0].line[q]), text_of(1, sides[1].line[p])) >=
             edited_likeness;
}

// The blocks of added lines that match runs of deleted lines, started
// from the candidates that keys gives (the key of new line p) in index.
template <class Key>
std::vector<block> find_blocks(const key_index &index, Key key_of, matcher match, bool edited)
{
  const side_lines &o = sides[0], &n = sides[1];
  std::vector<block> blocks;
  std::vector<candidate> active, next;
  size_t start = 0, count = 0;
  auto finish = [&] {
    if (count && (!edited || count >= edited_block_lines))
      blocks.push_back({start, active[0].old_pos + 1 - count, count});
    count = 0;
    active.clear();
  };
  for (size_t p = 0; p < n.line.size(); p++) {
    if (edited && n.info[p]) {
      finish();
      continue;
    }
    next.clear();
    if (count && n.line[p] == n.line[p - 1] + 1)
      for (candidate c : active) {
        size_t q = c.old_pos + 1;
        if (q < o.line.size() && o.line[q] == o.line[c.old_pos] + 1 && match(q, p) &&
            shift_fits(q, p, &c.shift))
          next.push_back({q, c.shift});
      }
    if (!next.empty()) {
      active.swap(next);
      count++;
      continue;
    }
    finish();
    uint64_t key;
    if (!key_of(p, &key))
      continue;
    auto [lo, hi] = candidates_of(index, key);
    for (auto e = lo; e != hi; ++e) {
      candidate c = {e->second, lin_none};
      if (edited && o.run[c.old_pos] == n.run[p])
        continue;
      if (match(c.old_pos, p) && shift_fits(c.old_pos, p, &c.shift))
        active.push_back(c);
    }
    if (!active.empty())
      start = p, count = 1;
  }
  finish();
  return blocks;
}

// Whether the block counts, marking its lines when it does.
bool mark_block(const block &b, bool edited)
{
  if (letters(1, sides[1], b.new_first, b.count) < block_letters)
    return false;
  for (size_t k = 0; k < b.count; k++) {
    sides[0].info[b.old_first + k] |= is_moved;
    sides[1].info[b.new_first + k] |= is_moved;
    if (edited) {
      sides[0].partner[b.old_first + k] = sides[1].line[b.new_first + k];
      sides[1].partner[b.new_first + k] = sides[0].line[b.old_first + k];
    }
  }
  return true;
}

// Whether the changed line at place p of side directly follows the one
// at place p - 1 in its file.
bool next_in_file(int side, size_t p)
{
  return p > 0 && p < sides[side].line.size() &&
         sides[side].line[p - 1] + 1 == sides[side].line[p];
}

// The line ranges of the blocks on each side.  Blocks that follow each
// other on both sides are taken as one (a block moved whole and a block
// moved with edits: the same function, partly edited), and so are blocks
// that follow each other on one side and have one changed line, moved
// nowhere, between them on the other (a line inserted into or removed from
// the moved function): the line keeps its own colour, the block its one
// stripe.
void block_ranges(std::vector<block> blocks, std::vector<std::pair<size_t, size_t>> *old_ranges,
                  std::vector<std::pair<size_t, size_t>> *new_ranges)
{
  std::sort(blocks.begin(), blocks.end(),
            [](const block &x, const block &y) { return x.new_first < y.new_first; });
  struct span {
    size_t old_first, old_end, new_first, new_end;
  };
  std::vector<span> joined;
  auto gap = [](int side, size_t end, size_t first) {
    return first == end + 1 && next_in_file(side, end) && next_in_file(side, first) &&
           !(sides[side].info[end] & is_moved);
  };
  for (const block &b : blocks) {
    const size_t old_first = b.old_first, new_first = b.new_first;
    if (!joined.empty()) {
      span &last = joined.back();
      const bool old_next = last.old_end == old_first && next_in_file(0, old_first);
      const bool new_next = last.new_end == new_first && next_in_file(1, new_first);
      if ((old_next && new_next) || (old_next && gap(1, last.new_end, new_first)) ||
          (new_next && gap(0, last.old_end, old_first))) {
        last.old_end = old_first + b.count;
        last.new_end = new_first + b.count;
        continue;
      }
    }
    joined.push_back({old_first, old_first + b.count, new_first, new_first + b.count});
  }
  for (const span &b : joined) {
    old_ranges->push_back({b.old_first, b.old_end});
    new_ranges->push_back({b.new_first, b.new_end});
  }
}

// zebra and dimmed-zebra over the blocks of one side.
void stripe(side_lines *s, std::vector<std::pair<size_t, size_t>> ranges)
{
  std::sort(ranges.begin(), ranges.end());
  bool alternate = false;
  size_t previous_end = 0;
  lin previous_last = -2;
  for (auto [first, end] : ranges) {
    if (first < previous_end)
      continue; // the same deleted lines, moved twice
    alternate = s->line[first] == previous_last + 1 && !alternate;
    for (size_t p = first; p < end; p++) {
      if (alternate && color_moved != moved_mode::blocks)
        s->info[p] |= is_alternate;
      if (color_moved == moved_mode::dimmed_zebra && p != first && p + 1 != end)
        s->info[p] |= is_dim;
    }
    previous_end = end;
    previous_last = s->line[end - 1];
  }
}

void mark_plain()
{
  for (int side = 0; side < 2; side++) {
    std::vector<uint64_t> other = sides[1 - side].hash;
    std::sort(other.begin(), other.end());
    side_lines &s = sides[side];
    for (size_t p = 0; p < s.line.size(); p++)
      if (std::binary_search(other.begin(), other.end(), s.hash[p]))
        s.info[p] |= is_moved;
  }
}

// The lines moved from or to other pairs of the walk: marked, and their
// ranges added to those of the side for the stripes (none for plain).  A
// range beyond the lines (the files changed since they were gathered) is
// left out.
void mark_across(const moved_ranges &across, std::vector<std::pair<size_t, size_t>> *old_ranges,
                 std::vector<std::pair<size_t, size_t>> *new_ranges)
{
  std::vector<std::pair<size_t, size_t>> *ranges[2] = {old_ranges, new_ranges};
  for (int side = 0; side < 2; side++)
    for (auto [first, end] : across.side[side]) {
      if (first >= end || end > sides[side].line.size())
        continue;
      for (size_t p = first; p < end; p++)
        sides[side].info[p] |= is_moved;
      if (ranges[side])
        ranges[side]->push_back({first, end});
    }
}

// The records of the pair's changed lines for the walk's moves across
// pairs: the count of deleted and of added lines, then per line its
// hash, number, indentation and (added lines only) letters and digits.
void send_records()
{
  std::string bytes;
  auto put = [&bytes](const auto &v) { bytes.append(reinterpret_cast<const char *>(&v), sizeof v); };
  for (int side = 0; side < 2; side++)
    put(uint64_t(sides[side].line.size()));
  for (int side = 0; side < 2; side++) {
    const side_lines &s = sides[side];
    for (size_t p = 0; p < s.line.size(); p++) {
      moved_record r = {s.hash[p], s.line[p],
                        int32_t(std::clamp<lin>(s.indent[p], -1, INT32_MAX)), 0};
      if (side == 1)
        r.letters = uint32_t(std::min<size_t>(letters(1, s, p, 1), UINT32_MAX));
      put(r);
    }
  }
  moved_records_sink(bytes.data(), bytes.size());
}

} // namespace

bool parse_color_moved(const char *arg)
{
  static const struct {
    const char *name;
    moved_mode mode;
  } modes[] = {{"no", moved_mode::no},
               {"plain", moved_mode::plain},
               {"blocks", moved_mode::blocks},
               {"zebra", moved_mode::zebra},
               {"dimmed-zebra", moved_mode::dimmed_zebra}};
  if (!arg) {
    color_moved = moved_mode::zebra;
    return true;
  }
  for (const auto &m : modes)
    if (strcmp(arg, m.name) == 0) {
      color_moved = m.mode;
      return true;
    }
  return false;
}

bool parse_color_moved_ws(const char *arg)
{
  static const struct {
    const char *name;
    unsigned flag;
  } words[] = {{"ignore-all-space", moved_ws_all},
               {"ignore-space-change", moved_ws_change},
               {"allow-indentation-change", moved_ws_indentation}};
  unsigned flags = 0;
  for (const char *p = arg;;) {
    size_t length = strcspn(p, ",");
    bool known = false;
    for (const auto &w : words)
      if (strlen(w.name) == length && memcmp(w.name, p, length) == 0)
        flags |= w.flag, known = true;
    if (!known)
      return false;
    if (!p[length])
      break;
    p += length + 1;
  }
  color_moved_ws = flags;
  return true;
}

void find_moved_lines(edit_run *script)
{
  found = false;
  cursor[0] = cursor[1] = size_t(-1);
  for (side_lines &s : sides)
    s.clear();
  if (!color_output || color_moved == moved_mode::no)
    return;
  uint32_t run_id = 0;
  for (edit_run *run = script; run; run = run->next, run_id++) {
    // As the listing does, give back every few hundred changes the pages
    // of mapped input read for them, so that the lines of a long list of
    // changes are not all resident at once.
    if (run_id % 256 == 255)
      drop_clean_pages(files);
    for (lin k = 0; k < run->delete_count; k++)
      add_line(&sides[0], 0, run->old_line + k, run_id);
    for (lin k = 0; k < run->insert_count; k++)
      add_line(&sides[1], 1, run->new_line + k, run_id);
  }
  if (moved_records_sink)
    send_records();
  const moved_ranges *across = moved_across_pairs;
  if ((sides[0].line.empty() || sides[1].line.empty()) && !across)
    return;
  found = true;
  if (color_moved == moved_mode::plain) {
    mark_plain();
    if (across)
      mark_across(*across, nullptr, nullptr);
    return;
  }

  std::vector<block> accepted;
  key_index index;
  index.reserve(sides[0].line.size());
  for (size_t q = 0; q < sides[0].line.size(); q++)
    index.push_back({sides[0].hash[q], q});
  std::sort(index.begin(), index.end());
  auto by_hash = [](size_t p, uint64_t *key) {
    *key = sides[1].hash[p];
    return true;
  };
  for (const block &b : find_blocks(index, by_hash, same_text, false))
    if (mark_block(b, false))
      accepted.push_back(b);

  index.clear();
  for (size_t q = 0; q < sides[0].line.size(); q++)
    if (!sides[0].info[q] && sides[0].anchor[q])
      index.push_back({sides[0].anchor[q], q});
  std::sort(index.begin(), index.end());
  auto by_word = [](size_t p, uint64_t *key) {
    *key = sides[1].anchor[p];
    return *key != 0;
  };
  for (const block &b : find_blocks(index, by_word, mostly_same, true))
    if (mark_block(b, true))
      accepted.push_back(b);

  std::vector<std::pair<size_t, size_t>> old_ranges, new_ranges;
  block_ranges(std::move(accepted), &old_ranges, &new_ranges);
  if (across)
    mark_across(*across, &old_ranges, &new_ranges);
  stripe(&sides[0], old_ranges);
  stripe(&sides[1], new_ranges);
}

bool moved_paint(int side, lin i, color_key *key, line_pair *pair)
{
  if (!found)
    return false;
  const side_lines &s = sides[side];
  // The listings ask for the lines of a side mostly in order: try the
  // place after the last one asked for before searching.
  size_t p = cursor[side] + 1;
  if (p >= s.line.size() || s.line[p] != i) {
    auto at = std::lower_bound(s.line.begin(), s.line.end(), i);
    if (at == s.line.end() || *at != i)
      return false;
    p = size_t(at - s.line.begin());
  }
  cursor[side] = p;
  unsigned char info = s.info[p];
  if (!(info & is_moved))
    return false;
  if (info & is_dim)
    *key = color_moved_dim;
  else if (info & is_alternate)
    *key = side == 0 ? color_zebra_old : color_zebra_new;
  else
    *key = side == 0 ? color_moved_old : color_moved_new;
  pair->old_line = pair->new_line = nullptr;
  pair->side = side;
  if (lin other = s.partner[p]; other >= 0) {
    const char *const *mine = &files[side].line_starts[i];
    const char *const *theirs = &files[1 - side].line_starts[other];
    pair->old_line = side == 0 ? mine : theirs;
    pair->new_line = side == 0 ? theirs : mine;
  }
  return true;
}
