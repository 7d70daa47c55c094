// Splitting, hashing and classing the lines of a large pair on several
// threads, under every white-space and case option.  The classes are the
// ones the one-thread loop of lines.cc hands out, number for number: there
// every distinct line gets the next number when it first occurs, side 0
// before side 1, and (with no option, or tab expansion alone) an
// incomplete last line, which equals only another incomplete last line,
// counts as distinct from the same bytes with a newline.  Under each
// option two lines are equal when lines_differ says so, which is equality
// of a canonical form of the line (the bytes, lowered, without white
// space, with its runs made one, or without trailing white space), so an
// equivalence: every line's class is that of the first line equal to it,
// whatever hash finds the candidates, as long as equal lines hash alike.
// The hashes of this file are functions of the canonical form, a word of
// plain bytes at a time where the option allows; tab expansion alone keeps
// the one-thread hash, as there lines_differ and that hash see carriage
// returns and backspaces differently, so that hash is part of the result.
//
// Lines are numbered globally, side 0's first.  The stages, each a pass of
// all threads over chunks or shards, joined before the next, are the
// functions below, over one `classing` record:
//  1. cut_chunks: the middles are cut into chunks at line starts; each
//     chunk's newlines are counted, which places its lines in the tables;
//  2. split_chunk: each chunk records its line starts and a mixed hash per
//     line, and marks a line equal to one it met a little earlier (a blank
//     line, a closing brace) as a copy of that one, leaving it out of
//     stage 3; side 0's chunks go first, and the lines of each chunk of
//     side 1 are matched against side 0's lines from the same place on, a
//     line equal to its partner there being a copy of it too (in a pair of
//     few changes, most of side 1);
//  3. find_representatives: each shard (a range of the hash's top bits)
//     takes the lines of its hashes in global order and finds, through a
//     table of its own, the first line equal to it: its representative;
//  4. settle_copies and number_classes: each copy takes the representative
//     of the line it copies; the representatives are numbered in global
//     order (a count per chunk, then numbers from the chunk's offset), and
//     every line takes its representative's number.
// Extra memory while it runs: 5 bytes a line for the shard lists and the
// copy marks, and 8 to 16 bytes a listed line for the shard tables.  Line
// indexes within the stages are 32-bit; a pair of more lines than
// threaded_line_limit takes the one-thread loop.  Line lengths are kept
// in full.  The 32-bit tags of a large (lean) pair are kept in the first
// half of each side's 64-bit class table (its second half is never
// touched until the representatives are widened in place after stage 3;
// under an address-space limit the table is only the tags' size until
// then, and a large pair takes these stages on one thread too), so the
// tables, the lists and the classes are never all at full size at once; a smaller pair keeps each tag in its line's own 64-bit slot, which
// takes the class directly.  The mapped pages of the input are given back
// behind each chunk in stages 1 and 2 (side 0's behind the lines of side 1
// that follow them too) and after each window of chunks in stage 3, so
// that the file need not be resident all at once.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "input.h"
#include "line_hashes.h"
#include "threads.h"
#include "xalloc.h"

