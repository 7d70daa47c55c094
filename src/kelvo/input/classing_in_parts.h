// What the stages of the threaded line classing share (lines_threaded.cc
// runs them in order): the chunks of the middles, the pair's line tables
// as the stages see them, and the `classing` record that each stage fills
// in turn.  The stages, one function each, live by group:
//   classing_split.cc            stages 1 and 2: cut_chunks, allocate_tables,
//                                split_chunks, mark_incomplete_lines;
//   classing_representatives.cc  stage 3: list_shards, find_representatives;
//   classing_numbers.cc          stage 4: settle_copies,
//                                widen_representatives, number_classes,
//                                store_tables.
// Every stage is a pass of the classing's threads (`each`) over chunks or
// shards, joined before the next; nothing here is read by anything but
// these files.
// Line indexes within the stages are 32-bit (at most max_lines of them),
// line lengths are kept in full.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "input.h"
#include "threads.h"

namespace classing_in_parts
{

constexpr uint64_t max_lines = (uint64_t{1} << 32) - 2;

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
    return *tag_slot(g);
  }
  const uint32_t *tag_slot(lin g) const
  {
    return g < count[0] ? &tags[0][g * tag_stride] : &tags[1][(g - count[0]) * tag_stride];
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
  std::vector<lin> shard_lines;     // at i * shards + s: chunk i's listed lines of shard s
  std::vector<lin> chunk_copies;    // each chunk's copies
  std::vector<lin> list_at;         // at i * shards + s: where they start in the lists
  unsigned char *copies = nullptr;  // copies[g]: line g's tag slot holds the line it copies
  uint32_t *lists = nullptr;        // the listed lines of each shard in global order
  uint64_t *tagged_lists = nullptr; // the same with each line's tag above it, for a pair not lean
  // The shards whose lists and tables are held at once (all but under an
  // address-space limit), and the list position lists[0] holds.
  size_t shards_at_once = 1;
  lin list_base = 0;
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
  // The threads of every pass, started once for the whole classing: a
  // pass on threads started for it alone would spend a few hundred
  // microseconds starting and joining them, and the classing makes a few
  // dozen passes.  Null on one thread.
  thread_crew *crew = nullptr;

  // Runs work(0) .. work(count - 1) on the threads, each index once.
  void each(size_t count, const std::function<void(size_t)> &work) const
  {
    if (crew && count > 1)
      for_each_index(*crew, count, [&](size_t i, int) { work(i); });
    else
      for_each_index(count, 1, work);
  }
  // Runs work on every chunk of side 0, then on every chunk of side 1.
  void side0_then_side1(const std::function<void(size_t)> &work) const
  {
    each(side0_chunks, work);
    each(chunks.size() - side0_chunks, [&](size_t i) { work(side0_chunks + i); });
  }
};

// Stages 1 and 2 (classing_split.cc).  cut_chunks is false when the pair
// has more lines than the stages can number.
bool cut_chunks(classing &k, size_t middle);
void allocate_tables(classing &k);
void split_chunks(classing &k);
void mark_incomplete_lines(classing &k);

// Stage 3 (classing_representatives.cc).
void list_shards(classing &k);
void find_representatives(classing &k);

// Stage 4 (classing_numbers.cc).
void settle_copies(classing &k);
void widen_representatives(classing &k);
void number_classes(classing &k);
void store_tables(classing &k);

} // namespace classing_in_parts
