// Comparing long equal stretches of two regular files in place.
//
// Reading copies every byte of both files into user memory; mapping them
// lets the comparison read the page cache directly, which halves the
// memory traffic of two large equal files.  The shared mapped comparison
// finds the leading run of equal stretches (and, for the first-difference
// report, their newlines); the first stretch that is not equal, the tail
// and the end-of-file notice are left to the reading loop, which finds
// and reports the exact difference, so every report is unchanged.  A file
// that shrinks while mapped ends the run before the stretch that touched
// its vanished pages, and the reading loop then meets the file's new end.
#include "compare_in_place.h"
#include "octra.h"
#include "threads.h"

#include <unistd.h>

namespace
{

// Less than this in common is left to the reading loop.
constexpr int64_t least = int64_t{32} << 20;

} // namespace

int64_t skip_equal_mapped_chunks(uint64_t remaining, int64_t *line_number)
{
  if (!S_ISREG(stat_buf[0].st_mode) || !S_ISREG(stat_buf[1].st_mode))
    return 0;
  int64_t pos0 = file_position(0), pos1 = file_position(1);
  if (pos0 < 0 || pos1 < 0)
    return 0;
  // A skip can lie past a file's end: nothing is left there to compare.
  int64_t n = stat_buf[0].st_size - pos0;
  if (stat_buf[1].st_size - pos1 < n)
    n = stat_buf[1].st_size - pos1;
  if (n < least)
    return 0;
  if (remaining < static_cast<uint64_t>(n))
    n = static_cast<int64_t>(remaining);
  if (n < least)
    return 0;

  const mapped_range ranges[2] = {{file_desc[0], pos0, file[0]}, {file_desc[1], pos1, file[1]}};
  // The line number of a first-difference report counts the newlines of
  // the stretches found equal.
  const mapped_outcome outcome =
      compare_mapped_ranges(ranges, n, thread_budget(thread_caps::octra_stretches),
                            comparison_type == first_mismatch, on_vanished_file::stop);
  const int64_t equal = outcome.mapped ? outcome.equal : 0;
  int64_t to0, to1;
  if (equal > 0 &&
      (__builtin_add_overflow(pos0, equal, &to0) || __builtin_add_overflow(pos1, equal, &to1) ||
       lseek(file_desc[0], to0, SEEK_SET) < 0 || lseek(file_desc[1], to1, SEEK_SET) < 0)) {
    // Both descriptors are where the reading loop expects them, or the
    // comparison starts over from the skip positions.
    lseek(file_desc[0], pos0, SEEK_SET);
    lseek(file_desc[1], pos1, SEEK_SET);
    return 0;
  }
  *line_number += static_cast<int64_t>(outcome.newlines);
  return equal;
}
