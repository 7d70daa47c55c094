// Stages 1 and 2 of the threaded line classing (classing_in_parts.h):
// the middles cut into chunks at line starts and their newlines counted,
// which places every line in the tables; then each chunk's line starts
// and a mixed hash per line under the options (line_hashes.h), with the
// lines that copy a line met a little earlier, or (on side 1) the side 0
// line they follow, marked as copies and left out of stage 3.  Side 0's
// chunks go first, so that side 1's lines can follow them.  Writes the
// line starts, the tags (in the class tables), the copy marks and the
// per-chunk shard counts; reads the mapped text once more than stage 1,
// giving back the pages behind each chunk of a large input.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "classing_in_parts.h"
#include "line_hashes.h"
#include "xalloc.h"

namespace classing_in_parts
{
namespace
{

using namespace line_hashes;

// Least chunk of stages 1 and 2, and the most: the pages of a chunk are
// given back as it is done.
constexpr size_t chunk_min = size_t{256} << 10;
constexpr size_t chunk_max = size_t{16} << 20;

// Stage 2 gives back the pages behind it every this many bytes of a chunk.
constexpr size_t drop_stride = size_t{8} << 20;

// The lines a chunk met last, by the low bits of their mixed hash: a line
// of the same hash as one of them and equal to it is a copy of the line
// noted (the first of its kind in the chunk, so never a copy itself); the
// text kept for the comparison is that of the latest copy, which is still
// in the cache.
struct recent_line {
  uint64_t mixed;
  const char *text;
  size_t length;
  uint32_t line; // global index of the line the copies take the class of
};
constexpr size_t recent_slots = 1024;

// How far ahead on side 0 a line of side 1 looks for its partner, how
// far after a run of misses, and how many such long looks a chunk makes
// before it stops following.
constexpr lin follow_near = 32;
constexpr lin follow_far = 4096;
constexpr int follow_far_tries = 8;

// Side 1's lines follow side 0's from the place that corresponds to their
// chunk: a line with the tag of the side 0 line that comes next (or one a
// few lines on) and equal to it is a copy of it, so in a pair of few
// changes most of side 1 never reaches stage 3.  A partner is any earlier
// equal line, so its class is the line's; the side's last lines are never
// partners, as either may be incomplete.
struct side0_follower {
  const pair_lines &pl;
  const unsigned char *copies;
  lin at;     // side 0's line expected next
  lin misses; // side 1 lines in a row without a partner
  int far_tries = follow_far_tries;

  uint32_t tag_at(lin a) const;
  bool same_text(lin a, const char *text, size_t length) const;
  lin partner(uint32_t tag, const char *text, size_t length);
  void drop_passed(const input_file &side0);

