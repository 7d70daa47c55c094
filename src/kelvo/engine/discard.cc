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
#include <cstdlib>

#include "engine/engine.h"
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

// Initial marks of one side from the counts of the other side's classes.
void mark_side(const input_file &side, const lin *other_counts, char *marks)
{
  const lin n = side.compared_line_count;
  lin many = 5;
  for (lin t = n / 256; t > 0; t /= 4)
    many *= 2;
  for (lin i = 0; i < n; ++i) {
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

// Turns the initial marks of one side into the final ones, run by run.
void settle_side(lin n, char *marks)
{
  for (lin i = 0; i < n; ++i) {
    if (marks[i] == mark_provisional) {
      marks[i] = mark_keep;
    } else if (marks[i] == mark_discard) {
      lin provisional = 0;
      lin j = i;
      for (; j < n && marks[j] != mark_keep; ++j)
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

} // namespace

void discard_confusing_lines(input_file sides[2])
{
  const lin P = sides[0].compared_line_count;
  const lin Q = sides[1].compared_line_count;
  lin *kept = xnew_array<lin>(2 * static_cast<size_t>(P + Q) + 1);
  sides[0].kept_classes = kept;
  sides[0].kept_to_real = kept + P;
  sides[1].kept_classes = kept + 2 * P;
  sides[1].kept_to_real = kept + 2 * P + Q;

  char *marks = nullptr;
  if (!minimal) {
    const lin limit = sides[0].class_limit;
    lin *counts = static_cast<lin *>(xcalloc(2 * static_cast<size_t>(limit), sizeof(lin)));
    for (int f = 0; f < 2; ++f)
      for (lin i = 0; i < sides[f].compared_line_count; ++i)
        ++counts[f * limit + sides[f].line_classes[i]];
    marks = static_cast<char *>(xzalloc(static_cast<size_t>(P + Q) + 1));
    mark_side(sides[0], counts + limit, marks);
    mark_side(sides[1], counts, marks + P);
    free(counts);
    settle_side(P, marks);
    settle_side(Q, marks + P);
  }

  char *side_marks = marks;
  for (int f = 0; f < 2; ++f) {
    input_file &side = sides[f];
    lin j = 0;
    for (lin i = 0; i < side.compared_line_count; ++i) {
      if (!side_marks || side_marks[i] == mark_keep) {
        side.kept_classes[j] = side.line_classes[i];
        side.kept_to_real[j++] = i;
      } else {
        side.change_marks[i] = 1;
      }
    }
    side.kept_count = j;
    if (side_marks)
      side_marks += side.compared_line_count;
  }
  free(marks);
}
