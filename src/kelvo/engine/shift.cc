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
// lines.  With indent_heuristic a run free to slide is then moved up to
// the place readable_slide_start picks for it.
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

void shift_side(input_file &side, const input_file &other_side, class_reader at_start,
                class_reader at_end)
{
  char *const C = side.change_marks;
  const char *const O = other_side.change_marks;
  const lin n = side.compared_line_count;
  const lin other_n = other_side.compared_line_count;
  lin i = 0, j = 0;

  for (;;) {
    // Next run of changes, keeping j on the matching line of the other
    // side.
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
      return;

    lin start = i;
    i = next_zero(C + i + 1, C + n) - C;
    j = next_zero(O + j, O + other_n) - O;

    lin runlength, corresponding, top;
    bool faced;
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

      top = start;
      corresponding = O[j - 1] ? i : n;
      faced = O[j - 1] != 0;

      // Down, merging with later runs; without merges the run ends as
      // low as it can go.
      while (i != n && at_start(start) == at_end(i)) {
        C[start++] = 0;
        C[i++] = 1;
        while (C[i])
          ++i;
        while (O[++j]) {
          corresponding = i;
          faced = true;
        }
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

    // A run that faced no change of the other side anywhere along its
    // way goes where a reader expects it; the other side has no changes
    // there, so j goes back one line for each.
    if (indent_heuristic && !faced && top < start) {
      const lin chosen = readable_slide_start(side, top, start, i - start);
      while (start > chosen) {
        C[--start] = 1;
        C[--i] = 0;
        while (O[--j])
          continue;
      }
    }
  }
}

} // namespace

void shift_boundaries(input_file sides[2])
{
  for (int f = 0; f < 2; ++f) {
    std::vector<lin> checkpoints;
    const class_reader reader = line_class_reader(sides, f, &checkpoints);
    shift_side(sides[f], sides[1 - f], reader, reader);
  }
}
