// Moves across the pairs of one directory walk for --color-moved: a
// function deleted from one file of the tree and added to another is
// coloured as moved in both pairs' listings.
//
// Input: every listed pair's changed-line records, in walk order (so the
// result does not depend on how many workers compared the pairs).  The
// deleted lines of all pairs form one list and the added lines another,
// pair after pair; the matching is that of a single pair
// (moved_lines.cc) with one rule more: the two lines of a match belong to
// different pairs.  plain: an added line is moved when a deleted line of
// another pair has its text, and the reverse.  Blocks: walking the added
// lines in order, a block goes on while the next added line (the next line
// of its file) matches the next deleted line (of the candidate's file);
// a block starts from the deleted lines of other pairs with the same
// text, only when at most moved_candidate_limit deleted lines of the
// whole tree hold it; it counts when its added lines hold at least
// moved_block_letters letters and digits.  Moves with edits stay within a
// pair: they need the lines' texts, which the records do not carry.
//
// Output: per pair, the ranges of its deleted and added lines moved
// across pairs; moved_lines.cc marks and stripes them with the pair's own
// blocks.  Cost: linear in the changed lines of the tree plus a sort of
// their hashes; memory, the records (24 bytes per changed line) and about
// as much again while matching.
#include "moved_across.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{

struct place {
  uint32_t pair;
  uint32_t pos;
};

struct candidate {
  size_t old_at; // in the tree's list of deleted lines
  int64_t shift;
};

constexpr int64_t shift_none = INT64_MAX;

} // namespace

bool parse_moved_records(const char *bytes, size_t size, pair_records *out)
{
  uint64_t counts[2];
  if (size < sizeof counts)
    return false;
  memcpy(counts, bytes, sizeof counts);
  if (counts[0] > (size - sizeof counts) / sizeof(moved_record) ||
      counts[1] > (size - sizeof counts) / sizeof(moved_record) - counts[0] ||
      size != sizeof counts + (counts[0] + counts[1]) * sizeof(moved_record) ||
      counts[0] + counts[1] > UINT32_MAX)
    return false;
  const char *p = bytes + sizeof counts;
  for (int side = 0; side < 2; side++) {
    out->side[side].resize(counts[side]);
    if (counts[side])
      memcpy(out->side[side].data(), p, counts[side] * sizeof(moved_record));
    p += counts[side] * sizeof(moved_record);
  }
  return true;
}

std::vector<moved_ranges> find_moved_across(const std::vector<pair_records> &pairs)
{
  std::vector<moved_ranges> result(pairs.size());
  if (color_moved == moved_mode::no || pairs.size() < 2 || pairs.size() > UINT32_MAX)
    return result;
  std::vector<place> lines[2];
  for (int side = 0; side < 2; side++)
    for (size_t k = 0; k < pairs.size(); k++)
      for (size_t p = 0; p < pairs[k].side[side].size(); p++)
        lines[side].push_back({uint32_t(k), uint32_t(p)});
  auto record = [&pairs](int side, place at) -> const moved_record & {
    return pairs[at.pair].side[side][at.pos];
  };
  if (lines[0].empty() || lines[1].empty())
    return result;

  if (color_moved == moved_mode::plain) {
    // A line is moved when the other side holds its text in another pair:
    // sorted by text and pair, the first or the last of its text's run is
    // then of another pair.
    for (int side = 0; side < 2; side++) {
      std::vector<std::pair<uint64_t, uint32_t>> other;
      other.reserve(lines[1 - side].size());
      for (place at : lines[1 - side])
        other.push_back({record(1 - side, at).hash, at.pair});
      std::sort(other.begin(), other.end());
      for (place at : lines[side]) {
        uint64_t h = record(side, at).hash;
        auto lo = std::lower_bound(other.begin(), other.end(), std::make_pair(h, uint32_t(0)));
        auto hi = std::upper_bound(lo, other.end(), std::make_pair(h, UINT32_MAX));
        if (lo != hi && (lo->second != at.pair || (hi - 1)->second != at.pair)) {
          auto &ranges = result[at.pair].side[side];
          if (!ranges.empty() && ranges.back().second == at.pos)
            ranges.back().second++;
          else
            ranges.push_back({at.pos, at.pos + 1});
        }
      }
    }
    return result;
  }

  const bool by_indentation =
      (color_moved_ws & moved_ws_indentation) && !(color_moved_ws & moved_ws_all);
  auto shift_fits = [&](place q, place p, int64_t *shift) {
    if (!by_indentation)
      return true;
    int64_t a = record(0, q).indent, b = record(1, p).indent;
    if (a < 0 || b < 0)
      return true;
    if (*shift == shift_none) {
      *shift = b - a;
      return true;
    }
    return *shift == b - a;
  };
  auto follows = [&](int side, size_t at) {
    place x = lines[side][at - 1], y = lines[side][at];
    return x.pair == y.pair && record(side, y).line == record(side, x).line + 1;
  };

  std::vector<std::pair<uint64_t, size_t>> index;
  index.reserve(lines[0].size());
  for (size_t q = 0; q < lines[0].size(); q++)
    index.push_back({record(0, lines[0][q]).hash, q});
  std::sort(index.begin(), index.end());

  std::vector<candidate> active, next;
  size_t start = 0, count = 0, letters = 0;
  auto finish = [&] {
    if (count && letters >= moved_block_letters) {
      size_t old_first = active[0].old_at + 1 - count;
      place o = lines[0][old_first], n = lines[1][start];
      result[o.pair].side[0].push_back({o.pos, o.pos + count});
      result[n.pair].side[1].push_back({n.pos, n.pos + count});
    }
    count = letters = 0;
    active.clear();
  };
  for (size_t p = 0; p < lines[1].size(); p++) {
    const place at = lines[1][p];
    const moved_record &added = record(1, at);
    next.clear();
    if (count && follows(1, p))
      for (candidate c : active) {
        size_t q = c.old_at + 1;
        if (q < lines[0].size() && follows(0, q) && record(0, lines[0][q]).hash == added.hash &&
            shift_fits(lines[0][q], at, &c.shift))
          next.push_back({q, c.shift});
      }
    if (!next.empty()) {
      active.swap(next);
      count++;
      letters += added.letters;
      continue;
    }
    finish();
    auto lo = std::lower_bound(index.begin(), index.end(), std::make_pair(added.hash, size_t(0)));
    auto hi = lo;
    while (hi != index.end() && hi->first == added.hash && size_t(hi - lo) <= moved_candidate_limit)
      ++hi;
    if (size_t(hi - lo) > moved_candidate_limit)
      continue;
    for (auto e = lo; e != hi; ++e) {
      candidate c = {e->second, shift_none};
      if (lines[0][c.old_at].pair != at.pair && shift_fits(lines[0][c.old_at], at, &c.shift))
        active.push_back(c);
    }
    if (!active.empty())
      start = p, count = 1, letters = added.letters;
  }
  finish();
  for (moved_ranges &r : result)
    for (auto &side : r.side)
      std::sort(side.begin(), side.end());
  return result;
}
