// The SIGBUS watch service: the watch slots of mapped input files and
// their SIGBUS handler.
#include "sigbus_watch.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <stdio_ext.h>
#include <sys/mman.h>
#include <unistd.h>

#include "diag.h"
#include "xalloc.h"

namespace
{

struct watch_slot {
  std::atomic<bool> recoverable{false};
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
  // Only a fault the kernel raised for an access has an address; a SIGBUS
  // sent by a process (kill, sigqueue, raise) keeps its default effect.
  const uintptr_t at = info->si_code > 0 ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
  for (watch_slot &w : slots) {
    const uintptr_t start = w.start.load(std::memory_order_acquire);
    if (at && start && start <= at && at < w.end.load(std::memory_order_acquire)) {
      if (bus_error_return && w.recoverable.load(std::memory_order_acquire))
        siglongjmp(*bus_error_return, 1);
      // Threads touching the vanished pages at once: one diagnostic, from
      // the first; the others wait for the end.
      if (!claim_end_of_process())
        for (;;)
          pause();
      ssize_t ignored = write(STDERR_FILENO, w.diagnostic.load(std::memory_order_acquire),
                              w.diagnostic_length.load(std::memory_order_acquire));
      (void)ignored;
      _exit(2);
    }
  }
  // Not explained by a watch: the default action (the process ends by the
  // signal), delivered as soon as the handler returns.
  signal(sig, SIG_DFL);
  raise(sig);
}

void install_handler()
{
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction act;
    memset(&act, 0, sizeof act);
    act.sa_sigaction = on_bus_error;
    // Restarted calls: a handled signal must not turn into a read error.
    act.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&act.sa_mask);
    sigaction(SIGBUS, &act, nullptr);
  });
}

} // namespace

thread_local sigjmp_buf *bus_error_return = nullptr;

bool watch_mapping(const void *start, size_t length, const char *file_name, bool recoverable)
{
  install_handler();
  // The handler ends the process without the streams' clean-up, so what
  // is already printed goes out now rather than being lost with the
  // buffer.  (A closed standard output has nothing to give.)
  if (!recoverable && __fpending(stdout) > 0 && fcntl(STDOUT_FILENO, F_GETFL) >= 0)
    fflush(stdout);
  const char *reason = strerror(EIO);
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
      w.recoverable.store(recoverable, std::memory_order_relaxed);
      w.start.store(from, std::memory_order_release);
      return true;
    }
  }
  free(text);
  return false;
}

size_t unwatch_mapping(const void *start)
{
  const uintptr_t from = reinterpret_cast<uintptr_t>(start);
  std::lock_guard<std::mutex> hold(slots_lock);
  for (watch_slot &w : slots) {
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
