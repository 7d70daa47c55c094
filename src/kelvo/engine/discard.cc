// Removal of confusing lines before the search.  A line whose class never
// occurs on the other side cannot match and is marked changed at once; a
// line whose class is very common on the other side is dropped too when
// it sits inside a run of such unmatched lines, where it would only invite
// long useless diagonal searches.  The kept lines go to kept_classes and
// kept_to_real of each side, which the search reads.
//
// For a pair of a few million lines or more the kept classes are
// line_classes compacted in place (no copy of 8 bytes a line while the
// search runs): the classes of the lines set aside wait behind both sides'
// kept indexes (kept_to_real32, 4 bytes a line, while both sides' lines
// together stay below 2^32 - 1, and the set-aside classes then 4 bytes
// too; else kept_to_real and classes of 4 or 8 bytes as they allow).  The
// boundary shifting reads every line's class from there through a
// class_reader (line_class_reader), and release_kept_lines then frees the
// kept vectors; restore_line_classes instead puts every class back where it
// was.  Smaller pairs get both kept vectors as a copy, one allocation of
// 2 x (P + Q) entries, which either routine releases.  Linear in the line
// counts; the thresholds grow with the square root of the input, so short
// inputs are barely affected.  With minimal every line is kept.
//
// Large pairs are done on several threads in three passes over parts of
// the lines: the counts (atomic increments, with a small cache per thread
// so that the threads seldom meet on the counts of blank lines and other
// lines many share); the first marks, settled and counted over stretches
// cut where a line is kept (no run crosses a kept line); and the kept
// vectors from each stretch's count of kept lines.  Every mark and every
// kept entry is the one the single pass gives.  In place, a part's first
// kept classes may belong where an earlier part has not read yet: they
// wait in a buffer until every part is done, and restoring saves what an
// earlier part will overwrite the same way.  The counts (8 bytes a class)
// and the kept vectors share one block, taken once.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "engine/engine.h"
#include "threads.h"
#include "xalloc.h"

