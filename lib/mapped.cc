// The watch slots of mapped input files, their SIGBUS handler, and the
// mapped comparison of two same-size files.  The comparison splits the
// files into stretches of a few megabytes taken in turn by the threads;
// a thread's stretches are released from its address space as it goes
// (the pages stay in the page cache), so the resident size stays a few
// stretches per thread however large the files.  A stretch that differs
// stops the others at their next stretch.
#include "mapped.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

#include "diag.h"
#include "newlines.h"
#include "threads.h"
#include "xalloc.h"

namespace
{

// Compares two files of equal size through shared read-only mappings, with a table of watched
// address ranges that a SIGBUS handler searches when a mapped page can no longer be read. Ordinary
// code changes the table under slots_lock; the handler takes no lock and relies on the atomics
// alone. A nonzero start marks a slot as taken, so it is stored last when a watch begins and
// cleared when it ends. The comparison maps, watches, runs its threads, then unwatches before it
// unmaps.
struct watch_slot {
  std::atomic<uintptr_t> start{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<char *> diagnostic{nullptr};
  std::atomic<size_t> diagnostic_length{0};
};
constexpr int slot_count = 64;
watch_slot slots[slot_count];
std::mutex slots_lock;

void on_bus_error(int sig, siginfo_t *info, void *)
{
  const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (watch_slot &w : slots) {
    const uintptr_t start = w.start.load(std::memory_order_acquire);
    // The range is half-open: a watch of 0x2000 bytes at 0x1000 covers 0x1000 to 0x2fff.
    if (start && start <= at && at < w.end.load(std::memory_order_acquire)) {
      // Only async-signal-safe calls are possible here, so the text was formatted when the watch
      // began.
      ssize_t ignored = write(STDERR_FILENO, w.diagnostic.load(std::memory_order_acquire),
                              w.diagnostic_length.load(std::memory_order_acquire));
      (void)ignored;
      _exit(2);
    }
  }
  // Not a watched mapping: the default action once the handler returns.
  signal(sig, SIG_DFL);
}

void install_handler()
{
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction act;
    memset(&act, 0, sizeof act);
    act.sa_sigaction = on_bus_error;
    // SA_SIGINFO selects the three-argument handler, which needs si_addr to find the slot.
    act.sa_flags = SA_SIGINFO;
    sigemptyset(&act.sa_mask);
    sigaction(SIGBUS, &act, nullptr);
  });
}

} // namespace

bool watch_mapping(const void *start, size_t length, const char *file_name)
{
  install_handler();
  const char *reason = strerror(EIO);
  // Two ": " separators and the newline take 5 bytes, so 6 leaves one spare; the terminator is
  // added below.
  const size_t size = strlen(program_name) + strlen(file_name) + strlen(reason) + 6;
  char *text = static_cast<char *>(xmalloc(size + 1));
  snprintf(text, size + 1, "%s: %s: %s\n", program_name, file_name, reason);
  const uintptr_t from = reinterpret_cast<uintptr_t>(start);
  std::lock_guard<std::mutex> hold(slots_lock);
  for (watch_slot &w : slots) {
    if (w.start.load(std::memory_order_relaxed) == 0) {
      // The slot's last mapping is gone, so no handler reads its text.
      free(w.diagnostic.load(std::memory_order_relaxed));
      w.diagnostic.store(text, std::memory_order_relaxed);
      w.diagnostic_length.store(strlen(text), std::memory_order_relaxed);
      w.end.store(from + length, std::memory_order_relaxed);
      // Pairs with the handler's acquire load: whoever sees this start also sees the text, length
      // and end stored before it.
      w.start.store(from, std::memory_order_release);
      return true;
    }
  }
  free(text);
  return false;
}