namespace
{

using namespace line_hashes;

// Below this many middle bytes the one-thread loop is as fast.
constexpr size_t thread_min_default = size_t{2} << 20;

// More threads than this gain nothing: the passes then wait on memory.
constexpr int thread_cap = 12;

// Least chunk of stages 1 and 2, and the most: the pages of a chunk are
// given back as it is done.
constexpr size_t chunk_min = size_t{256} << 10;
constexpr size_t chunk_max = size_t{16} << 20;

// Stage 2 gives back the pages behind it every this many bytes of a chunk.
constexpr size_t drop_stride = size_t{8} << 20;

// From this many middle bytes (both sides) memory counts more than the
// last percent of time: stage 3 takes the chunks in windows of about
// window_bytes, giving back the pages read after each, and its tables
// start at a slot a listed line and fill to three quarters.  Smaller pairs
// take all chunks at once into tables of two slots a line filled to half.
constexpr size_t lean_min_bytes = size_t{128} << 20;
constexpr size_t window_bytes = size_t{16} << 20;

constexpr uint64_t max_lines = (uint64_t{1} << 32) - 2;

// Up to this many lines the classes are numbered on one thread.
constexpr lin sequential_numbering_limit = lin{1} << 21;

struct chunk {
  int side;
  const char *begin;
  const char *end;
  bool last; // the side's last chunk: its last line may run past end
  lin first; // the side's index of the chunk's first line
  lin lines;
};

// A well-mixed 64-bit value of a line hash.  Its high 32 bits are the
// line's tag: the tag's top bits choose the shard, the whole tag is kept in
// the slot, and its low bits choose the first slot (so that a table can
// grow from its slots alone).  Until a line's representative is known its
// tag is kept in its class slot.
inline uint64_t mix(uint64_t h)
{
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdu;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53u;
  h ^= h >> 33;
  return h;
}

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

struct pair_lines;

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

struct pair_lines {
  const char **starts[2]; // each side's table, from its line 0
  lin *classes[2];        // stage 4 on; 32-bit tags[2] in the same room before
  uint32_t *tags[2];      // every tag_stride-th 32-bit word of classes[]
  lin tag_stride;
  // Whether classes[] hold 4 bytes a line until the representatives are
  // widened (a lean pair under an address-space limit).
  bool tags_only = false;
  lin count[2];
  lin apart[2]; // global index of a side's incomplete last line, or -1
  lin total;
  bool loose;       // an option makes lines of other bytes equal
  bool same_length; // equal lines are of one length (case alone ignored)

  int side_of(lin g) const
  {
    return g < count[0] ? 0 : 1;
  }
  lin local(lin g) const
  {
    return g < count[0] ? g : g - count[0];
  }
  lin &class_of(lin g)
  {
    return g < count[0] ? classes[0][g] : classes[1][g - count[0]];
  }
  const lin &class_of(lin g) const
  {
    return g < count[0] ? classes[0][g] : classes[1][g - count[0]];
  }
  uint32_t &tag_of(lin g)
  {
    return g < count[0] ? tags[0][g * tag_stride] : tags[1][(g - count[0]) * tag_stride];
  }
  uint64_t mixed(lin g) const
  {
    return g < count[0] ? tags[0][g * tag_stride] : tags[1][(g - count[0]) * tag_stride];
  }

  const char *const *start_slot(lin g) const
  {
    return starts[side_of(g)] + local(g);
  }

  // Whether two lines, each with its newline, are equal under the options.
  bool equal(const char *a, size_t a_length, const char *b, size_t b_length) const
  {
    if (a_length == b_length && memcmp(a, b, a_length) == 0)
      return true;
    if (!loose || (same_length && a_length != b_length))
      return false;
    return !lines_differ(a, b);
  }

  bool same(lin a, lin b) const
  {
    if ((a == apart[0] || a == apart[1]) != (b == apart[0] || b == apart[1]))
      return false;
    const char *const *sa = starts[side_of(a)] + local(a);
    const char *const *sb = starts[side_of(b)] + local(b);
    return equal(sa[0], static_cast<size_t>(sa[1] - sa[0]), sb[0],
                 static_cast<size_t>(sb[1] - sb[0]));
  }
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

// An open-addressed table of one shard: a slot holds the tag in its high
// half and the representative's global index plus one in its low half.
struct shard_table {
  uint64_t *slots = nullptr;
  uint64_t mask = 0;
  uint64_t used = 0;
  uint64_t room_shift = 1; // grows past a fill of 1 - 2^-room_shift
  bool owned = false;      // slots from a growth, freed with the table

  // Fresh zeroed slots, written before they are read: a block from
  // calloc may map the shared zero page on a first read, and replacing it
  // on the first write stops every thread of the process for a TLB flush.
  static uint64_t *zeroed(uint64_t capacity)
  {
    auto *p = static_cast<uint64_t *>(xnmalloc(capacity, sizeof(uint64_t)));
    memset(p, 0, capacity * sizeof(uint64_t));
    return p;
  }

  // Starts on capacity slots at block, zeroing them.
  void start(uint64_t *block, uint64_t capacity)
  {
    memset(block, 0, capacity * sizeof *block);
    slots = block;
    mask = capacity - 1;
    used = 0;
  }

  void release()
  {
    if (owned)
      free(slots);
    slots = nullptr;
  }