namespace
{

// Provisionals near one end of a run stay too: walking from that end
// (step 1 from the first line, -1 from the last), up to three discarded
// lines in a row or the first discarded line 8 lines in.  The walk never
// leaves the run.
void trim_run_end(char *marks, lin from, lin step, lin length)
{
  lin consec = 0;
  for (lin k = 0; k < length; ++k) {
    char *m = &marks[from + step * k];
    if (k >= 8 && *m == mark_discard)
      break;
    if (*m == mark_provisional) {
      consec = 0;
      *m = mark_keep;
    } else if (*m == mark_keep)
      consec = 0;
    else
      ++consec;
    if (consec == 3)
      break;
  }
}

// Cancels provisional lines in one run [start, start + length) of a side's
// marks, which begins and ends with mark_discard, as far as the run's
// shape asks; see discard_confusing_lines.
void settle_run(char *marks, lin start, lin length)
{
  lin minimum = 1;
  for (lin t = length / 16; t > 0; t /= 4)
    minimum *= 2;
  minimum += 1;

  // Long subruns of provisionals stay in the search: when a subrun
  // reaches minimum, step back to its start and keep all of it.
  lin consec = 0;
  for (lin k = 0; k < length; ++k) {
    if (marks[start + k] != mark_provisional)
      consec = 0;
    else if (minimum == ++consec)
      k -= consec;
    else if (minimum < consec)
      marks[start + k] = mark_keep;
  }

  trim_run_end(marks, start, 1, length);
  trim_run_end(marks, start + length - 1, -1, length);
}

// The count of other-side occurrences above which a class is common.
lin many_threshold(lin n)
{
  lin many = 5;
  for (lin t = n / 256; t > 0; t /= 4)
    many *= 2;
  return many;
}

// Counts of one class on both sides.  A side of 2^32 lines or more has
// its counts stop at UINT32_MAX: the marks only ask whether a count is 0
// or above a threshold far below that.
struct class_counts {
  uint32_t n[2];
};

// The initial mark of a line of class c from its count on the other side.
char first_mark(lin c, const class_counts *counts, int other, lin many)
{
  if (c == 0)
    return mark_keep;
  const lin m = counts[c].n[other];
  return m == 0 ? mark_discard : m > many ? mark_provisional : mark_keep;
}

// Initial marks of lines [from, to) of side f from the counts of the
// other side's classes.
void mark_lines(const input_file &side, int f, const class_counts *counts, char *marks, lin from,
                lin to)
{
  const lin many = many_threshold(side.compared_line_count);
  for (lin i = from; i < to; ++i)
    marks[i] = first_mark(side.line_classes[i], counts, 1 - f, many);
}

// The first line from `from` on whose initial mark keeps it, or the
// side's end.  The initial marks of kept lines are final, so no run
// crosses the line found.
lin next_kept_line(const input_file &side, int f, const class_counts *counts, lin from)
{
  const lin many = many_threshold(side.compared_line_count);
  while (from < side.compared_line_count &&
         first_mark(side.line_classes[from], counts, 1 - f, many) != mark_keep)
    ++from;
  return from;
}

// Turns the initial marks of lines [from, to) of one side into the final
// ones, run by run; from is 0 or a kept line, and to is the side's end or
// a kept line, so that every run lies inside.
void settle_lines(lin from, lin to, char *marks)
{
  for (lin i = from; i < to; ++i) {
    if (marks[i] == mark_provisional) {
      marks[i] = mark_keep;
    } else if (marks[i] == mark_discard) {
      lin provisional = 0;
      lin j = i;
      for (; j < to && marks[j] != mark_keep; ++j)
        if (marks[j] == mark_provisional)
          ++provisional;
      while (marks[j - 1] == mark_provisional) {
        marks[--j] = mark_keep;
        --provisional;
      }
      const lin length = j - i;
      if (4 * provisional > length) {
        for (lin k = i; k < j; ++k)
          if (marks[k] == mark_provisional)
            marks[k] = mark_keep;
      } else {
        settle_run(marks, i, length);
        i += length - 1;
      }
    }
  }
}

// The start of part k of parts of [0, n), in order.
lin part_start(lin n, int parts, int k)
{
  return static_cast<lin>(static_cast<__int128>(n) * k / parts);
}

// Runs part(0) .. part(parts - 1) on up to parts threads.  No part waits
// for another, and each writes only entries of its own lines.
void in_parts(int parts, const std::function<void(int)> &part)
{
  for_each_index(static_cast<size_t>(std::max(parts, 1)), parts,
                 [&](size_t k) { part(static_cast<int>(k)); });
}

// Adds k to a count shared between threads.
void add_shared_count(uint32_t &count, lin k)
{
  std::atomic_ref<uint32_t>(count).fetch_add(static_cast<uint32_t>(k), std::memory_order_relaxed);
}

// A thread's recent classes and the occurrences it has not added to the
// shared counts yet.  A class seen twice in a row of its slot (a blank
// line, a lone brace) keeps the slot, so that the threads seldom meet on
// the counts of the few classes that many lines share.
struct count_cache {
  static constexpr size_t slots = 512;
  struct slot {
    lin c;
    lin pending;
  } slot_of[slots];

