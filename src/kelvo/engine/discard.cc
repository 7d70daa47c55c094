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
// kept_to_real entries (32-bit when the classes allow), and
// restore_line_classes puts every class back where it was before the
// boundaries are shifted.  Smaller pairs get both kept vectors as a copy,
// one allocation of 2 x (P + Q) entries.  Either way restore_line_classes
// releases them.  Linear in the line counts; the thresholds grow with the
// square root of the input, so short inputs are barely affected.  With
// minimal every line is kept.
//
// Large pairs are done on several threads, each stage over parts of the
// lines: the counts with atomic increments, the first marks line by line,
// the settling over stretches cut where a line is kept (no run crosses a
// kept line), and the kept vectors from each part's count of kept lines.
// Every mark and every kept entry is the one the single pass gives.  In
// place, a part's first kept classes may belong where an earlier part has
// not read yet: they wait in a buffer of the part until every part is
// done, and restoring saves what an earlier part will overwrite the same
// way.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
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

// Initial marks of lines [from, to) of one side from the counts of the
// other side's classes.
void mark_lines(const input_file &side, const lin *other_counts, char *marks, lin from, lin to)
{
  const lin many = many_threshold(side.compared_line_count);
  for (lin i = from; i < to; ++i) {
    const lin c = side.line_classes[i];
    if (c == 0)
      continue;
    const lin m = other_counts[c];
    if (m == 0)
      marks[i] = mark_discard;
    else if (m > many)
      marks[i] = mark_provisional;
  }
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

// Counts the classes of both sides, side f's at counts[f * limit + c].
void count_classes(input_file sides[2], lin *counts, int parts)
{
  const lin limit = sides[0].class_limit;
  if (parts <= 1) {
    for (int f = 0; f < 2; ++f)
      for (lin i = 0; i < sides[f].compared_line_count; ++i)
        ++counts[f * limit + sides[f].line_classes[i]];
    return;
  }
  run_on_threads(parts, [&](int k) {
    for (int f = 0; f < 2; ++f) {
      const lin n = sides[f].compared_line_count;
      lin *mine = counts + f * limit;
      for (lin i = part_start(n, parts, k), end = part_start(n, parts, k + 1); i < end; ++i)
        std::atomic_ref<lin>(mine[sides[f].line_classes[i]])
            .fetch_add(1, std::memory_order_relaxed);
    }
  });
}

// Marks and settles both sides; marks holds side 0's P marks, then side 1's.
void mark_and_settle(input_file sides[2], const lin *counts, char *marks, int parts)
{
  const lin limit = sides[0].class_limit;
  char *side_marks[2] = {marks, marks + sides[0].compared_line_count};
  const lin *other[2] = {counts + limit, counts};
  run_on_threads(parts, [&](int k) {
    for (int f = 0; f < 2; ++f) {
      const lin n = sides[f].compared_line_count;
      mark_lines(sides[f], other[f], side_marks[f], part_start(n, parts, k),
                 part_start(n, parts, k + 1));
    }
  });
  // The stretches to settle: each part's start moved on to a kept line.
  std::vector<lin> cuts[2];
  for (int f = 0; f < 2; ++f) {
    const lin n = sides[f].compared_line_count;
    cuts[f].assign(static_cast<size_t>(parts) + 1, 0);
    for (int k = 1; k <= parts; ++k) {
      lin at = std::max(part_start(n, parts, k), cuts[f][static_cast<size_t>(k) - 1]);
      while (at < n && side_marks[f][at] != mark_keep)
        ++at;
      cuts[f][static_cast<size_t>(k)] = at;
    }
  }
  run_on_threads(parts, [&](int k) {
    for (int f = 0; f < 2; ++f)
      settle_lines(cuts[f][static_cast<size_t>(k)], cuts[f][static_cast<size_t>(k) + 1],
                   side_marks[f]);
  });
}

// Where each of parts parts of one side's n lines starts among its kept
// lines (entry parts: the side's kept count); without marks every line is
// kept.
std::vector<lin> kept_before_parts(const char *marks, lin n, int parts)
{
  std::vector<lin> before(static_cast<size_t>(parts) + 1, 0);
  run_on_threads(parts, [&](int k) {
    const lin from = part_start(n, parts, k), to = part_start(n, parts, k + 1);
    lin kept = to - from;
    if (marks) {
      kept = 0;
      for (lin i = from; i < to; ++i)
        kept += marks[i] == mark_keep;
    }
    before[static_cast<size_t>(k) + 1] = kept;
  });
  for (int k = 0; k < parts; ++k)
    before[static_cast<size_t>(k) + 1] += before[static_cast<size_t>(k)];
  return before;
}

// Fills one side's kept vectors and marks its set-aside lines changed.
void keep_lines(input_file &side, const char *marks, int parts)
{
  const lin n = side.compared_line_count;
  // One part needs no count ahead: it starts at the first kept entry.
  const std::vector<lin> first =
      parts > 1 ? kept_before_parts(marks, n, parts) : std::vector<lin>(2, 0);
  run_on_threads(parts, [&](int k) {
    lin j = first[static_cast<size_t>(k)];
    for (lin i = part_start(n, parts, k), end = part_start(n, parts, k + 1); i < end; ++i) {
      if (!marks || marks[i] == mark_keep) {
        side.kept_classes[j] = side.line_classes[i];
        side.kept_to_real[j++] = i;
      } else {
        side.change_marks[i] = 1;
      }
    }
    if (k == parts - 1)
      side.kept_count = j;
  });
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
  char *at = reinterpret_cast<char *>(sides[0].kept_to_real + sides[0].kept_count +
                                      sides[1].kept_count);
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

// The kept vectors of both sides in place: kept_to_real and the set-aside
// classes in one allocation, the kept classes compacted into line_classes.
void keep_lines_in_place(input_file sides[2], const char *marks, int parts)
{
  const lin P = sides[0].compared_line_count;
  const char *side_marks[2] = {marks, marks ? marks + P : nullptr};
  // kept_before[f][k]: side f's kept lines before its part k.
  std::vector<lin> kept_before[2];
  for (int f = 0; f < 2; ++f) {
    kept_before[f] = kept_before_parts(side_marks[f], sides[f].compared_line_count, parts);
    sides[f].kept_count = kept_before[f].back();
  }
  const size_t width = aside_width(sides[0].class_limit);
  const lin kept = sides[0].kept_count + sides[1].kept_count;
  const lin aside = P + sides[1].compared_line_count - kept;
  lin *real = static_cast<lin *>(xmalloc(static_cast<size_t>(kept + 1) * sizeof(lin) +
                                         static_cast<size_t>(aside) * width));
  sides[0].kept_to_real = real;
  sides[1].kept_to_real = real + sides[0].kept_count;

  std::vector<std::vector<lin>> early(2 * static_cast<size_t>(parts));
  run_on_threads(parts, [&](int k) {
    for (int f = 0; f < 2; ++f) {
      input_file &side = sides[f];
      const lin n = side.compared_line_count;
      const lin from = part_start(n, parts, k), to = part_start(n, parts, k + 1);
      lin *const classes = side.line_classes;
      lin *const to_real = side.kept_to_real;
      char *const set_aside = aside_of(sides, f);
      std::vector<lin> &buffer = early[static_cast<size_t>(f * parts + k)];
      lin j = kept_before[f][static_cast<size_t>(k)];
      lin d = from - j;
      for (lin i = from; i < to; ++i) {
        if (!side_marks[f] || side_marks[f][i] == mark_keep) {
          if (j < from)
            buffer.push_back(classes[i]);
          else
            classes[j] = classes[i];
          to_real[j++] = i;
        } else {
          put_aside(set_aside, width, d++, classes[i]);
          side.change_marks[i] = 1;
        }
      }
    }
  });
  run_on_threads(parts, [&](int k) {
    for (int f = 0; f < 2; ++f) {
      const std::vector<lin> &buffer = early[static_cast<size_t>(f * parts + k)];
      std::copy(buffer.begin(), buffer.end(),
                sides[f].line_classes + kept_before[f][static_cast<size_t>(k)]);
    }
  });
  for (int f = 0; f < 2; ++f)
    sides[f].kept_classes = sides[f].line_classes;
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
        std::max<lin>(1, std::min<lin>(thread_budget(12), eager ? lines : lines / lines_per_part)));
  return 1;
}

} // namespace

