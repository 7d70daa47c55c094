// Stage 3 of the threaded line classing (classing_in_parts.h): the lines
// that are not copies, listed shard by shard (a shard is a range of the
// tag's top bits) in global order, each take the first earlier line equal
// to it, its representative, through an open-addressed table of its shard.
// Reads the tags and the text of lines whose tags meet; writes each
// listed line's representative into its class slot (a 32-bit one of a
// lean pair's).  Extra memory: 4 bytes a listed line for the lists (8 for
// a pair not lean, whose lists carry the tags) and 8 to 16 for the tables;
// a lean pair's text is given back after each window of chunks.  Under an
// address-space limit, when the lists and tables of all shards cannot be
// had at once, a lean pair lists and finds a quarter of the shards at a
// time, so that only a quarter of them is held; the tags and the text are
// then read once for each group.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "classing_in_parts.h"
#include "xalloc.h"

namespace classing_in_parts
{
namespace
{

constexpr size_t window_bytes = size_t{16} << 20;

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

  // The representative in the first slot a line of this tag probes when
  // that slot holds the same tag, or -1: a slot taken by another tag (most
  // of them, in a table filled to three quarters) is no candidate, and
  // fetching its line's start and text would only cost reads from memory.
  lin first_candidate(uint64_t tag) const
  {
    const uint64_t slot = slots[tag & mask];
    return slot && slot >> 32 == tag ? static_cast<lin>(slot & 0xffffffffu) - 1 : -1;
  }

  // The representative of line g, which becomes one when it is new.
  lin find(const pair_lines &pl, lin g)
  {
    return find(pl, g, pl.mixed(g));
  }

