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
// A few chunks are compared at once, one a thread, and the equal chunks
// before the first that is not are skipped.  A file that shrinks while
// mapped raises SIGBUS on the vanished pages; the handler jumps back to
// the chunk's comparison on the thread that touched them, and the reading
// loop takes over from the last chunk found equal.
#include <algorithm>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "newlines.h"
#include "octra.h"
#include "threads.h"

namespace
{

constexpr int64_t chunk_size = 32 << 20;

// Threads comparing chunks at once: a few read the page cache about as
// fast as memory allows.
constexpr int thread_cap = 8;

// A SIGBUS is raised on the thread that touched the vanished page, so
// each thread has its own way back.
thread_local sigjmp_buf bus_error_return;
thread_local volatile sig_atomic_t bus_error_armed = 0;

void on_bus_error(int sig)
{
  if (bus_error_armed)
    siglongjmp(bus_error_return, 1);
  signal(sig, SIG_DFL);
}

enum class chunk_verdict : unsigned char { same, differ, failed };

// Compares the chunk at offset pos0 of file 0 and pos1 of file 1;
// counts the newlines of an equal chunk of file 0 into *newlines.
chunk_verdict compare_chunk(int64_t pos0, int64_t pos1, bool count, int64_t *newlines);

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

chunk_verdict compare_chunk(int64_t pos0, int64_t pos1, bool count, int64_t *newlines)
{
  mapping m0, m1;
  volatile chunk_verdict verdict = chunk_verdict::failed;
  if (sigsetjmp(bus_error_return, 1) == 0) {
    bus_error_armed = 1;
    const char *p0 = map_chunk(file_desc[0], pos0, chunk_size, &m0);
    const char *p1 = p0 ? map_chunk(file_desc[1], pos1, chunk_size, &m1) : nullptr;
    if (p0 && p1) {
      if (memcmp(p0, p1, chunk_size) != 0) {
        verdict = chunk_verdict::differ;
      } else {
        if (count)
          *newlines = static_cast<int64_t>(count_newlines(p0, chunk_size));
        verdict = chunk_verdict::same;
      }
    }
  }
  bus_error_armed = 0;
  unmap(&m0);
  unmap(&m1);
  return verdict;
}

} // namespace

int64_t skip_equal_mapped_chunks(uint64_t remaining, int64_t *line_number)
{
  if (!S_ISREG(stat_buf[0].st_mode) || !S_ISREG(stat_buf[1].st_mode))
    return 0;
  // The line number of a first-difference report counts the newlines of
  // the chunks found equal.
  const bool count = comparison_type == first_mismatch;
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

  int64_t equal = 0;
  int64_t newlines = 0;
  struct sigaction act, old;
  memset(&act, 0, sizeof act);
  act.sa_handler = on_bus_error;
  sigemptyset(&act.sa_mask);
  sigaction(SIGBUS, &act, &old);
  // Groups of chunks, one a thread; the equal chunks before the first
  // that is not count.
  const int threads = thread_budget(thread_cap);
  std::vector<chunk_verdict> verdicts(static_cast<size_t>(threads));
  std::vector<int64_t> counts(static_cast<size_t>(threads));
  for (bool go_on = true; go_on && n - equal >= chunk_size;) {
    const int group = static_cast<int>(std::min<int64_t>(threads, (n - equal) / chunk_size));
    run_on_threads(group, [&](int i) {
      const int64_t at = equal + i * chunk_size;
      counts[i] = 0;
      verdicts[i] = compare_chunk(pos0 + at, pos1 + at, count, &counts[i]);
    });
    for (int i = 0; i < group && go_on; i++) {
      go_on = verdicts[i] == chunk_verdict::same;
      if (go_on) {
        equal += chunk_size;
        newlines += counts[i];
      }
    }
  }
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
