// Checked allocation and its single failure message.
#include "xalloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "diag.h"
#include "i18n.h"

void xalloc_die()
{
  error(exit_failure, 0, "%s", _("memory exhausted"));
  abort(); // error with a nonzero status does not return
}

void *xmalloc(size_t n)
{
  void *p = malloc(n);
  if (!p && n != 0)
    xalloc_die();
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
  return p;
}

void *xrealloc(void *block, size_t n)
{
  if (n == 0 && block) {
    free(block);
    return nullptr;
  }
  void *p = realloc(block, n);
  if (!p && n != 0)
    xalloc_die();
  return p;
}

void *xnmalloc(size_t count, size_t size)
{
  size_t total;
  if (__builtin_mul_overflow(count, size, &total))
    xalloc_die();
  return xmalloc(total);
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