  void grow()
  {
    uint64_t *old = slots;
    const bool old_owned = owned;
    const uint64_t old_capacity = mask + 1;
    slots = zeroed(2 * old_capacity);
    owned = true;
    mask = 2 * old_capacity - 1;
    for (uint64_t i = 0; i < old_capacity; i++) {
      if (!old[i])
        continue;
      uint64_t at = (old[i] >> 32) & mask;
      while (slots[at])
        at = (at + 1) & mask;
      slots[at] = old[i];
    }
    if (old_owned)
      free(old);
  }

  void prefetch_slot(uint64_t tag) const
  {
    __builtin_prefetch(&slots[tag & mask]);
  }

  // The representative in the first slot a line of this tag probes, or -1.
  lin first_candidate(uint64_t tag) const
  {
    const uint64_t slot = slots[tag & mask];
    return slot ? static_cast<lin>(slot & 0xffffffffu) - 1 : -1;
  }

  // The representative of line g, which becomes one when it is new.
  lin find(const pair_lines &pl, lin g)
  {
    const uint64_t tag = pl.mixed(g);
    for (uint64_t at = tag & mask;; at = (at + 1) & mask) {
      const uint64_t slot = slots[at];
      if (!slot) {
        slots[at] = tag << 32 | static_cast<uint64_t>(g + 1);
        if (++used > (mask + 1) - ((mask + 1) >> room_shift))
          grow();
        return g;
      }
      if (slot >> 32 == tag) {
        const lin r = static_cast<lin>(slot & 0xffffffffu) - 1;
        if (pl.same(r, g))
          return r;
      }
    }
  }
};

// Runs work(i) for every i below count, spread over the threads.
template <typename F> void for_each_part(int threads, size_t count, const F &work)
{
  std::atomic<size_t> next{0};
  run_on_threads(threads, [&](int) {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;)
      work(i);
  });
}

// The line start at or after p, no later than end.
const char *line_start_from(const char *p, const char *end)
{
  const char *nl = static_cast<const char *>(memchr(p - 1, '\n', static_cast<size_t>(end - p + 1)));
  return nl ? nl + 1 : end;
}


// The shared state of one classing, which the stages below fill in turn.
struct classing {
  input_file *sides;
  int threads;
  size_t least_bytes;
  bool lean;
  std::vector<chunk> chunks; // side 0's first
  size_t side0_chunks = 0;
  pair_lines pl = {};
  int shard_bits = 0;
  size_t shards = 1;
  std::vector<lin> shard_lines;  // at i * shards + s: chunk i's listed lines of shard s
  std::vector<lin> chunk_copies; // each chunk's copies
  std::vector<lin> list_at;      // at i * shards + s: where they start in the lists
  unsigned char *copies = nullptr; // copies[g]: line g's tag slot holds the line it copies
  uint32_t *lists = nullptr;       // the listed lines of each shard in global order
  lin next_class = 1;