void discard_lines_in_parts(input_file sides[2], int parts, bool in_place)
{
  const lin P = sides[0].compared_line_count;
  const lin Q = sides[1].compared_line_count;
  parts = std::max(parts, 1);

  char *marks = nullptr;
  if (!minimal) {
    const lin limit = sides[0].class_limit;
    lin *counts = static_cast<lin *>(xcalloc(2 * static_cast<size_t>(limit), sizeof(lin)));
    count_classes(sides, counts, parts);
    marks = static_cast<char *>(xzalloc(static_cast<size_t>(P + Q) + 1));
    mark_and_settle(sides, counts, marks, parts);
    free(counts);
  }
  if (in_place) {
    keep_lines_in_place(sides, marks, parts);
  } else {
    lin *kept = xnew_array<lin>(2 * static_cast<size_t>(P + Q) + 1);
    sides[0].kept_classes = kept;
    sides[0].kept_to_real = kept + P;
    sides[1].kept_classes = kept + 2 * P;
    sides[1].kept_to_real = kept + 2 * P + Q;
    keep_lines(sides[0], marks, parts);
    keep_lines(sides[1], marks ? marks + P : nullptr, parts);
  }
  free(marks);
}

void discard_confusing_lines(input_file sides[2])
{
  const lin lines = sides[0].compared_line_count + sides[1].compared_line_count;
  const bool eager = thread_min_bytes(1) == 0;
  discard_lines_in_parts(sides, parts_for(lines, eager), eager || lines >= in_place_min_lines);
}