  void clear()
  {
    for (slot &s : slot_of)
      s = {-1, 0};
  }
  void flush(class_counts *counts, int f)
  {
    for (slot &s : slot_of)
      if (s.pending)
        add_shared_count(counts[s.c].n[f], s.pending);
  }
};

// Counts the classes of both sides.  Each count is first touched by a
// write (an increment in one instruction), which gives the fresh table a
// page at once; a read first would map the shared zero page and the write
// after it would copy that page and flush it from every core's TLB.
void count_classes(input_file sides[2], class_counts *counts, int parts)
{
  constexpr lin narrow_max = lin{UINT32_MAX};
  if (std::max(sides[0].compared_line_count, sides[1].compared_line_count) > narrow_max) {
    for (int f = 0; f < 2; ++f)
      for (lin i = 0; i < sides[f].compared_line_count; ++i) {
        uint32_t &count = counts[sides[f].line_classes[i]].n[f];
        count += count != UINT32_MAX;
      }
    return;
  }
  if (parts <= 1) {
    for (int f = 0; f < 2; ++f)
      for (lin i = 0; i < sides[f].compared_line_count; ++i)
        ++counts[sides[f].line_classes[i]].n[f];
    return;
  }
  in_parts(parts, [&](int k) {
    count_cache cache;
    for (int f = 0; f < 2; ++f) {
      cache.clear();
      const lin n = sides[f].compared_line_count;
      const lin *const classes = sides[f].line_classes;
      for (lin i = part_start(n, parts, k), end = part_start(n, parts, k + 1); i < end; ++i) {
        const lin c = classes[i];
        count_cache::slot &s = cache.slot_of[static_cast<size_t>(c) % count_cache::slots];
        if (s.c == c) {
          ++s.pending;
        } else if (s.pending > 1) {
          add_shared_count(counts[c].n[f], 1);
        } else {
          if (s.pending)
            add_shared_count(counts[s.c].n[f], s.pending);
          s = {c, 1};
          __builtin_prefetch(&counts[c], 1);
        }
      }
      cache.flush(counts, f);
    }
  });
}

// How the lines of one side are cut for the threads that fill its kept
// vectors: part k is lines [start[k], start[k + 1]), and kept_before[k]
// of the side's kept lines come before it.
struct side_parts {
  std::vector<lin> start, kept_before;
};

// Marks and settles both sides; marks holds side 0's P marks, then side
// 1's.  Each thread takes the lines from the first kept line of its part
// to the first kept line of the next (no run crosses a kept line, so the
// stretches settle apart) and counts the lines kept there.
void mark_and_settle(input_file sides[2], const class_counts *counts, char *marks, int parts,
                     side_parts cut[2])
{
  char *side_marks[2] = {marks, marks + sides[0].compared_line_count};
  for (int f = 0; f < 2; ++f) {
    cut[f].start.assign(static_cast<size_t>(parts) + 1, sides[f].compared_line_count);
    cut[f].kept_before.assign(static_cast<size_t>(parts) + 1, 0);
  }
  in_parts(parts, [&](int k) {
    for (int f = 0; f < 2; ++f) {
      const input_file &side = sides[f];
      const lin n = side.compared_line_count;
      const lin from = k == 0 ? 0 : next_kept_line(side, f, counts, part_start(n, parts, k));
      const lin to =
          k == parts - 1 ? n : next_kept_line(side, f, counts, part_start(n, parts, k + 1));
      cut[f].start[static_cast<size_t>(k)] = from;
      mark_lines(side, f, counts, side_marks[f], from, to);
      settle_lines(from, to, side_marks[f]);
      lin kept = 0;
      for (lin i = from; i < to; ++i)
        kept += side_marks[f][i] == mark_keep;
      cut[f].kept_before[static_cast<size_t>(k) + 1] = kept;
    }
  });
  for (int f = 0; f < 2; ++f)
    for (int k = 0; k < parts; ++k)
      cut[f].kept_before[static_cast<size_t>(k) + 1] += cut[f].kept_before[static_cast<size_t>(k)];
}

// Without marks every line is kept: even parts.
void even_parts(lin n, int parts, side_parts *cut)
{
  cut->start.resize(static_cast<size_t>(parts) + 1);
  for (int k = 0; k <= parts; ++k)
    cut->start[static_cast<size_t>(k)] = part_start(n, parts, k);
  cut->kept_before = cut->start;
}

// Fills one side's kept vectors and marks its set-aside lines changed.
void keep_lines(input_file &side, const char *marks, const side_parts &cut, int parts)
{
  in_parts(parts, [&](int k) {
    lin j = cut.kept_before[static_cast<size_t>(k)];
    for (lin i = cut.start[static_cast<size_t>(k)], end = cut.start[static_cast<size_t>(k) + 1];
         i < end; ++i) {
      if (!marks || marks[i] == mark_keep) {
        side.kept_classes[j] = side.line_classes[i];
        side.kept_to_real[j++] = i;
      } else {
        side.change_marks[i] = 1;
      }
    }
  });
  side.kept_count = cut.kept_before.back();
}

// Bytes of one set-aside class.
size_t aside_width(lin class_limit)
{
  return class_limit <= lin{UINT32_MAX} + 1 ? sizeof(uint32_t) : sizeof(lin);
}

// Where side f's set-aside classes start: after both sides' kept_to_real
// entries and side 0's set-aside classes.
char *aside_of(input_file sides[2], int f)
{
  const lin kept = sides[0].kept_count + sides[1].kept_count;
  char *at = sides[0].kept_to_real32 ? reinterpret_cast<char *>(sides[0].kept_to_real32 + kept)
                                     : reinterpret_cast<char *>(sides[0].kept_to_real + kept);
  if (f == 1)
    at += static_cast<size_t>(sides[0].compared_line_count - sides[0].kept_count) *
          aside_width(sides[0].class_limit);
  return at;
}

void put_aside(char *aside, size_t width, lin d, lin c)
{
  if (width == sizeof(uint32_t))
    reinterpret_cast<uint32_t *>(aside)[d] = static_cast<uint32_t>(c);
  else
    reinterpret_cast<lin *>(aside)[d] = c;
}

lin take_aside(const char *aside, size_t width, lin d)
{
  if (width == sizeof(uint32_t))
    return reinterpret_cast<const uint32_t *>(aside)[d];
  return reinterpret_cast<const lin *>(aside)[d];
}

// A side's kept indexes of one width.
template <typename index> index *&kept_indexes(input_file &side);
template <> lin *&kept_indexes<lin>(input_file &side)
{
  return side.kept_to_real;
}
template <> uint32_t *&kept_indexes<uint32_t>(input_file &side)
{
  return side.kept_to_real32;
}

// The kept vectors of both sides in place: the kept indexes (of type
// index) and the set-aside classes in block (cut to their size), the kept
// classes compacted into line_classes.
template <typename index>
void keep_lines_in_place(input_file sides[2], const char *marks, const side_parts cut[2], int parts,
                         void *block)
{
  const lin P = sides[0].compared_line_count;
  const char *side_marks[2] = {marks, marks ? marks + P : nullptr};
  for (int f = 0; f < 2; ++f)
    sides[f].kept_count = cut[f].kept_before.back();
  const size_t width = aside_width(sides[0].class_limit);
  const lin kept = sides[0].kept_count + sides[1].kept_count;
  const lin aside = P + sides[1].compared_line_count - kept;
  index *const real = static_cast<index *>(xrealloc(
      block, static_cast<size_t>(kept + 1) * sizeof(index) + static_cast<size_t>(aside) * width));
  kept_indexes<index>(sides[0]) = real;
  kept_indexes<index>(sides[1]) = real + sides[0].kept_count;

  // The kept classes of part k that belong before the part's first line,
  // where an earlier part may not have read yet, wait in early from
  // early_at[f * parts + k] on.
  std::vector<size_t> early_at(2 * static_cast<size_t>(parts) + 1, 0);
  for (int f = 0; f < 2; ++f)
    for (int k = 0; k < parts; ++k) {
      const size_t at = static_cast<size_t>(f * parts + k);
      const lin from = cut[f].start[static_cast<size_t>(k)];
      const lin first = cut[f].kept_before[static_cast<size_t>(k)];
      const lin past = std::min(cut[f].kept_before[static_cast<size_t>(k) + 1], from);
      early_at[at + 1] = early_at[at] + static_cast<size_t>(std::max<lin>(past - first, 0));
    }
  std::vector<lin> early(early_at.back());

  in_parts(parts, [&](int k) {
    for (int f = 0; f < 2; ++f) {
      input_file &side = sides[f];
      const lin from = cut[f].start[static_cast<size_t>(k)];
      const lin to = cut[f].start[static_cast<size_t>(k) + 1];
      lin *const classes = side.line_classes;
      index *const to_real = kept_indexes<index>(side);
      char *const set_aside = aside_of(sides, f);
      lin *buffer = early.data() + early_at[static_cast<size_t>(f * parts + k)];
      lin j = cut[f].kept_before[static_cast<size_t>(k)];
      lin d = from - j;
      for (lin i = from; i < to; ++i) {
        if (!side_marks[f] || side_marks[f][i] == mark_keep) {
          if (j < from)
            *buffer++ = classes[i];
          else
            classes[j] = classes[i];
          to_real[j++] = static_cast<index>(i);
        } else {
          put_aside(set_aside, width, d++, classes[i]);
          side.change_marks[i] = 1;
        }
      }
    }
  });
  for (int f = 0; f < 2; ++f) {
    for (int k = 0; k < parts; ++k) {
      const size_t at = static_cast<size_t>(f * parts + k);
      std::copy(early.begin() + static_cast<std::ptrdiff_t>(early_at[at]),
                early.begin() + static_cast<std::ptrdiff_t>(early_at[at + 1]),
                sides[f].line_classes + cut[f].kept_before[static_cast<size_t>(k)]);
    }
    sides[f].kept_classes = sides[f].line_classes;
  }
}

// Lines per thread below which a part is not worth a thread.
constexpr lin lines_per_part = lin{1} << 16;

// From this many lines on both sides the kept classes are compacted in
// place.
constexpr lin in_place_min_lines = lin{1} << 22;

// Parts for a pair of this many lines.
int parts_for(lin lines, bool eager)
{
  if (eager || lines >= 2 * lines_per_part)
    return static_cast<int>(
        std::max<lin>(1, std::min<lin>(thread_budget(thread_caps::line_tables),
                                       eager ? lines : lines / lines_per_part)));
  return 1;
}

// Puts every class of a pair compacted in place with kept indexes of
// type index back in line_classes.
template <typename index> void restore_in_place(input_file sides[2])
{
  auto to_real_of = [](input_file &side) { return kept_indexes<index>(side); };
  const size_t width = aside_width(sides[0].class_limit);
  const lin lines = sides[0].compared_line_count + sides[1].compared_line_count;
  const int parts = parts_for(lines, threads_forced_on_small_inputs());
  // kept_before[f][k]: side f's kept lines before its part k, found in
  // kept_to_real; early: the kept classes of part k that lie before the
  // part's first line, which an earlier part overwrites.
  std::vector<lin> kept_before[2];
  std::vector<std::vector<lin>> early(2 * static_cast<size_t>(parts));
  for (int f = 0; f < 2; ++f) {
    input_file &side = sides[f];
    kept_before[f].resize(static_cast<size_t>(parts) + 1);
    for (int k = 0; k <= parts; ++k)
      kept_before[f][static_cast<size_t>(k)] =
          std::lower_bound(to_real_of(side), to_real_of(side) + side.kept_count,
                           part_start(side.compared_line_count, parts, k)) -
          to_real_of(side);
  }
  in_parts(parts, [&](int k) {
    for (int f = 0; f < 2; ++f) {
      const lin from = part_start(sides[f].compared_line_count, parts, k);
      const lin first = kept_before[f][static_cast<size_t>(k)];
      const lin past = std::min(kept_before[f][static_cast<size_t>(k) + 1], from);
      if (first < past)
        early[static_cast<size_t>(f * parts + k)].assign(sides[f].line_classes + first,
                                                         sides[f].line_classes + past);
    }
  });
  in_parts(parts, [&](int k) {
    for (int f = 0; f < 2; ++f) {
      input_file &side = sides[f];
      const lin n = side.compared_line_count;
      const lin from = part_start(n, parts, k), to = part_start(n, parts, k + 1);
      lin *const classes = side.line_classes;
      const index *const to_real = kept_indexes<index>(side);
      const char *const set_aside = aside_of(sides, f);
      const std::vector<lin> &buffer = early[static_cast<size_t>(f * parts + k)];
      const lin first = kept_before[f][static_cast<size_t>(k)];
      lin j = kept_before[f][static_cast<size_t>(k) + 1];
      lin d = to - j;
      // From the part's last line down, each kept class lands at or
      // after where it was read from, so nothing is overwritten before
      // it is read.
      for (lin i = to; i > from;) {
        --i;
        if (j > first && to_real[j - 1] == i) {
          --j;
          classes[i] = j < from ? buffer[static_cast<size_t>(j - first)] : classes[j];
        } else {
          classes[i] = take_aside(set_aside, width, --d);
        }
      }
    }
  });
}

} // namespace

