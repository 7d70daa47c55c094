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
  // limit.  Without a limit the allocator is left as it is.
  if (limited)
    mallopt(M_ARENA_MAX, 1);
#endif
}