void restore_line_classes(input_file sides[2])
{
  if (sides[0].kept_classes != sides[0].line_classes) {
    free(sides[0].kept_classes);
  } else {
    const size_t width = aside_width(sides[0].class_limit);
    const lin lines = sides[0].compared_line_count + sides[1].compared_line_count;
    const int parts = parts_for(lines, thread_min_bytes(1) == 0);
    // kept_before[f][k]: side f's kept lines before its part k, found in
    // kept_to_real; early: the kept classes of part k that lie before the
    // part's first line, which an earlier part overwrites.
    std::vector<lin> kept_before[2];
    std::vector<std::vector<lin>> early(2 * static_cast<size_t>(parts));
    for (int f = 0; f < 2; ++f) {
      const input_file &side = sides[f];
      kept_before[f].resize(static_cast<size_t>(parts) + 1);
      for (int k = 0; k <= parts; ++k)
        kept_before[f][static_cast<size_t>(k)] =
            std::lower_bound(side.kept_to_real, side.kept_to_real + side.kept_count,
                             part_start(side.compared_line_count, parts, k)) -
            side.kept_to_real;
    }
    run_on_threads(parts, [&](int k) {
      for (int f = 0; f < 2; ++f) {
        const lin from = part_start(sides[f].compared_line_count, parts, k);
        const lin first = kept_before[f][static_cast<size_t>(k)];
        const lin past = std::min(kept_before[f][static_cast<size_t>(k) + 1], from);
        if (first < past)
          early[static_cast<size_t>(f * parts + k)].assign(sides[f].line_classes + first,
                                                           sides[f].line_classes + past);
      }
    });
    run_on_threads(parts, [&](int k) {
      for (int f = 0; f < 2; ++f) {
        input_file &side = sides[f];
        const lin n = side.compared_line_count;
        const lin from = part_start(n, parts, k), to = part_start(n, parts, k + 1);
        lin *const classes = side.line_classes;
        const lin *const to_real = side.kept_to_real;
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
    free(sides[0].kept_to_real);
  }
  for (int f = 0; f < 2; ++f) {
    sides[f].kept_classes = nullptr;
    sides[f].kept_to_real = nullptr;
  }
}
