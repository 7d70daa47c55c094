// Mapping large regular files instead of reading them.
//
// A regular file of at least map_min_bytes is mapped private and writable
// into a reserved range one page or more longer than the file: the bytes
// between the end of the data and the end of its last page read as zero,
// and the pages after it are anonymous zero pages, so the appended newline
// and the zero word after the data always have room, even for a file whose
// size is a multiple of the page size.  Writes (that newline, the zero
// word, the prefix scan's sentinel, carriage-return stripping) copy only
// the pages they touch; the file itself is never written.  The page that
// holds the last byte is copied at once, so the final newline the line
// scans stop at cannot vanish under them if the file changes.
//
// A file that grew since its status was taken, or whose size changed,
// is read as before, and so are pipes, devices and small files.  A file
// truncated while mapped raises SIGBUS when a vanished page is touched
// (on any thread, at any stage up to the output); the handler writes the
// file's read-error diagnostic, prepared when the file was mapped, and
// ends the process with status 2.  Cost: two mmap calls and one munmap per
// file, and the page faults of the data actually touched.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

#include "diag.h"
#include "input.h"
#include "threads.h"
#include "xalloc.h"

namespace
{

// Below this size reading costs less than mapping.
constexpr size_t map_min_default = size_t{64} << 10;

// Live mappings, read by the SIGBUS handler.  A slot is free while its
// start is 0; the handler only reads.
struct live_mapping {
  std::atomic<uintptr_t> start{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<const char *> diagnostic{nullptr};
  std::atomic<size_t> diagnostic_length{0};
};
constexpr int max_mappings = 64;
live_mapping mappings[max_mappings];
std::mutex mappings_lock;

void on_bus_error(int sig, siginfo_t *info, void *)
{
  uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (live_mapping &m : mappings) {
    uintptr_t start = m.start.load(std::memory_order_acquire);
    if (start && start <= at && at < m.end.load(std::memory_order_acquire)) {
      const char *text = m.diagnostic.load(std::memory_order_acquire);
      size_t length = m.diagnostic_length.load(std::memory_order_acquire);
      ssize_t ignored = write(STDERR_FILENO, text, length);
      (void)ignored;
      _exit(2);
    }
  }
  // Not a mapped input: the default action, once the handler returns.
  signal(sig, SIG_DFL);
}

void install_handler()
{
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction act;
    memset(&act, 0, sizeof act);
    act.sa_sigaction = on_bus_error;
    act.sa_flags = SA_SIGINFO;
    sigemptyset(&act.sa_mask);
    sigaction(SIGBUS, &act, nullptr);
  });
}

// Takes a slot for the range; -1 when all are taken.
int register_mapping(uintptr_t start, uintptr_t end, const char *file_name)
{
  const char *reason = strerror(EIO);
  size_t length = strlen(program_name) + strlen(file_name) + strlen(reason) + 6;
  char *text = static_cast<char *>(xmalloc(length + 1));
  snprintf(text, length + 1, "%s: %s: %s\n", program_name, file_name, reason);
  std::lock_guard<std::mutex> hold(mappings_lock);
  for (int i = 0; i < max_mappings; i++) {
    live_mapping &m = mappings[i];
    if (m.start.load(std::memory_order_relaxed) == 0) {
      // The slot's last range is unmapped, so no handler reads its text.
      free(const_cast<char *>(m.diagnostic.load(std::memory_order_relaxed)));
      m.diagnostic.store(text, std::memory_order_relaxed);
      m.diagnostic_length.store(strlen(text), std::memory_order_relaxed);
      m.end.store(end, std::memory_order_relaxed);
      m.start.store(start, std::memory_order_release);
      return i;
    }
  }
  free(text);
  return -1;
}

// Frees the slot of a mapping starting at start; false when none is.
bool unregister_mapping(uintptr_t start, size_t *length)
{
  std::lock_guard<std::mutex> hold(mappings_lock);
  for (live_mapping &m : mappings) {
    if (m.start.load(std::memory_order_relaxed) == start) {
      *length = m.end.load(std::memory_order_relaxed) - start;
      m.start.store(0, std::memory_order_release);
      // The text is freed when the slot is taken again.
      return true;
    }
  }
  return false;
}

size_t page_size()
{
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

} // namespace

size_t map_min_bytes()
{
  static const size_t least = [] {
    const char *text = getenv("TESSARY_MAP_MIN_BYTES");
    char *end;
    if (text && *text) {
      unsigned long long v = strtoull(text, &end, 10);
      if (!*end)
        return static_cast<size_t>(v);
    }
    return map_min_default;
  }();
  return least;
}

bool contents_mapped(const input_file &file)
{
  const uintptr_t start = reinterpret_cast<uintptr_t>(file.contents);
  if (!start)
    return false;
  std::lock_guard<std::mutex> hold(mappings_lock);
  for (live_mapping &m : mappings)
    if (m.start.load(std::memory_order_relaxed) == start)
      return true;
  return false;
}

bool map_file(input_file *file)
{
  if (contents_mapped(*file))
    return true;
  if (file->fd < 0 || !S_ISREG(file->status.st_mode) || file->status.st_size <= 0)
    return false;
  const size_t size = static_cast<size_t>(file->status.st_size);
  if (size < map_min_bytes() || size >= static_cast<size_t>(INT64_MAX) / 2)
    return false;
  // The file must still be as its status says, and must not have grown.
  struct stat now;
  char probe;
  if (fstat(file->fd, &now) != 0 || now.st_size != file->status.st_size ||
      pread(file->fd, &probe, 1, static_cast<off_t>(size)) != 0)
    return false;

  const size_t page = page_size();
  const size_t span = (size + 2 * sizeof(word) + page - 1) / page * page;
  void *range = mmap(nullptr, span, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (range == MAP_FAILED)
    return false;
  if (mmap(range, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, file->fd, 0) ==
      MAP_FAILED) {
    munmap(range, span);
    return false;
  }
  const uintptr_t start = reinterpret_cast<uintptr_t>(range);
  if (register_mapping(start, start + span, file->file_name) < 0) {
    munmap(range, span);
    return false;
  }
  install_handler();
  madvise(range, size, MADV_WILLNEED);

  char *data = static_cast<char *>(range);
  volatile char *last = data + size - 1;
  *last = *last; // a private copy of the last page
  free(file->contents);
  file->contents = static_cast<word *>(range);
  file->contents_allocated = span;
  file->contents_used = size;
  file->at_eof = true;
  return true;
}

void release_contents(input_file *file)
{
  size_t length;
  if (file->contents &&
      unregister_mapping(reinterpret_cast<uintptr_t>(file->contents), &length))
    munmap(file->contents, length);
  else
    free(file->contents);
  file->contents = nullptr;
}

void pin_byte(char *p)
{
  volatile char *v = p;
  *v = *v;
}
