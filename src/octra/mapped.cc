// Comparing long equal stretches of two regular files in place.
//
// Reading copies every byte of both files into user memory; mapping them
// lets the comparison read the page cache directly, which halves the
// memory traffic of two large equal files.  Only whole chunks are compared
// here, and only while they are equal: the first differing chunk, the
// tail and the end-of-file notice are left to the reading loop, which
// finds and reports the exact difference, so every report is unchanged;
// for the first-difference report the newlines of the equal chunks are
// counted on the way, so its line number is unchanged too.
// A file that shrinks while mapped raises SIGBUS on the vanished pages;
// the handler jumps back here and the reading loop takes over from the
// last chunk found equal.
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "newlines.h"
#include "octra.h"

namespace
{

constexpr int64_t chunk_size = 32 << 20;

sigjmp_buf bus_error_return;

void on_bus_error(int)
{
  siglongjmp(bus_error_return, 1);
}

struct mapping {
  void *start = MAP_FAILED;
  size_t length = 0;
};

// Maps length bytes of descriptor fd from offset; returns where the byte
// at offset landed, or null.
const char *map_chunk(int fd, int64_t offset, size_t length, mapping *m)
{
  int64_t page = sysconf(_SC_PAGESIZE);
  int64_t aligned = offset - offset % page;
  m->length = length + static_cast<size_t>(offset - aligned);
  m->start = mmap(nullptr, m->length, PROT_READ, MAP_SHARED, fd, aligned);
  if (m->start == MAP_FAILED)
    return nullptr;
  madvise(m->start, m->length, MADV_SEQUENTIAL);
  return static_cast<const char *>(m->start) + (offset - aligned);
}

void unmap(mapping *m)
{
  if (m->start != MAP_FAILED)
    munmap(m->start, m->length);
  m->start = MAP_FAILED;
}

} // namespace

int64_t skip_equal_mapped_chunks(uint64_t remaining, int64_t *line_number)
{
  if (!S_ISREG(stat_buf[0].st_mode) || !S_ISREG(stat_buf[1].st_mode))
    return 0;
  // The line number of a first-difference report counts the newlines of
  // the chunks found equal.
  const bool count = comparison_type == first_mismatch;
  volatile int64_t newlines = 0;
  int64_t pos0 = file_position(0), pos1 = file_position(1);
  if (pos0 < 0 || pos1 < 0)
    return 0;
  int64_t n = stat_buf[0].st_size - pos0;
  if (stat_buf[1].st_size - pos1 < n)
    n = stat_buf[1].st_size - pos1;
  if (remaining < static_cast<uint64_t>(n))
    n = static_cast<int64_t>(remaining);
  if (n < chunk_size)
    return 0;

  static mapping m0, m1;
  volatile int64_t equal = 0;
  struct sigaction act, old;
  memset(&act, 0, sizeof act);
  act.sa_handler = on_bus_error;
  sigemptyset(&act.sa_mask);
  sigaction(SIGBUS, &act, &old);
  if (sigsetjmp(bus_error_return, 1) == 0) {
    while (n - equal >= chunk_size) {
      const char *p0 = map_chunk(file_desc[0], pos0 + equal, chunk_size, &m0);
      const char *p1 = p0 ? map_chunk(file_desc[1], pos1 + equal, chunk_size, &m1) : nullptr;
      bool same = p0 && p1 && memcmp(p0, p1, chunk_size) == 0;
      if (same && count)
        newlines = newlines + static_cast<int64_t>(count_newlines(p0, chunk_size));
      unmap(&m0);
      unmap(&m1);
      if (!same)
        break;
      equal = equal + chunk_size;
    }
  }
  unmap(&m0);
  unmap(&m1);
  sigaction(SIGBUS, &old, nullptr);

  if (equal > 0 && (lseek(file_desc[0], pos0 + equal, SEEK_SET) < 0 ||
                    lseek(file_desc[1], pos1 + equal, SEEK_SET) < 0)) {
    // Both descriptors are where the reading loop expects them, or the
    // comparison starts over from the skip positions.
    lseek(file_desc[0], pos0, SEEK_SET);
    lseek(file_desc[1], pos1, SEEK_SET);
    return 0;
  }
  *line_number += newlines;
  return equal;
}