  // The same, for a line whose tag is known.
  lin find(const pair_lines &pl, lin g, uint64_t tag)
  {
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

// Groups of shards held at once under an address-space limit.
constexpr size_t shard_groups = 4;

} // namespace

// The lines of each shard in global order: chunk by chunk, each chunk
// writing its own stretch of every shard's list.  Under an address-space
// limit a lean pair's lists are only placed here and written in
// find_representatives (list_group), at once or a group at a time.
void list_shards(classing &k)
{
  const size_t shards = k.shards;
  const bool grouped = k.lean && lean_tables_wanted();
  k.shards_at_once = grouped ? std::max<size_t>(shards / shard_groups, 1) : shards;
  k.list_base = 0;
  k.list_at.assign(k.chunks.size() * shards + 1, 0);
  lin at = 0;
  for (size_t s = 0; s < shards; s++)
    for (size_t i = 0; i < k.chunks.size(); i++) {
      k.list_at[i * shards + s] = at;
      at += k.shard_lines[i * shards + s];
    }
  k.list_at.back() = at;
  if (grouped)
    return;
  const size_t listed = static_cast<size_t>(std::max<lin>(at, 1));
  if (k.lean)
    k.lists = xnew_array<uint32_t>(listed);
  else
    k.tagged_lists = xnew_array<uint64_t>(listed);
  k.each(k.chunks.size(), [&](size_t i) {
    const chunk &c = k.chunks[i];
    const lin g0 = k.global_first(c);
    std::vector<lin> next(k.list_at.begin() + static_cast<ptrdiff_t>(i * shards),
                          k.list_at.begin() + static_cast<ptrdiff_t>((i + 1) * shards));
    for (lin g = g0; g < g0 + c.lines; g++)
      if (!k.copies[g]) {
        const uint64_t tag = k.pl.mixed(g);
        if (k.lean)
          k.lists[next[k.shard_of(tag)]++] = static_cast<uint32_t>(g);
        else
          k.tagged_lists[next[k.shard_of(tag)]++] = tag << 32 | static_cast<uint64_t>(g);
      }
  });
}
namespace
{

// The number of list entries of shards s0 up to s1.
size_t group_entries(const classing &k, size_t s0, size_t s1)
{
  return static_cast<size_t>(
      std::max<lin>(k.list_from(k.chunks.size(), s1 - 1) - k.list_at[s0], 1));
}

// The lists of shards s0 up to s1 of a lean pair, into lists (of
// group_entries), which holds them from list position list_base on.
void list_group(classing &k, size_t s0, size_t s1, uint32_t *lists)
{
  const size_t shards = k.shards;
  k.list_base = k.list_at[s0];
  k.lists = lists;
  // A lean pair's tags are 32-bit words a line, read here side by side.
  k.each(k.chunks.size(), [&](size_t i) {
    const chunk &c = k.chunks[i];
    const lin g0 = k.global_first(c);
    const uint32_t *const tags = k.pl.tags[c.side] + c.first;
    const unsigned char *const copies = k.copies + g0;
    std::vector<lin> next(s1 - s0);
    for (size_t t = 0; t < s1 - s0; t++)
      next[t] = k.list_at[i * shards + s0 + t] - k.list_base;
    for (lin l = 0; l < c.lines; l++) {
      const size_t t = k.shard_of(tags[l]) - s0; // wraps for a shard below s0
      if (!copies[l] && t < s1 - s0)
        k.lists[next[t]++] = static_cast<uint32_t>(g0 + l);
    }
  });
}

// Stage 3 for the lines of shard s from list position begin to end
// (counted from list_base): each takes its representative.  The slots of
// the lines a few places ahead are fetched early, so that the random
// reads overlap.
void find_in_shard(classing &k, shard_table &table, lin begin, lin end)
{
  const pair_lines &pl = k.pl;
  const uint32_t *const lists = k.lists;
  // Four fetches ahead of each line, each a few lines after the one
  // before: its tag (the lines of a shard lie far apart in the class
  // tables), its slot, the line start of the representative found there,
  // and that representative's first bytes.
  constexpr lin tag_ahead = 48, slot_ahead = 24, start_ahead = 12, text_ahead = 6;
  for (lin i = begin; i < end; i++) {
    if (i + tag_ahead < end)
      __builtin_prefetch(pl.tag_slot(lists[i + tag_ahead]));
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
    k.pl.tag_of(g) = static_cast<uint32_t>(r);
  }
}

// The same for a pair that is not lean, whose lists carry the tags: the
// tags are read in order, and only the slots and the classes at random.
void find_in_tagged_shard(classing &k, shard_table &table, lin begin, lin end)
{
  pair_lines &pl = k.pl;
  const uint64_t *const lists = k.tagged_lists;
  constexpr lin slot_ahead = 24, start_ahead = 12, text_ahead = 6;
  for (lin i = begin; i < end; i++) {
    if (i + slot_ahead < end)
      table.prefetch_slot(lists[i + slot_ahead] >> 32);
    if (i + start_ahead < end) {
      const lin r = table.first_candidate(lists[i + start_ahead] >> 32);
      if (r >= 0)
        __builtin_prefetch(pl.start_slot(r));
    }
    if (i + text_ahead < end) {
      const lin r = table.first_candidate(lists[i + text_ahead] >> 32);
      if (r >= 0)
        __builtin_prefetch(*pl.start_slot(r));
    }
    const lin g = static_cast<lin>(lists[i] & 0xffffffffu);
    pl.class_of(g) = table.find(pl, g, lists[i] >> 32);
  }
}
} // namespace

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
  // Windows of whole chunks in global order: each shard takes the lines of
  // a window in order, so every line still meets the earlier ones first.
  // The test setting makes every chunk a window.
  const size_t window = k.least_bytes == 0 ? 1 : k.lean ? window_bytes : SIZE_MAX;
  auto group_slots = [&](size_t s0, size_t s1) {
    return static_cast<size_t>(std::max<uint64_t>(table_at[s1] - table_at[s0], 1));
  };
  // Under a limit the lists and tables of all shards are still taken at
  // once when they can be had, with room besides for the first growth of
  // every table that may fill past three quarters (a shard of more lines
  // than that); only when they cannot, a group at a time.  (The test
  // setting takes groups throughout.)
  uint32_t *whole_lists = nullptr;
  uint64_t *whole_block = nullptr;
  if (k.shards_at_once < shards && !lean_as_if_limited) {
    size_t growth = 0;
    for (size_t s = 0; s < shards; s++) {
      const uint64_t capacity = table_at[s + 1] - table_at[s];
      const uint64_t lines = static_cast<uint64_t>(k.list_from(k.chunks.size(), s) - k.list_at[s]);
      if (lines > capacity - capacity / 4)
        growth += static_cast<size_t>(2 * capacity);
    }
    whole_lists =
        static_cast<uint32_t *>(try_nmalloc(group_entries(k, 0, shards), sizeof(uint32_t)));
    if (whole_lists)
      whole_block = static_cast<uint64_t *>(try_nmalloc(group_slots(0, shards), sizeof(uint64_t)));
    if (whole_block && growth) {
      // Only a probe: the room is left free for the growth.
      void *spare = try_nmalloc(growth, sizeof(uint64_t));
      if (!spare) {
        free(whole_block);
        whole_block = nullptr;
      }
      free(spare);
    }
    if (whole_block) {
      k.shards_at_once = shards;
    } else {
      free(whole_lists);
      whole_lists = nullptr;
    }
  }
  const bool listed = k.lists || k.tagged_lists;
  // The groups of shards held at once; one of them all but under a limit.
  for (size_t s0 = 0; s0 < shards; s0 += k.shards_at_once) {
    const size_t s1 = std::min(shards, s0 + k.shards_at_once);
    if (!listed)
      list_group(k, s0, s1,
                 whole_lists ? whole_lists : xnew_array<uint32_t>(group_entries(k, s0, s1)));
    auto *table_block = whole_block ? whole_block : xnew_array<uint64_t>(group_slots(s0, s1));
    // Each table is zeroed by the thread that first takes its shard.
    std::vector<shard_table> tables(s1 - s0);
    for (size_t w0 = 0; w0 < k.chunks.size();) {
      size_t w1 = w0;
      for (size_t bytes = 0; w1 < k.chunks.size() && bytes < window; w1++)
        bytes += static_cast<size_t>(k.chunks[w1].end - k.chunks[w1].begin);
      k.each(s1 - s0, [&](size_t t) {
        const size_t s = s0 + t;
        const lin begin = k.list_from(w0, s) - k.list_base;
        const lin end = k.list_from(w1, s) - k.list_base;
        if (begin == end)
          return;
        // A copy of the shard's table for the window, so that its fields
        // stay in registers across the stores of the loop.
        shard_table table = tables[t];
        if (!table.slots) {
          table.start(table_block + (table_at[s] - table_at[s0]), table_at[s + 1] - table_at[s]);
          table.room_shift = k.lean ? 2 : 1;
        }
        if (k.lean)
          find_in_shard(k, table, begin, end);
        else
          find_in_tagged_shard(k, table, begin, end);
        tables[t] = table;
      });
      // Between windows no thread reads the text.
      if (w1 < k.chunks.size() || s1 < shards)
        for (int f = 0; f < 2; f++)
          drop_clean_pages(k.sides[f], k.sides[f].prefix_stop, k.sides[f].suffix_start);
      w0 = w1;
    }
    for (shard_table &table : tables)
      table.release();
    free(table_block);
    if (!listed) {
      free(k.lists);
      k.lists = nullptr;
    }
  }
  free(k.lists);
  free(k.tagged_lists);
  k.lists = nullptr;
  k.tagged_lists = nullptr;
}

} // namespace classing_in_parts
