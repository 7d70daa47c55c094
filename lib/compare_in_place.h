// The in-place comparison of two regular files, shared by kelvo (identical
// large files, whose listing needs no lines) and octra (long equal
// stretches before the first difference).
//
// Both ranges are mapped read-only and shared, split into stretches taken
// in turn by a few threads, and each stretch is dropped from the address
// space once compared (its pages stay in the page cache), so the resident
// size stays a few stretches per thread however large the files.  What it
// finds is the same whatever the thread count: the leading run of equal
// stretches, and the newlines of the first range in that run.
#pragma once

#include <cstddef>
#include <cstdint>

// One range to compare: an open regular file, where the range starts,
// and the file's name for the read-error diagnostic.
struct mapped_range {
  int fd;
  int64_t offset;
  const char *name;
};

// What a file cut short while mapped does to the comparison: ends the
// process with the file's read error (status 2), or ends the equal run
// before the stretch that touched the missing pages, leaving the rest to
// a reading loop that sees the file's new end.
enum class on_vanished_file : unsigned char { fail, stop };

struct mapped_outcome {
  bool mapped;     // false: the ranges could not be mapped; nothing was compared
  bool differ;     // a stretch differed
  int64_t equal;   // bytes in the leading run of equal stretches
  size_t newlines; // newlines of the first range in those bytes, when counted
};

// Compares length bytes of both ranges (the same range twice when both
// name one descriptor at one offset) on up to threads threads; counts
// newlines when count_newlines is set.
mapped_outcome compare_mapped_ranges(const mapped_range ranges[2], int64_t length, int threads,
                                     bool count_newlines, on_vanished_file vanished);
