// Removal of confusing lines before the search.  A line whose class never
// occurs on the other side cannot match and is marked changed at once; a
// line whose class is very common on the other side is dropped too when
// it sits inside a run of such unmatched lines, where it would only invite
// long useless diagonal searches.  The kept lines go to kept_classes and
// kept_to_real of each side, which the search reads.
//
// Both sides' kept vectors are one allocation of 2 x (P + Q) entries,
// released through side 0's kept_classes.  Linear in the line counts; the
// thresholds grow with the square root of the input, so short inputs are
// barely affected.  With minimal every line is kept.
//
// Large pairs are done on several threads, each stage over parts of the
// lines: the counts with atomic increments, the first marks line by line,
// the settling over stretches cut where a line is kept (no run crosses a
// kept line), and the kept vectors from each part's count of kept lines.
// Every mark and every kept entry is the one the single pass gives.
#include <algorithm>
#include <atomic>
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

// Fills one side's kept vectors and marks its set-aside lines changed.
void keep_lines(input_file &side, const char *marks, int parts)
{
  const lin n = side.compared_line_count;
  // Where each part's kept lines start in the kept vectors.
  std::vector<lin> first(static_cast<size_t>(parts) + 1, 0);
  if (parts > 1 && marks) {
    run_on_threads(parts, [&](int k) {
      lin kept = 0;
      for (lin i = part_start(n, parts, k), end = part_start(n, parts, k + 1); i < end; ++i)
        kept += marks[i] == mark_keep;
      first[static_cast<size_t>(k) + 1] = kept;
    });
    for (int k = 0; k < parts; ++k)
      first[static_cast<size_t>(k) + 1] += first[static_cast<size_t>(k)];
  } else if (parts > 1) {
    for (int k = 0; k <= parts; ++k)
      first[static_cast<size_t>(k)] = part_start(n, parts, k);
  }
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

// Lines per thread below which a part is not worth a thread.
constexpr lin lines_per_part = lin{1} << 16;

} // namespace

void discard_lines_in_parts(input_file sides[2], int parts)
{
  const lin P = sides[0].compared_line_count;
  const lin Q = sides[1].compared_line_count;
  parts = std::max(parts, 1);
  lin *kept = xnew_array<lin>(2 * static_cast<size_t>(P + Q) + 1);
  sides[0].kept_classes = kept;
  sides[0].kept_to_real = kept + P;
  sides[1].kept_classes = kept + 2 * P;
  sides[1].kept_to_real = kept + 2 * P + Q;

  char *marks = nullptr;
  if (!minimal) {
    const lin limit = sides[0].class_limit;
    lin *counts = static_cast<lin *>(xcalloc(2 * static_cast<size_t>(limit), sizeof(lin)));
    count_classes(sides, counts, parts);
    marks = static_cast<char *>(xzalloc(static_cast<size_t>(P + Q) + 1));
    mark_and_settle(sides, counts, marks, parts);
    free(counts);
  }
  keep_lines(sides[0], marks, parts);
  keep_lines(sides[1], marks ? marks + P : nullptr, parts);
  free(marks);
}

void discard_confusing_lines(input_file sides[2])
{
  const lin lines = sides[0].compared_line_count + sides[1].compared_line_count;
  const bool eager = thread_min_bytes(1) == 0;
  int parts = 1;
  if (eager || lines >= 2 * lines_per_part)
    parts = static_cast<int>(
        std::min<lin>(thread_budget(12), eager ? lines : lines / lines_per_part));
  discard_lines_in_parts(sides, parts);
}
