// Storage for kelvo3's records and line tables.  Everything lives until
// the process exits, so records are carved from zero-filled chunks that
// are never freed: one allocation per 64 KiB of small records instead of
// one per hunk, and every chunk stays reachable from chunk_list (leak
// checkers see it as live).  A request above a quarter of a chunk gets a
// chunk of its own.
#include <cstdint>
#include <cstdlib>

#include "kelvo3.h"
#include "xalloc.h"

namespace
{

struct chunk {
  chunk *prev;
  alignas(16) unsigned char data[];
};

constexpr size_t chunk_size = 64 * 1024;
constexpr size_t large_request = chunk_size / 4;

chunk *chunk_list;   // every chunk, newest first
chunk *current;      // the chunk small requests are carved from
size_t current_used; // bytes of current->data in use

chunk *new_chunk(size_t size)
{
  if (size > SIZE_MAX - sizeof(chunk))
    xalloc_die();
  chunk *c = static_cast<chunk *>(xzalloc(sizeof(chunk) + size));
  c->prev = chunk_list;
  chunk_list = c;
  return c;
}

} // namespace

void *record_alloc(size_t count, size_t size)
{
  size_t bytes;
  if (__builtin_mul_overflow(count, size, &bytes))
    xalloc_die();
  if (bytes == 0)
    return nullptr;
  bytes = (bytes + 15) & ~static_cast<size_t>(15);
  if (bytes == 0)
    xalloc_die();
  if (bytes > large_request)
    return new_chunk(bytes)->data;
  if (!current || chunk_size - current_used < bytes) {
    current = new_chunk(chunk_size);
    current_used = 0;
  }
  void *p = current->data + current_used;
  current_used += bytes;
  return p;
}

void release_records()
{
  while (chunk *c = chunk_list) {
    chunk_list = c->prev;
    free(c);
  }
  current = nullptr;
  current_used = 0;
}
