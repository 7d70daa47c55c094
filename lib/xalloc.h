// Checked allocation: none of these routines returns failure.  When the
// platform has no memory left, or a size computation would overflow, the
// process ends with "memory exhausted" and exit_failure.
//
// Growth policy of x2nrealloc: with no block and a count of 0 the count
// starts at 128 / size (at least 1); with a block it grows by half of
// itself rounded up.  x2realloc is the same with element size 1.
#pragma once

#include <cstddef>

[[noreturn]] void xalloc_die();

void *xmalloc(size_t n);
void *xzalloc(size_t n);
void *xcalloc(size_t count, size_t size);
void *xrealloc(void *block, size_t n);
void *xnmalloc(size_t count, size_t size);
void *xnrealloc(void *block, size_t count, size_t size);
void *x2realloc(void *block, size_t *size);
void *x2nrealloc(void *block, size_t *count, size_t size);
char *xcharalloc(size_t count);

// For a large table that has a leaner alternative: count * size bytes,
// or null when they cannot be had (or the size overflows), where the
// routines above would end the process.  Large blocks get huge-page
// advice as theirs do.
void *try_nmalloc(size_t count, size_t size);

// count * size bytes without the huge-page advice, for a block that is to
// grow with xnrealloc: a large block is mapped of its own, and the advice
// splits that mapping in the kernel's map, after which growing it cannot
// remap it but must copy it, with old and new blocks held at once.
void *xnmalloc_growable(size_t count, size_t size);

// Whether the process's address space or data is limited (ulimit -v or
// -d, RLIMIT_AS or RLIMIT_DATA): large tables are then sized for what
// they hold rather than for what they might, and grown.  Read once.
bool address_space_limited();

// Asks for huge pages on the whole 2 MiB pages inside a block of 8 MiB or
// more (smaller blocks are left alone).  Every block the routines above
// return gets it: the line tables of a large pair are faulted in and
// freed a 2 MiB page at a time instead of 512 small pages, which on many
// threads also spares the kernel's page locks, and tables read at random
// places miss the TLB less.  Advice only; the kernel may refuse, and the
// contents are the same either way.
void advise_huge_pages(void *p, size_t n);

// A block of at least n bytes starting on a page boundary, for buffers
// that read() fills: the kernel copies into them about half again as fast
// as into the 16-byte offset that large malloc blocks start at.  Released
// with free.
void *xpage_alloc(size_t n);
void *xmemdup(const void *bytes, size_t length);
char *xstrdup(const char *text);

// Typed conveniences over the routines above.
template <typename T> T *xnew_array(size_t count)
{
  return static_cast<T *>(xnmalloc(count, sizeof(T)));
}
