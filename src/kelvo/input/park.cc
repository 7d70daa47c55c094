// Parking the line tables of a large pair while the search runs.  The
// search, the discarding around it and the boundary shifting read only
// the class numbers; the line starts are read again by the listings.  For
// a pair of many lines the pages of each table's middle are given back
// (MADV_DONTNEED: the block stays allocated, its pages read as zero until
// written again) and only the first start of each page is kept; unparking
// writes every start of those pages again from the text, one newline
// after the other, on several threads, giving back the input's pages
// behind it.  The prefix and suffix slots and the partial pages at both
// ends of the middle are never touched, so every entry reads as before.
//
// Under an address-space limit pages given back still count against it,
// so there each table is released whole instead: its entries outside the
// pages of the middle are copied aside, the block is freed (line_starts
// is null meanwhile), and unparking takes a fresh block of the same size,
// puts them back and writes the middle as above.  By then the classes are
// freed, so the room is there.  The fresh block is at another address:
// unparking sets the table of the files[] copy too.
//
// Cost: 8 bytes a page of table (one in 512 lines) while parked; one
// pass over the middle's text to unpark.  Below park_min_lines lines the
// tables stay as they are (the pass would cost more time than the memory
// is worth), below limited_park_min_lines under a limit;
// TESSARY_THREAD_MIN_BYTES=0, the setting that sends small inputs through
// the large-input code, parks every table.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "input.h"
#include "threads.h"
#include "xalloc.h"

namespace
{

// Parking pays from this many compared lines on both sides together.
constexpr lin park_min_lines = lin{1} << 24;
// Under an address-space limit it pays from 2 MiB of table a side.
constexpr lin limited_park_min_lines = lin{1} << 18;

// Pages of a table one unparking task rewrites.
constexpr size_t pages_per_task = 64;

size_t page_entries()
{
  static const size_t entries = static_cast<size_t>(sysconf(_SC_PAGESIZE)) / sizeof(const char *);
  return entries;
}

// The entries of a side's table from origin up to entry from, and from
// entry from + count up to its known lines' end, in one block.
size_t head_entries(const input_file &side, lin from)
{
  return static_cast<size_t>(from - side.line_starts_origin);
}
size_t tail_entries(const input_file &side, lin from, size_t count)
{
  return static_cast<size_t>(side.known_line_count + 1 - from) - count;
}

// Copies the entries of side f's table outside the count entries from
// entry from aside and frees the table.
void release_table(input_file &side, lin from, size_t count, parked_starts *parked, int f)
{
  const size_t head = head_entries(side, from);
  const size_t tail = tail_entries(side, from, count);
  const char **edges = xnew_array<const char *>(head + tail);
  const char **base = side.line_starts + side.line_starts_origin;
  std::copy(base, base + head, edges);
  std::copy(base + head + count, base + head + count + tail, edges + head);
  free(base);
  side.line_starts = nullptr;
  parked->first_index[f] = from;
  parked->edges[f] = edges;
}

// A fresh table for side f, of the released one's size, with the entries
// copied aside put back; the parked pages are still to be written.
void take_table_again(input_file &side, parked_starts *parked, int f)
{
  const lin from = parked->first_index[f];
  const size_t count = parked->pages[f] * page_entries();
  const size_t head = head_entries(side, from);
  const size_t tail = tail_entries(side, from, count);
  const char **base = xnew_array<const char *>(
      static_cast<size_t>(side.line_starts_allocated - side.line_starts_origin));
  const char **edges = parked->edges[f];
  std::copy(edges, edges + head, base);
  std::copy(edges + head, edges + head + tail, base + head + count);
  free(edges);
  parked->edges[f] = nullptr;
  side.line_starts = base - side.line_starts_origin;
  files[f].line_starts = side.line_starts;
  parked->first[f] = side.line_starts + from;
}

} // namespace

bool lean_as_if_limited = false;

bool lean_tables_wanted()
{
  return address_space_limited() || lean_as_if_limited;
}

bool park_line_starts(input_file sides[2], parked_starts *parked)
{
  *parked = {};
  const lin total = sides[0].compared_line_count + sides[1].compared_line_count;
  const bool release = lean_tables_wanted();
  const lin least = release ? limited_park_min_lines : park_min_lines;
  if (total < (threads_forced_on_small_inputs() || lean_as_if_limited ? 1 : least))
    return false;
  const size_t per_page = page_entries();
  bool any = false;
  for (int f = 0; f < 2; f++) {
    const input_file &side = sides[f];
    const lin n = side.compared_line_count;
    if (n < 2)
      continue;
    // Whole pages of the entries 1 .. n - 1: entry 0 and the suffix slots
    // from entry n on stay where they are.
    const uintptr_t from = reinterpret_cast<uintptr_t>(side.line_starts + 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(side.line_starts + n);
    const uintptr_t page = per_page * sizeof(const char *);
    const uintptr_t lo = (from + page - 1) / page * page;
    const uintptr_t hi = to / page * page;
    if (lo >= hi)
      continue;
    const size_t pages = (hi - lo) / page;
    const char **first = reinterpret_cast<const char **>(lo);
    const char **kept = xnew_array<const char *>(pages);
    for (size_t k = 0; k < pages; k++)
      kept[k] = first[k * per_page];
    if (release) {
      release_table(sides[f], first - side.line_starts, pages * per_page, parked, f);
      first = nullptr; // set again with the fresh table
    } else {
      madvise(first, hi - lo, MADV_DONTNEED);
    }
    parked->first[f] = first;
    parked->kept[f] = kept;
    parked->pages[f] = pages;
    any = true;
  }
  return any;
}

void unpark_line_starts(input_file sides[2], parked_starts *parked)
{
  const size_t per_page = page_entries();
  size_t tasks[2];
  for (int f = 0; f < 2; f++)
    tasks[f] = (parked->pages[f] + pages_per_task - 1) / pages_per_task;
  const size_t count = tasks[0] + tasks[1];
  if (count == 0)
    return;
  for (int f = 0; f < 2; f++)
    if (parked->edges[f])
      take_table_again(sides[f], parked, f);
  for_each_index(count, thread_budget(thread_caps::line_tables), [&](size_t t) {
    const int f = t < tasks[0] ? 0 : 1;
    const size_t task = f ? t - tasks[0] : t;
    const size_t begin = task * pages_per_task;
    const size_t end = std::min(parked->pages[f], begin + pages_per_task);
    const char **slots = parked->first[f] + begin * per_page;
    const char *const text = parked->kept[f][begin];
    // The start after the task's last slot.  The text ends in a newline
    // on a page of its own copy, so each scan stops; a file rewritten
    // under its mapping can only make lines wrong, never make the
    // starts run backwards.
    const char *const limit =
        end < parked->pages[f] ? parked->kept[f][end] : parked->first[f][end * per_page];
    const char *p = text;
    for (size_t i = 0, n = (end - begin) * per_page; i < n; i++) {
      slots[i] = p;
      if (p < limit)
        p = std::min(static_cast<const char *>(rawmemchr(p, '\n')) + 1, limit);
    }
    drop_clean_pages(sides[f], text, p);
  });
  for (int f = 0; f < 2; f++)
    free(parked->kept[f]);
  *parked = {};
}