void discard_lines_in_parts(input_file sides[2], int parts, bool in_place, bool wide_indexes)
{
  const lin P = sides[0].compared_line_count;
  const lin Q = sides[1].compared_line_count;
  parts = std::max(parts, 1);
  // In place, 32-bit indexes while every line index and class fits (the
  // set-aside classes then take 4 bytes too, aligned after them).
  const bool narrow = in_place && !wide_indexes && P + Q < lin{UINT32_MAX} &&
                      aside_width(sides[0].class_limit) == sizeof(uint32_t);

  // One block holds first the class counts, then (the counts read) the
  // kept vectors: in place the kept indexes and the set-aside classes, at
  // most P + Q + 1 entries (of 4 bytes each when narrow), cut to their
  // size once known, else two 8-byte entries a line.  A large block is
  // mapped fresh, so that only the pages written are ever taken, and the
  // counts' pages are not given back only to be taken again.
  const size_t entry_bytes = narrow ? sizeof(uint32_t) : sizeof(lin);
  const size_t entries =
      in_place ? static_cast<size_t>(P + Q) + 1 : 2 * static_cast<size_t>(P + Q) + 1;
  void *block;
  char *marks = nullptr;
  side_parts cut[2];
  if (!minimal) {
    const size_t limit = static_cast<size_t>(sides[0].class_limit);
    block = xcalloc(std::max(entries * entry_bytes, limit * sizeof(class_counts)), 1);
    class_counts *counts = static_cast<class_counts *>(block);
    count_classes(sides, counts, parts);
    marks = static_cast<char *>(xzalloc(static_cast<size_t>(P + Q) + 1));
    mark_and_settle(sides, counts, marks, parts, cut);
  } else {
    block = xnmalloc(entries, entry_bytes);
    even_parts(P, parts, &cut[0]);
    even_parts(Q, parts, &cut[1]);
  }
  if (narrow) {
    keep_lines_in_place<uint32_t>(sides, marks, cut, parts, block);
  } else if (in_place) {
    keep_lines_in_place<lin>(sides, marks, cut, parts, block);
  } else {
    lin *const vectors = static_cast<lin *>(block);
    sides[0].kept_classes = vectors;
    sides[0].kept_to_real = vectors + P;
    sides[1].kept_classes = vectors + 2 * P;
    sides[1].kept_to_real = vectors + 2 * P + Q;
    keep_lines(sides[0], marks, cut[0], parts);
    keep_lines(sides[1], marks ? marks + P : nullptr, cut[1], parts);
  }
  free(marks);
}

