// Checked allocation and its single failure message.
#include "xalloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "diag.h"
#include "i18n.h"

// Blocks at least this large are worth backing with huge pages.
constexpr size_t huge_block_min = size_t{8} << 20;
// Must stay a power of two, as the masks in advise_huge_pages require.
constexpr uintptr_t huge_page = uintptr_t{2} << 20;

void advise_huge_pages(void *p, size_t n)
{
  if (!p || n < huge_block_min)
    return;
  // The start rounds up and the end down, so the advice stays inside the block. For 8 MiB
  // beginning 16 bytes past a 2 MiB boundary, the partial pages at both ends fall away and 6 MiB
  // are advised.
  uintptr_t start = (reinterpret_cast<uintptr_t>(p) + huge_page - 1) & ~(huge_page - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(huge_page - 1);
  if (start < end)
    madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
}

bool address_space_limited()
{
  static const bool limited = [] {
    struct rlimit as, data;
    return (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) ||
           (getrlimit(RLIMIT_DATA, &data) == 0 && data.rlim_cur != RLIM_INFINITY);
  }();
  return limited;
}

void xalloc_die()
{
  // The first thread to fail reports and ends the process; another that
  // fails meanwhile, or that meets another fatal path ending it, waits for
  // that end, so the message comes once.  The thread ending the process
  // may itself fail again while it reports and ends (a stream that grows
  // in memory, as a walk worker's captured ones do): waiting would then
  // wait for itself for ever, so the message goes straight to descriptor
  // 2, untranslated since translating may allocate, and the process ends
  // at once.
  if (ending_process_here()) {
    const char *parts[] = {program_name, ": memory exhausted\n"};
    for (const char *part : parts)
      if (write(STDERR_FILENO, part, strlen(part)) < 0)
        break;
    _exit(exit_failure);
  }
  if (!claim_end_of_process())
    for (;;)
      pause();
  error(exit_failure, 0, "%s", _("memory exhausted"));
  abort(); // error with a nonzero status does not return
}

void *xmalloc(size_t n)
{
  // malloc(0) may return null, which is passed on as success, so callers can see a null result for
  // n = 0.
  void *p = malloc(n);
  if (!p && n != 0)
    xalloc_die();
  advise_huge_pages(p, n);
  return p;
}

void *xzalloc(size_t n)
{
  return xcalloc(n, 1);
}

void *xcalloc(size_t count, size_t size)
{
  size_t total;
  if (__builtin_mul_overflow(count, size, &total))
    xalloc_die();
  void *p = calloc(count, size);
  if (!p && total != 0)
    xalloc_die();
  advise_huge_pages(p, total);
  return p;
}

void *xrealloc(void *block, size_t n)
{
  // What realloc does with size 0 varies by platform, so the block is freed here and the caller's
  // old pointer is dead.
  if (n == 0 && block) {
    free(block);
    return nullptr;
  }
  void *p = realloc(block, n);
  if (!p && n != 0)
    xalloc_die();
  advise_huge_pages(p, n);
  return p;
}

void *try_nmalloc(size_t count, size_t size)
{
  size_t total;
  if (__builtin_mul_overflow(count, size, &total))
    return nullptr;
  void *p = malloc(total);
  advise_huge_pages(p, total);
  return p;
}

void *xnmalloc(size_t count, size_t size)
{
  size_t total;
  if (__builtin_mul_overflow(count, size, &total))
    xalloc_die();
  return xmalloc(total);
}

void *xnmalloc_growable(size_t count, size_t size)
{
  size_t total;
  if (__builtin_mul_overflow(count, size, &total))
    xalloc_die();
  void *p = malloc(total);
  if (!p && total != 0)
    xalloc_die();
  return p;
}

void *xnrealloc(void *block, size_t count, size_t size)
{
  size_t total;
  if (__builtin_mul_overflow(count, size, &total))
    xalloc_die();
  return xrealloc(block, total);
}

void *x2nrealloc(void *block, size_t *count, size_t size)
{
  // A null block with a nonzero count allocates that count unchanged. For 8-byte elements the
  // count goes 0, 16, 24, 36; size must not be 0, since it divides.
  size_t n = *count;
  if (!block) {
    if (n == 0) {
      n = 128 / size;
      n += !n;
    }
  } else {
    // The count grows by half of itself, rounded up.
    if (__builtin_add_overflow(n, (n + 1) / 2, &n))
      xalloc_die();
  }
  // The PTRDIFF_MAX limit keeps differences between pointers into the block representable.
  size_t bytes;
  if (__builtin_mul_overflow(n, size, &bytes) || bytes > PTRDIFF_MAX)
    xalloc_die();
  *count = n;
  return xrealloc(block, bytes);
}

void *x2realloc(void *block, size_t *size)
{
  return x2nrealloc(block, size, 1);
}

void *xpage_alloc(size_t n)
{
  constexpr size_t page = 4096;
  size_t rounded;
  if (__builtin_add_overflow(n, page - 1, &rounded))
    xalloc_die();
  // aligned_alloc wants a multiple of the alignment: 5000 becomes 8192, and 0 becomes one page.
  rounded = rounded / page * page;
  if (rounded == 0)
    rounded = page;
  void *p = aligned_alloc(page, rounded);
  if (!p)
    xalloc_die();
  return p;
}

char *xcharalloc(size_t count)
{
  return static_cast<char *>(xmalloc(count));
}

void *xmemdup(const void *bytes, size_t length)
{
  return memcpy(xmalloc(length), bytes, length);
}

char *xstrdup(const char *text)
{
  return static_cast<char *>(xmemdup(text, strlen(text) + 1));
}
