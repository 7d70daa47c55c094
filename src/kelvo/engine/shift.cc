// Sliding of change boundaries after the search.  Every run of changed
// lines slides up or down over equal lines so that runs merge where they
// can and otherwise line up with the end of a run of changes on the other
// side, or lie as low as possible; the listings then no longer depend on
// where the search happened to place a run among equal lines.
//
// Side 0 is done first; side 1's pass sees side 0's final marks.  The
// zero guard bytes at index -1 and compared_line_count of change_marks
// stop every scan.  Linear apart from the slides over equal lines.
#include "engine/engine.h"

namespace
{

void shift_side(input_file &side, const input_file &other_side)
{
  char *const C = side.change_marks;
  const char *const O = other_side.change_marks;
  const lin *const K = side.line_classes;
  const lin n = side.compared_line_count;
  lin i = 0, j = 0;

  for (;;) {
    // Next run of changes, keeping j on the matching line of the other
    // side.
    while (i < n && !C[i]) {
      while (O[j++])
        continue;
      ++i;
    }
    if (i == n)
      return;

    lin start = i;
    while (C[++i])
      continue;
    while (O[j])
      ++j;

    lin runlength, corresponding;
    do {
      runlength = i - start;

      // Up, merging with earlier runs it meets.
      while (start > 0 && K[start - 1] == K[i - 1]) {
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
      while (i != n && K[start] == K[i]) {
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

} // namespace

void shift_boundaries(input_file sides[2])
{
  shift_side(sides[0], sides[1]);
  shift_side(sides[1], sides[0]);
}