  const char *dropped = nullptr; // side 0's text read before this is given back
};

// The tag of side 0's line a, through the line it copies if it is a copy.
uint32_t side0_follower::tag_at(lin a) const
{
  const uint32_t value = pl.tags[0][a * pl.tag_stride];
  return copies[a] ? pl.tags[0][static_cast<lin>(value) * pl.tag_stride] : value;
}

bool side0_follower::same_text(lin a, const char *text, size_t length) const
{
  const char *const *start = pl.starts[0] + a;
  return pl.equal(start[0], static_cast<size_t>(start[1] - start[0]), text, length);
}

// Side 0's index of the partner of the next line of side 1, or -1.
lin side0_follower::partner(uint32_t tag, const char *text, size_t length)
{
  const lin end = pl.count[0] - 1; // the last line is never a partner
  lin reach = follow_near;
  if (misses >= 16 && misses % 32 == 0 && far_tries > 0) {
    far_tries--;
    reach = follow_far;
  }
  for (lin a = at, stop = std::min(end, at + reach); a < stop; a++)
    if (tag_at(a) == tag && same_text(a, text, length)) {
      at = a + 1;
      misses = 0;
      if (reach == follow_far)
        far_tries = follow_far_tries;
      return a;
    }
  misses++;
  return -1;
}
// Gives back the pages of side 0 read since the last call, which the
// next chunk of side 1 reads again if it needs them.
void side0_follower::drop_passed(const input_file &side0)
{
  const char *const now = pl.starts[0][std::min(at, pl.count[0])];
  if (dropped && dropped < now)
    drop_clean_pages(side0, dropped, now);
  if (!dropped || dropped < now)
    dropped = now;
}

// Whether the n bytes at a and b are equal, compared a word at a time.
// Either may be read up to seven bytes past n, as the hashers read lines:
// every line is followed by a newline and the zero word after the data.
inline bool same_bytes(const char *a, const char *b, size_t n)
{
  uint64_t x, y;
  for (; n >= sizeof x; a += sizeof x, b += sizeof x, n -= sizeof x) {
    memcpy(&x, a, sizeof x);
    memcpy(&y, b, sizeof y);
    if (x != y)
      return false;
  }
  if (n == 0)
    return true;
  memcpy(&x, a, sizeof x);
  memcpy(&y, b, sizeof y);
  // The first n bytes in memory: the low ones on a little-endian machine.
  const uint64_t first = std::endian::native == std::endian::little ? ~uint64_t{0} >> (64 - 8 * n)
                                                                    : ~uint64_t{0} << (64 - 8 * n);
  return ((x ^ y) & first) == 0;
}

// The line start at or after p, no later than end.
const char *line_start_from(const char *p, const char *end)
{
  const char *nl = static_cast<const char *>(memchr(p - 1, '\n', static_cast<size_t>(end - p + 1)));
  return nl ? nl + 1 : end;
}

} // namespace

// Stage 1: chunks and their line counts; false when the pair has more
// lines than the stages can number.
bool cut_chunks(classing &k, size_t middle)
{
  // A lowered threshold lowers the least chunk too, so that small test
  // inputs reach several chunks.
  const size_t least_chunk = std::min(chunk_min, std::max<size_t>(k.least_bytes / 8, 1));
  const size_t chunk_bytes =
      std::max(least_chunk, std::min(chunk_max, middle / (4 * static_cast<size_t>(k.threads)) + 1));
  for (int f = 0; f < 2; f++) {
    const char *p = k.sides[f].prefix_stop;
    const char *const end = k.sides[f].suffix_start;
    while (p < end) {
      const char *next =
          static_cast<size_t>(end - p) <= chunk_bytes ? end : line_start_from(p + chunk_bytes, end);
      k.chunks.push_back({f, p, next, next == end, 0, 0});
      p = next;
    }
  }
  k.each(k.chunks.size(), [&](size_t i) {
    chunk &c = k.chunks[i];
    c.lines = static_cast<lin>(count_newlines(c.begin, static_cast<size_t>(c.end - c.begin)));
    if (c.last && c.end[-1] != '\n')
      c.lines++;
    drop_clean_pages(k.sides[c.side], c.begin, c.end);
  });
  for (chunk &c : k.chunks) {
    c.first = k.pl.count[c.side];
    k.pl.count[c.side] += c.lines;
  }
  k.pl.total = k.pl.count[0] + k.pl.count[1];
  while (k.side0_chunks < k.chunks.size() && k.chunks[k.side0_chunks].side == 0)
    k.side0_chunks++;
  return static_cast<uint64_t>(k.pl.total) <= std::min(threaded_line_limit, max_lines);
}

// The line tables (one more start than lines, the prefix slots kept), the
// class tables, the copy marks and the shard counts.
void allocate_tables(classing &k)
{
  pair_lines &pl = k.pl;
  pl.tag_stride = k.lean ? 1 : 2;
  for (int f = 0; f < 2; f++) {
    input_file &file = k.sides[f];
    const lin needed = pl.count[f] + 2;
    if (file.line_starts_allocated < needed) {
      const lin origin = file.line_starts_origin;
      const char **base = static_cast<const char **>(
          xnrealloc(file.line_starts + origin, static_cast<size_t>(needed - origin), sizeof *base));
      file.line_starts = base - origin;
      file.line_starts_allocated = needed;
    }
    pl.starts[f] = file.line_starts;
    // Under an address-space limit a lean pair's class tables hold only
    // the tags until the representatives are widened, which grows them
    // in place once the shard tables and lists are gone (remapped, not
    // copied: their block takes no huge-page advice).
    const size_t width = k.lean && lean_tables_wanted() ? sizeof(uint32_t) : sizeof(lin);
    const size_t lines = static_cast<size_t>(std::max<lin>(pl.count[f], 1));
    pl.classes[f] = static_cast<lin *>(width == sizeof(lin) ? xnmalloc(lines, width)
                                                            : xnmalloc_growable(lines, width));
    pl.tags[f] = reinterpret_cast<uint32_t *>(pl.classes[f]);
    pl.tags_only = width == sizeof(uint32_t);
  }
  // Shards: a power of two, four or more per thread, so that the threads
  // finish stage 3 close together however the lines fall.
  while ((1 << k.shard_bits) < 4 * k.threads)
    k.shard_bits++;
  k.shards = size_t{1} << k.shard_bits;
  k.shard_lines.assign(k.chunks.size() * k.shards, 0);
  k.copies = xnew_array<unsigned char>(static_cast<size_t>(std::max<lin>(pl.total, 1)));
  k.chunk_copies.assign(k.chunks.size(), 0);
}

namespace
{

// Stage 2 for chunk i: starts, mixed hashes and copies.
template <typename Hasher> void split_chunk(classing &k, size_t i)
{
  const chunk &c = k.chunks[i];
  pair_lines &pl = k.pl;
  input_file *const sides = k.sides;
  const char **starts = pl.starts[c.side];
  const lin offset = c.side ? pl.count[0] : 0;
  // Counted here and stored once: neighbouring chunks' counts share
  // cache lines.
  std::vector<lin> per_shard(k.shards, 0);
  std::vector<recent_line> recent(recent_slots, recent_line{0, nullptr, 0, 0});
  lin copied = 0;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(c.begin);
  const char *dropped = c.begin;
  // The side's last line may be incomplete, and then equal to no other.
  const lin last = c.last ? c.first + c.lines - 1 : -1;
  const bool follows = c.side == 1 && pl.count[0] > 1;
  side0_follower follower{pl, k.copies, 0, 0};
  if (follows) {
    // Side 0's first line at or after the same distance into its middle.
    const char *const mark = sides[0].prefix_stop + (c.begin - sides[1].prefix_stop);
    follower.at = std::lower_bound(pl.starts[0], pl.starts[0] + pl.count[0], mark) - pl.starts[0];
    follower.dropped = pl.starts[0][follower.at];
  }
  // Where side 1's data ends: a comparison with side 0's next line reads
  // no further.
  const char *const data_end = contents_bytes(sides[c.side]) + sides[c.side].contents_used;
  for (lin l = c.first, stop = c.first + c.lines; l < stop; l++) {
    const char *const text = reinterpret_cast<const char *>(p);
    starts[l] = text;
    // Most lines of side 1 have the bytes of the side 0 line that comes
    // next: such a line is a copy of it without being hashed.
    bool followed = false;
    if (follows && l != last && follower.at < pl.count[0] - 1) {
      const char *const *next = pl.starts[0] + follower.at;
      const auto next_length = static_cast<size_t>(next[1] - next[0]);
      if (next_length <= static_cast<size_t>(data_end - text) &&
          same_bytes(next[0], text, next_length)) {
        pl.tag_of(offset + l) = static_cast<uint32_t>(follower.at);
        k.copies[offset + l] = 1;
        copied++;
        follower.at++;
        follower.misses = 0;
        p += next_length;
        followed = true;
      }
    }
    if (!followed) {
      const uint64_t mixed = mix(Hasher::hash(p));
      const auto length = static_cast<size_t>(reinterpret_cast<const char *>(p) - text);
      const lin g = offset + l;
      recent_line &seen = recent[mixed & (recent_slots - 1)];
      lin partner;
      if (seen.text && seen.mixed == mixed && l != last &&
          pl.equal(seen.text, seen.length, text, length)) {
        pl.tag_of(g) = seen.line;
        seen.text = text;
        seen.length = length;
        k.copies[g] = 1;
        copied++;
      } else if (const uint32_t tag = static_cast<uint32_t>(mixed >> 32);
                 follows && l != last && (partner = follower.partner(tag, text, length)) >= 0) {
        pl.tag_of(g) = static_cast<uint32_t>(partner);
        k.copies[g] = 1;
        copied++;
      } else {
        pl.tag_of(g) = tag;
        k.copies[g] = 0;
        per_shard[k.shard_of(tag)]++;
        seen = {mixed, text, length, static_cast<uint32_t>(g)};
      }
    }
    if (reinterpret_cast<const char *>(p) - dropped >= static_cast<ptrdiff_t>(drop_stride)) {
      drop_clean_pages(sides[c.side], dropped, reinterpret_cast<const char *>(p));
      dropped = reinterpret_cast<const char *>(p);
      if (follows)
        follower.drop_passed(sides[0]);
    }
  }
  drop_clean_pages(sides[c.side], dropped, c.end);
  if (follows)
    follower.drop_passed(sides[0]);
  if (c.last)
    starts[c.first + c.lines] = reinterpret_cast<const char *>(p);
  k.chunk_copies[i] = copied;
  std::copy(per_shard.begin(), per_shard.end(), &k.shard_lines[i * k.shards]);
}

template <typename Hasher> void split_chunks_with(classing &k)
{
  k.side0_then_side1([&](size_t i) { split_chunk<Hasher>(k, i); });
}

} // namespace

// Stage 2 with the hasher of the options; side 0 first, so that side 1's
// lines can follow its lines.
void split_chunks(classing &k)
{
  switch (ignore_white_space) {
  case ws_none:
    if (!ignore_case)
      return split_chunks_with<exact_hasher>(k);
    if (bytes_seen.ascii_case)
      return split_chunks_with<ascii_case_hasher>(k);
    return split_chunks_with<case_hasher>(k);
  case ws_tab_expansion:
    return split_chunks_with<tab_expansion_hasher>(k);
  case ws_trailing:
  case ws_tab_and_trailing:
    return split_chunks_with<trailing_space_hasher>(k);
  case ws_space_change:
    return split_chunks_with<space_change_hasher>(k);
  case ws_all:
    return split_chunks_with<without_space_hasher>(k);
  }
}

// The incomplete last lines kept apart, as the one-thread loop keeps them:
// with no option or tab expansion alone, unless an ed-style listing keeps
// the appended newline.
void mark_incomplete_lines(classing &k)
{
  const bool apart_kept = ignore_white_space == ws_none || ignore_white_space == ws_tab_expansion;
  for (int f = 0; f < 2; f++) {
    const input_file &file = k.sides[f];
    const char *const end = contents_bytes(file) + file.contents_used;
    k.pl.apart[f] = -1;
    if (apart_kept && file.lacks_final_newline && !ed_like_style() && k.pl.count[f] > 0 &&
        k.pl.starts[f][k.pl.count[f]] == end)
      k.pl.apart[f] = (f ? k.pl.count[0] : 0) + k.pl.count[f] - 1;
  }
}

} // namespace classing_in_parts