void discard_confusing_lines(input_file sides[2])
{
  const lin lines = sides[0].compared_line_count + sides[1].compared_line_count;
  const bool eager = threads_forced_on_small_inputs();
  discard_lines_in_parts(sides, parts_for(lines, eager), eager || lines >= in_place_min_lines);
}

void restore_line_classes(input_file sides[2])
{
  if (sides[0].kept_classes != sides[0].line_classes) {
    free(sides[0].kept_classes);
  } else if (sides[0].kept_to_real32) {
    restore_in_place<uint32_t>(sides);
    free(sides[0].kept_to_real32);
  } else {
    restore_in_place<lin>(sides);
    free(sides[0].kept_to_real);
  }
  for (int f = 0; f < 2; ++f) {
    sides[f].kept_classes = nullptr;
    sides[f].kept_to_real = nullptr;
    sides[f].kept_to_real32 = nullptr;
  }
}

void *take_kept_lines(input_file sides[2])
{
  void *block = sides[0].kept_classes != sides[0].line_classes ? sides[0].kept_classes
                : sides[0].kept_to_real32 ? static_cast<void *>(sides[0].kept_to_real32)
                                          : static_cast<void *>(sides[0].kept_to_real);
  for (int f = 0; f < 2; ++f) {
    sides[f].kept_classes = nullptr;
    sides[f].kept_to_real = nullptr;
    sides[f].kept_to_real32 = nullptr;
  }
  return block;
}