// Clears only start; the text stays allocated until another watch takes the slot.
size_t unwatch_mapping(const void *start)
{
  const uintptr_t from = reinterpret_cast<uintptr_t>(start);
  std::lock_guard<std::mutex> hold(slots_lock);
  for (watch_slot &w : slots) {
    // Without the test of from, a null start would match any free slot.
    if (from && w.start.load(std::memory_order_relaxed) == from) {
      const size_t length = w.end.load(std::memory_order_relaxed) - from;
      w.start.store(0, std::memory_order_release);
      return length;
    }
  }
  return 0;
}

bool is_watched_mapping(const void *start)
{
  const uintptr_t from = reinterpret_cast<uintptr_t>(start);
  std::lock_guard<std::mutex> hold(slots_lock);
  for (watch_slot &w : slots)
    if (from && w.start.load(std::memory_order_relaxed) == from)
      return true;
  return false;
}

// Returns 0 for equal contents, 1 for a difference, and -1 when nothing was compared: size zero, a
// failed mapping or no free slot. The newline count is stored only with 0.
int compare_mapped_files(int fd0, const char *name0, int fd1, const char *name1, size_t size,
                         int threads, size_t *newlines)
{
  constexpr size_t stretch = size_t{8} << 20;
  if (size == 0)
    return -1;
  // One descriptor for both sides needs one mapping and one watch; nothing is compared, only
  // newlines are counted.
  const bool one_file = fd0 == fd1;
  void *map0 = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd0, 0);
  if (map0 == MAP_FAILED)
    return -1;
  void *map1 = one_file ? map0 : mmap(nullptr, size, PROT_READ, MAP_SHARED, fd1, 0);
  if (map1 == MAP_FAILED) {
    munmap(map0, size);
    return -1;
  }
  bool watched0 = watch_mapping(map0, size, name0);
  bool watched1 = one_file || watch_mapping(map1, size, name1);
  int result = -1;
  if (watched0 && watched1) {
    const char *a = static_cast<const char *>(map0);
    const char *b = static_cast<const char *>(map1);
    // Rounds up: 20 MiB gives 3 stretches of 8, 8 and 4 MiB.
    const size_t stretches = (size + stretch - 1) / stretch;
    std::atomic<size_t> next{0};
    std::atomic<bool> differ{false};
    std::atomic<size_t> counted{0};
    // At least one part and no more than there are stretches: 8 threads on 20 MiB become 3 parts.
    const int parts =
        static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(threads, 1)), stretches));
    run_on_threads(parts, [&](int) {
      size_t mine = 0;
      for (size_t i; !differ.load(std::memory_order_relaxed) &&
                     (i = next.fetch_add(1, std::memory_order_relaxed)) < stretches;) {
        const size_t at = i * stretch;
        const size_t n = std::min(stretch, size - at);
        madvise(const_cast<char *>(a) + at, n, MADV_WILLNEED);
        if (!one_file) {
          madvise(const_cast<char *>(b) + at, n, MADV_WILLNEED);
          if (memcmp(a + at, b + at, n) != 0) {
            // Relaxed order is enough, as the flag only stops work early and run_on_threads joins
            // its threads before the result is read.
            differ.store(true, std::memory_order_relaxed);
            break;
          }
        }
        if (newlines)
          mine += count_newlines(a + at, n);
        madvise(const_cast<char *>(a) + at, n, MADV_DONTNEED);
        if (!one_file)
          madvise(const_cast<char *>(b) + at, n, MADV_DONTNEED);
      }
      counted.fetch_add(mine, std::memory_order_relaxed);
    });
    result = differ.load() ? 1 : 0;
    // After a difference some stretches may be uncounted, so the partial sum is not handed out.
    if (result == 0 && newlines)
      *newlines = counted.load();
  }
  // Must precede munmap: a later mapping could reuse the addresses, and its faults would be
  // reported under this file's name.
  if (watched0)
    unwatch_mapping(map0);
  if (watched1 && !one_file)
    unwatch_mapping(map1);
  munmap(map0, size);
  if (!one_file)
    munmap(map1, size);
  return result;
}
