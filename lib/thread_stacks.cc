// Thread stacks and malloc arenas sized for the work (thread_stacks.h).
// Cost: two calls at start-up; nothing per thread.
#include "thread_stacks.h"

#include <malloc.h>
#include <pthread.h>

#include "xalloc.h"

void fit_threads_to_address_space()
{
#ifdef __GLIBC__
  const bool limited = address_space_limited();
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) == 0) {
    if (pthread_attr_setstacksize(&attr, limited ? limited_stack_bytes : thread_stack_bytes) == 0)
      pthread_setattr_default_np(&attr);
    pthread_attr_destroy(&attr);
  }
  // Threads then wait now and then for the main arena's lock, which
  // costs less than the 64 MiB each further arena would take of the
  // limit.  Large blocks are always mapped of their own, so that freeing
  // one gives its address space back at once: left to itself, the
  // allocator raises that threshold to the size of each large block
  // freed, and later tables of a few megabytes then pile up in a heap
  // that does not shrink.  Without a limit the allocator is left as it is.
  if (limited) {
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 256 << 10);
  }
#endif
}