void mark_kept_lines(const input_file &side, lin from, lin to)
{
  char *const marks = side.change_marks;
  if (const uint32_t *real = side.kept_to_real32)
    for (lin k = from; k < to; ++k)
      marks[real[k]] = 1;
  else
    for (lin k = from; k < to; ++k)
      marks[side.kept_to_real[k]] = 1;
}

void release_kept_lines(input_file sides[2])
{
  free(take_kept_lines(sides));
}

class_reader line_class_reader(input_file sides[2], int f, std::vector<lin> *checkpoints, int parts)
{
  class_reader reader;
  const input_file &side = sides[f];
  reader.classes = side.line_classes;
  if ((!side.kept_to_real && !side.kept_to_real32) || side.kept_classes != side.line_classes)
    return reader;
  reader.to_real = side.kept_to_real;
  reader.to_real32 = side.kept_to_real32;
  reader.kept = side.kept_count;
  reader.aside = aside_of(sides, f);
  reader.wide_aside = aside_width(sides[0].class_limit) == sizeof(lin);
  // The checkpoints, from kept_to_real.  Each part searches for its first
  // one; every next one lies at most rank_step entries further, most
  // often exactly that far: when no line of the stretch was set aside,
  // which its last entry shows.
  const lin blocks = side.compared_line_count / rank_step + 1;
  checkpoints->resize(static_cast<size_t>(blocks));
  // A light pass (a line of kept_to_real in eight read): threads pay for
  // their start only on very large sides.
  constexpr lin index_lines_per_part = lin{1} << 23;
  if (parts <= 0)
    parts = static_cast<int>(std::clamp<lin>(side.kept_count / index_lines_per_part, 1,
                                             thread_budget(thread_caps::line_tables)));
  const auto fill = [&](const auto *to_real, int k) {
    lin b = part_start(blocks, parts, k);
    const lin end = part_start(blocks, parts, k + 1);
    const lin kept = side.kept_count;
    lin r = std::lower_bound(to_real, to_real + kept, b * rank_step) - to_real;
    for (; b < end; ++b) {
      const lin line = b * rank_step;
      const lin guess = r + rank_step;
      if (guess <= kept && to_real[guess - 1] < line)
        r = guess;
      else
        r = std::lower_bound(to_real + r, to_real + std::min(guess, kept), line) - to_real;
      (*checkpoints)[static_cast<size_t>(b)] = r;
    }
  };
  in_parts(parts, [&](int k) {
    if (side.kept_to_real32)
      fill(side.kept_to_real32, k);
    else
      fill(side.kept_to_real, k);
  });
  reader.checkpoint = checkpoints->data();
  return reader;
}