  size_t shard_of(uint64_t tag) const
  {
    return shard_bits ? tag >> (32 - shard_bits) : 0;
  }
  lin global_first(const chunk &c) const
  {
    return (c.side ? pl.count[0] : 0) + c.first;
  }
  // Where the lines of chunk i start in shard s's list (i may be the chunk
  // count: the end of the list).
  lin list_from(size_t i, size_t s) const
  {
    if (i < chunks.size())
      return list_at[i * shards + s];
    return s + 1 < shards ? list_at[s + 1] : list_at.back();
  }
  // Runs work on every chunk of side 0, then on every chunk of side 1.
  template <typename F> void side0_then_side1(const F &work) const
  {
    for_each_part(threads, side0_chunks, work);
    for_each_part(threads, chunks.size() - side0_chunks,
                  [&](size_t i) { work(side0_chunks + i); });
  }
};

// Stage 1: chunks and their line counts; false when the pair has more
// lines than the stages can number.
bool cut_chunks(classing &k, size_t middle)
{
  // A lowered threshold lowers the least chunk too, so that small test
  // inputs reach several chunks.
  const size_t least_chunk = std::min(chunk_min, std::max<size_t>(k.least_bytes / 8, 1));
  const size_t chunk_bytes = std::max(
      least_chunk, std::min(chunk_max, middle / (4 * static_cast<size_t>(k.threads)) + 1));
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
  for_each_part(k.threads, k.chunks.size(), [&](size_t i) {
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
    // in place once the shard tables and lists are gone.
    const size_t width = k.lean && address_space_limited() ? sizeof(uint32_t) : sizeof(lin);
    pl.classes[f] =
        static_cast<lin *>(xnmalloc(static_cast<size_t>(std::max<lin>(pl.count[f], 1)), width));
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
          memcmp(next[0], text, next_length) == 0) {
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

// The lines of each shard in global order: chunk by chunk, each chunk
// writing its own stretch of every shard's list.
void list_shards(classing &k)
{
  const size_t shards = k.shards;
  k.list_at.assign(k.chunks.size() * shards + 1, 0);
  lin at = 0;
  for (size_t s = 0; s < shards; s++)
    for (size_t i = 0; i < k.chunks.size(); i++) {
      k.list_at[i * shards + s] = at;
      at += k.shard_lines[i * shards + s];
    }
  k.list_at.back() = at;
  k.lists = xnew_array<uint32_t>(static_cast<size_t>(std::max<lin>(k.pl.total, 1)));
  for_each_part(k.threads, k.chunks.size(), [&](size_t i) {
    const chunk &c = k.chunks[i];
    const lin g0 = k.global_first(c);
    std::vector<lin> next(k.list_at.begin() + static_cast<ptrdiff_t>(i * shards),
                          k.list_at.begin() + static_cast<ptrdiff_t>((i + 1) * shards));
    for (lin g = g0; g < g0 + c.lines; g++)
      if (!k.copies[g])
        k.lists[next[k.shard_of(k.pl.mixed(g))]++] = static_cast<uint32_t>(g);
  });
}

// Stage 3 for the lines of shard s from list position begin to end: each
// takes its representative.  The slots of the lines a few places ahead
// are fetched early, so that the random reads overlap.
void find_in_shard(classing &k, shard_table &table, lin begin, lin end)
{
  const pair_lines &pl = k.pl;
  const uint32_t *const lists = k.lists;
  // Three fetches ahead of each line, each a few lines after the one
  // before: its slot, the line start of the representative found there,
  // and that representative's first bytes.
  constexpr lin slot_ahead = 24, start_ahead = 12, text_ahead = 6;
  for (lin i = begin; i < end; i++) {
    if (i + slot_ahead < end)
      table.prefetch_slot(pl.mixed(lists[i + slot_ahead]));
    if (i + start_ahead < end) {
      const lin r = table.first_candidate(pl.mixed(lists[i + start_ahead]));
      if (r >= 0)
        __builtin_prefetch(pl.start_slot(r));
    }
    if (i + text_ahead < end) {
      const lin r = table.first_candidate(pl.mixed(lists[i + text_ahead]));
      if (r >= 0)
        __builtin_prefetch(*pl.start_slot(r));
    }
    const lin g = lists[i];
    const lin r = table.find(pl, g);
    if (k.lean)
      k.pl.tag_of(g) = static_cast<uint32_t>(r);
    else
      k.pl.class_of(g) = r;
  }
}

// Stage 3: representatives, shard by shard, in global line order.  The
// first tables of all shards are one block, allocated and released here:
// blocks freed on the worker threads would be trimmed there, and each
// trim stops every thread for a TLB flush.  The lists hold no copies, so
// most of their lines are distinct: each table starts with two slots for
// every line of its shard (one for a lean pair, whose tables fill to three
// quarters), up to a few million slots; a shard of more grows its table
// when it needs to.
void find_representatives(classing &k)
{
  const size_t shards = k.shards;
  constexpr uint64_t first_capacity_limit = uint64_t{1} << 22;
  std::vector<uint64_t> table_at(shards + 1, 0);
  for (size_t s = 0; s < shards; s++) {
    const uint64_t lines = static_cast<uint64_t>(k.list_from(k.chunks.size(), s) - k.list_at[s]);
    uint64_t capacity = 64;
    while (capacity < std::min(k.lean ? lines : 2 * lines, first_capacity_limit))
      capacity *= 2;
    table_at[s + 1] = table_at[s] + (lines ? capacity : 0);
  }
  auto *table_block =
      xnew_array<uint64_t>(static_cast<size_t>(std::max<uint64_t>(table_at.back(), 1)));
  // Each table is zeroed by the thread that first takes its shard.
  std::vector<shard_table> tables(shards);
  // Windows of whole chunks in global order: each shard takes the lines of
  // a window in order, so every line still meets the earlier ones first.
  // The test setting makes every chunk a window.
  const size_t window = k.least_bytes == 0 ? 1 : k.lean ? window_bytes : SIZE_MAX;
  for (size_t w0 = 0; w0 < k.chunks.size();) {
    size_t w1 = w0;
    for (size_t bytes = 0; w1 < k.chunks.size() && bytes < window; w1++)
      bytes += static_cast<size_t>(k.chunks[w1].end - k.chunks[w1].begin);
    for_each_part(k.threads, shards, [&](size_t s) {
      const lin begin = k.list_from(w0, s);
      const lin end = k.list_from(w1, s);
      if (begin == end)
        return;
      // A copy of the shard's table for the window, so that its fields stay
      // in registers across the stores of the loop.
      shard_table table = tables[s];
      if (!table.slots) {
        table.start(table_block + table_at[s], table_at[s + 1] - table_at[s]);
        table.room_shift = k.lean ? 2 : 1;
      }
      find_in_shard(k, table, begin, end);
      tables[s] = table;
    });
    // Between windows no thread reads the text.
    if (w1 < k.chunks.size())
      for (int f = 0; f < 2; f++)
        drop_clean_pages(k.sides[f], k.sides[f].prefix_stop, k.sides[f].suffix_start);
    w0 = w1;
  }
  for (shard_table &table : tables)
    table.release();
  free(table_block);
  free(k.lists);
  k.lists = nullptr;
}

// Each copy takes the representative of the line it copies, which is
// known by then: that line was in stage 3, or is a copy on side 0 (whose
// copies are settled first) of one that was.
void settle_copies(classing &k)
{
  k.side0_then_side1([&](size_t i) {
    if (!k.chunk_copies[i])
      return;
    const chunk &c = k.chunks[i];
    const lin g0 = k.global_first(c);
    for (lin g = g0; g < g0 + c.lines; g++) {
      if (!k.copies[g])
        continue;
      const lin copied = k.pl.tag_of(g);
      if (k.lean)
        k.pl.tag_of(g) = k.pl.tag_of(copied);
      else
        k.pl.class_of(g) = k.pl.class_of(copied);
    }
  });
  free(k.copies);
  k.copies = nullptr;
}

// Each line's representative, widened in place to 64 bits: from the top
// down, each round's entries are written over 32-bit ones read in an
// earlier round.  A pair that is not lean has them already.
void widen_representatives(classing &k)
{
  for (int f = 0; f < 2 && k.lean; f++) {
    if (k.pl.tags_only) {
      k.pl.classes[f] = static_cast<lin *>(
          xnrealloc(k.pl.classes[f], static_cast<size_t>(std::max<lin>(k.pl.count[f], 1)),
                    sizeof(lin)));
      k.pl.tags[f] = reinterpret_cast<uint32_t *>(k.pl.classes[f]);
    }
    const uint32_t *narrow = k.pl.tags[f];
    lin *wide = k.pl.classes[f];
    lin hi = k.pl.count[f];
    for (; hi > 1; hi = (hi + 1) / 2) {
      const lin lo = (hi + 1) / 2;
      constexpr lin piece = lin{1} << 18;
      const size_t pieces = static_cast<size_t>((hi - lo + piece - 1) / piece);
      auto widen = [&](size_t i) {
        const lin from = lo + static_cast<lin>(i) * piece;
        const lin to = std::min(hi, from + piece);
        for (lin n = from; n < to; n++)
          wide[n] = narrow[n];
      };
      if (pieces > 2)
        for_each_part(k.threads, pieces, widen);
      else
        for (size_t i = 0; i < pieces; i++)
          widen(i);
    }
    if (hi == 1)
      wide[0] = narrow[0];
  }
}

// Stage 4: numbers in order of first occurrence.  A few million lines
// take one pass here, each line after its representative (unless the
// least size is 0, which asks for the threaded code throughout).  More take
// four passes on the threads: representatives get their number negated
// first, so that the others can tell them apart and read it, and are
// made positive in the last pass.
void number_classes(classing &k)
{
  pair_lines &pl = k.pl;
  lin next = 1;
  if (pl.total < sequential_numbering_limit && k.least_bytes > 0) {
    for (lin g = 0; g < pl.total; g++) {
      lin &c = pl.class_of(g);
      c = c == g ? next++ : pl.class_of(c);
    }
    k.next_class = next;
    return;
  }
  std::vector<lin> firsts(k.chunks.size(), 0);
  for_each_part(k.threads, k.chunks.size(), [&](size_t i) {
    const chunk &c = k.chunks[i];
    const lin g0 = k.global_first(c);
    lin n = 0;
    for (lin l = 0; l < c.lines; l++)
      n += pl.classes[c.side][c.first + l] == g0 + l;
    firsts[i] = n;
  });
  for (lin &n : firsts) {
    const lin count = n;
    n = next;
    next += count;
  }
  for_each_part(k.threads, k.chunks.size(), [&](size_t i) {
    const chunk &c = k.chunks[i];
    const lin g0 = k.global_first(c);
    lin number = firsts[i];
    lin *classes = pl.classes[c.side] + c.first;
    for (lin l = 0; l < c.lines; l++)
      if (classes[l] == g0 + l)
        classes[l] = -number++;
  });
  for_each_part(k.threads, k.chunks.size(), [&](size_t i) {
    const chunk &c = k.chunks[i];
    lin *classes = pl.classes[c.side] + c.first;
    for (lin l = 0; l < c.lines; l++)
      if (classes[l] >= 0)
        classes[l] = -pl.class_of(classes[l]);
  });
  for_each_part(k.threads, k.chunks.size(), [&](size_t i) {
    const chunk &c = k.chunks[i];
    lin *classes = pl.classes[c.side] + c.first;
    for (lin l = 0; l < c.lines; l++)
      if (classes[l] < 0)
        classes[l] = -classes[l];
  });
  k.next_class = next;
}

// The tables and classes into the side records, with the suffix lines
// the output may show.
void store_tables(classing &k)
{
  for (int f = 0; f < 2; f++) {
    input_file &file = k.sides[f];
    file.compared_line_count = k.pl.count[f];
    const char *after = k.pl.count[f] ? k.pl.starts[f][k.pl.count[f]] : file.prefix_stop;
    finish_line_table(&file, file.line_starts, file.line_starts_allocated, k.pl.classes[f], after);
    file.class_limit = k.next_class;
  }
}

} // namespace

uint64_t threaded_line_limit = max_lines;

bool class_lines_on_threads(input_file sides[2])
{
  // One thread for each few megabytes of the middles at most: a thread
  // costs more to start and join than it saves on less.
  const size_t least = thread_min_bytes(thread_min_default);
  const size_t middle = static_cast<size_t>(sides[0].suffix_start - sides[0].prefix_stop) +
                        static_cast<size_t>(sides[1].suffix_start - sides[1].prefix_stop);
  const size_t per_thread = std::max<size_t>(least, 1);
  const int useful = static_cast<int>(std::min<size_t>(middle / per_thread + 1, thread_cap));
  return class_lines_in_parts(sides, thread_budget(useful), least);
}

bool class_lines_in_parts(input_file sides[2], int threads, size_t least_bytes)
{
  const size_t middle = static_cast<size_t>(sides[0].suffix_start - sides[0].prefix_stop) +
                        static_cast<size_t>(sides[1].suffix_start - sides[1].prefix_stop);
  // Under an address-space limit a large pair takes these stages on one
  // thread too: with tags only until the representatives are widened,
  // they need less room than the one-thread loop's class records.
  const bool lean_alone = threads == 1 && (least_bytes == 0 || middle >= lean_min_bytes) &&
                          address_space_limited();
  if (threads < 2 && !lean_alone)
    return false;
  if (middle < least_bytes || middle == 0)
    return false;
  classing k;
  k.sides = sides;
  k.threads = threads;
  k.least_bytes = least_bytes;
  k.lean = least_bytes == 0 || middle >= lean_min_bytes;
  if (!cut_chunks(k, middle))
    return false;
  load_option_bytes();
  if (ignore_white_space == ws_tab_expansion)
    load_class_byte_tables();
  k.pl.loose = ignore_case || ignore_white_space != ws_none;
  k.pl.same_length = ignore_white_space == ws_none;
  allocate_tables(k);
  split_chunks(k);
  mark_incomplete_lines(k);
  list_shards(k);
  find_representatives(k);
  settle_copies(k);
  widen_representatives(k);
  number_classes(k);
  store_tables(k);
  return true;
}
