// Checked allocation: none of these routines returns failure.  When the
// platform has no memory left, or a size computation would overflow, the
// process ends with "memory exhausted" and exit_failure.
//
// Growth policy of x2nrealloc: with no block and a count of 0 the count
// starts at 128 / size (at least 1); with a block it grows by half of
// itself rounded up.  x2realloc is the same with element size 1.
//
// Blocks of 8 MiB or more are advised to use huge pages where the system
// offers them; that changes their speed, never their contents.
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
void *xmemdup(const void *bytes, size_t length);
char *xstrdup(const char *text);

// Typed conveniences over the routines above.
template <typename T> T *xnew_array(size_t count)
{
  return static_cast<T *>(xnmalloc(count, sizeof(T)));
}
