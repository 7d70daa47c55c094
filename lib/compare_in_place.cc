// The in-place comparison of two file ranges, stretch by stretch.
//
// Stretches of 8 MiB are handed out in order (for_each_index_while), so
// every stretch before one that is taken has been taken too; after a
// stretch found unequal no thread takes more.  The
// leading run of equal stretches, and so everything reported, is then the
// same for any thread count and any order of finishing.  A recoverable
// range's vanished pages bring the touching thread back to its stretch,
// which counts as unequal without differing.
#include "compare_in_place.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>

#include "newlines.h"
#include "sigbus_watch.h"
#include "threads.h"
#include "xalloc.h"

namespace
{

constexpr int64_t stretch = int64_t{8} << 20;

enum class stretch_state : unsigned char { pending, same, differ, vanished };

// One range's shared read-only mapping, from the page holding its start.
struct range_view {
  void *base = MAP_FAILED;
  size_t span = 0;
  bool watched = false;
  const char *start = nullptr;
};

bool map_range(const mapped_range &range, int64_t length, bool recoverable, range_view *view)
{
  const int64_t page = sysconf(_SC_PAGESIZE);
  if (range.offset < 0 || page <= 0)
    return false;
  const int64_t lead = range.offset % page;
  // The range must fit in the file's offsets and in the address space.
  int64_t span, end;
  if (__builtin_add_overflow(length, lead, &span) ||
      __builtin_add_overflow(range.offset, length, &end) ||
      static_cast<uint64_t>(span) > SIZE_MAX / 2)
    return false;
  view->span = static_cast<size_t>(span);
  view->base = mmap(nullptr, view->span, PROT_READ, MAP_SHARED, range.fd, range.offset - lead);
  if (view->base == MAP_FAILED)
    return false;
  view->start = static_cast<const char *>(view->base) + lead;
  view->watched = watch_mapping(view->base, view->span, range.name, recoverable);
  return view->watched;
}

void unmap_range(range_view *view)
{
  if (view->watched)
    unwatch_mapping(view->base);
  if (view->base != MAP_FAILED)
    munmap(view->base, view->span);
}

// madvise over the whole pages that [p, p + n) touches.
void advise(const char *p, size_t n, int advice)
{
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t from = reinterpret_cast<uintptr_t>(p) / page * page;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + n + page - 1) / page * page;
  madvise(reinterpret_cast<void *>(from), to - from, advice);
}

// Compares one stretch and, when it is equal and lines are counted,
// counts its newlines; then drops it from the address space.
stretch_state compare_stretch(const char *a, const char *b, size_t n, bool count, size_t *lines,
                              bool recoverable)
{
  sigjmp_buf back;
  if (recoverable) {
    if (sigsetjmp(back, 1) != 0) {
      bus_error_return = nullptr;
      return stretch_state::vanished;
    }
    bus_error_return = &back;
  }
  advise(a, n, MADV_WILLNEED);
  if (b != a)
    advise(b, n, MADV_WILLNEED);
  const bool same = b == a || memcmp(a, b, n) == 0;
  if (same && count)
    *lines = count_newlines(a, n);
  bus_error_return = nullptr;
  advise(a, n, MADV_DONTNEED);
  if (b != a)
    advise(b, n, MADV_DONTNEED);
  return same ? stretch_state::same : stretch_state::differ;
}

} // namespace

mapped_outcome compare_mapped_ranges(const mapped_range ranges[2], int64_t length, int threads,
                                     bool count_newlines, on_vanished_file vanished)
{
  mapped_outcome outcome{false, false, 0, 0};
  if (length <= 0)
    return outcome;
  const bool recoverable = vanished == on_vanished_file::stop;
  const bool one_range = ranges[0].fd == ranges[1].fd && ranges[0].offset == ranges[1].offset;
  range_view views[2];
  const bool mapped = map_range(ranges[0], length, recoverable, &views[0]) &&
                      (one_range || map_range(ranges[1], length, recoverable, &views[1]));
  if (mapped) {
    const char *a = views[0].start;
    const char *b = one_range ? a : views[1].start;
    const size_t count = static_cast<size_t>(length / stretch + (length % stretch != 0));
    std::unique_ptr<stretch_state[], decltype(&free)> states(
        static_cast<stretch_state *>(xcalloc(count, sizeof(stretch_state))), &free);
    std::unique_ptr<size_t[], decltype(&free)> lines(
        static_cast<size_t *>(xcalloc(count, sizeof(size_t))), &free);
    // Stretches after one that is not equal are not needed.
    for_each_index_while(count, threads, [&](size_t i) {
      const int64_t at = static_cast<int64_t>(i) * stretch;
      const size_t n = static_cast<size_t>(std::min(stretch, length - at));
      states[i] = compare_stretch(a + at, b + at, n, count_newlines, &lines[i], recoverable);
      return states[i] == stretch_state::same;
    });
    size_t k = 0;
    for (; k < count && states[k] == stretch_state::same; ++k)
      outcome.newlines += lines[k];
    outcome.mapped = true;
    outcome.differ = k < count && states[k] == stretch_state::differ;
    outcome.equal = std::min(static_cast<int64_t>(k) * stretch, length);
  }
  unmap_range(&views[0]);
  if (!one_range)
    unmap_range(&views[1]);
  return outcome;
}
