// Sliding of change boundaries after the search.  Every run of changed
// lines slides up or down over equal lines so that runs merge where they
// can and otherwise line up with the end of a run of changes on the other
// side, or lie as low as possible; the listings then no longer depend on
// where the search happened to place a run among equal lines.
//
// Side 0 is done first; side 1's pass sees side 0's final marks.  The
// zero guard bytes at index -1 and compared_line_count of change_marks
// stop every scan.  Stretches where neither side changes are crossed
// eight marks at a time and runs of changes with memchr, so a pair with
// few changes costs about a read of the marks.  The classes are read only
// at the ends of runs, through a class_reader: they may still be
// compacted by the discarding.  Linear apart from the slides over equal
// lines.
//
// With indent_heuristic, a pass over each side's runs follows the sliding
// of both sides: a run whose place faces no change of the other side, and
// that could slide without touching another run or coming to face a
// change, moves to the place readable_slide_start picks among the
// slide_window places nearest it.  The runs, their lengths and what
// faces what stay as the sliding left them.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/engine.h"

namespace
{

// The count of places from c and o on where both hold a zero mark, at
// most limit.
lin zero_marks(const char *c, const char *o, lin limit)
{
  lin k = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; k + 8 <= limit; k += 8) {
      uint64_t cw, ow;
      memcpy(&cw, c + k, sizeof cw);
      memcpy(&ow, o + k, sizeof ow);
      if (cw | ow)
        return k + std::countr_zero(cw | ow) / 8;
    }
  }
  while (k < limit && !c[k] && !o[k])
    ++k;
  return k;
}

// The first zero mark from p on; the guard byte stops the search.
const char *next_zero(const char *p, const char *guard)
{
  if (p <= guard)
    return static_cast<const char *>(memchr(p, 0, static_cast<size_t>(guard - p) + 1));
  while (*p)
    ++p;
  return p;
}

// The next run of changes at or after line i of a side: start and i (one
// past its end) bound it, with j kept on the matching line of the other
// side, which ends past the other side's changes there.  False when no
// run is left.
bool next_change_run(const char *C, const char *O, lin n, lin other_n, lin &i, lin &j, lin &start)
{
  while (i < n && !C[i]) {
    if (!O[j]) {
      // Equal lines on both sides: i and j go on together.
      const lin both = zero_marks(C + i, O + j, std::min(n - i, other_n - j));
      if (both > 0) {
        i += both;
        j += both;
        continue;
      }
    }
    j = next_zero(O + j, O + other_n) - O + 1;
    ++i;
  }
  if (i == n)
    return false;
  start = i;
  i = next_zero(C + i + 1, C + n) - C;
  j = next_zero(O + j, O + other_n) - O;
  return true;
}

void shift_side(input_file &side, const input_file &other_side, class_reader at_start,
                class_reader at_end)
{
  char *const C = side.change_marks;
  const char *const O = other_side.change_marks;
  const lin n = side.compared_line_count;
  const lin other_n = other_side.compared_line_count;
  lin i = 0, j = 0, start;

  while (next_change_run(C, O, n, other_n, i, j, start)) {
    lin runlength, corresponding;
    do {
      runlength = i - start;

      // Up, merging with earlier runs it meets.
      while (start > 0 && at_start(start - 1) == at_end(i - 1)) {
        C[--start] = 1;
        C[--i] = 0;
        while (C[start - 1])
          --start;
        while (O[--j])
          continue;
      }

      corresponding = O[j - 1] ? i : n;

      // Down, merging with later runs; without merges the run ends as
      // low as it can go.
      while (i != n && at_start(start) == at_end(i)) {
        C[start++] = 0;
        C[i++] = 1;
        while (C[i])
          ++i;
        while (O[++j])
          corresponding = i;
      }
    } while (runlength != i - start);

    // Back up to the lowest place where the run's end faced the end of a
    // run of changes on the other side.
    while (corresponding < i) {
      C[--start] = 1;
      C[--i] = 0;
      while (O[--j])
        continue;
    }
  }
}

// Places tried on each side of a run's place: the reach of
// readable_slide_start.
constexpr lin slide_window = 100;

void place_side_for_readers(input_file &side, const input_file &other_side, class_reader at_start,
                            class_reader at_end)
{
  char *const C = side.change_marks;
  const char *const O = other_side.change_marks;
  const lin n = side.compared_line_count;
  const lin other_n = other_side.compared_line_count;
  lin i = 0, j = 0, start;

  while (next_change_run(C, O, n, other_n, i, j, start)) {
    // The run's end faces the end of changes of the other side: it stays.
    if (O[j - 1])
      continue;

    // Places above: each step keeps clear of the run before and of the
    // other side's changes.
    lin up = 0;
    for (lin jj = j; up < slide_window && start - up > 0 &&
                     at_start(start - up - 1) == at_end(i - up - 1) && !C[start - up - 2];) {
      --jj;
      if (O[jj] || O[jj - 1])
        break;
      ++up;
    }
    // Places below, the same way.
    lin down = 0;
    for (lin jj = j; down < slide_window && i + down < n &&
                     at_start(start + down) == at_end(i + down) && !C[i + down + 1];) {
      ++jj;
      if (O[jj] || O[jj - 1])
        break;
      ++down;
    }
    if (up == 0 && down == 0)
      continue;

    const lin length = i - start;
    const lin chosen = readable_slide_start(side, start - up, start + down, length);
    for (; start > chosen; --j) {
      C[--start] = 1;
      C[--i] = 0;
    }
    for (; start < chosen; ++j) {
      C[start++] = 0;
      C[i++] = 1;
    }
  }
}

} // namespace

void shift_boundaries(input_file sides[2])
{
  std::vector<lin> checkpoints[2];
  const class_reader readers[2] = {line_class_reader(sides, 0, &checkpoints[0]),
                                   line_class_reader(sides, 1, &checkpoints[1])};
  for (int f = 0; f < 2; ++f)
    shift_side(sides[f], sides[1 - f], readers[f], readers[f]);
  if (indent_heuristic)
    for (int f = 0; f < 2; ++f)
      place_side_for_readers(sides[f], sides[1 - f], readers[f], readers[f]);
}
