// A preload for the fault-injection suite: it marks the moment a program's
// main begins and can fail one memory allocation made after it.
//
// The shim wraps __libc_start_main, so its own function runs after the
// dynamic loader and the C library's start-up and just before main.
// There it reads and removes its settings from the environment (so the
// children the program starts, and their children, run unchanged, without
// the shim), then acts on them:
//   TESSARY_FAULT_STOP=1    the process stops itself (SIGSTOP), so that a
//                           tracer attaching now sees only calls made from
//                           main on; the test driver resumes it (SIGCONT);
//   TESSARY_FAULT_ALLOC=K   the K-th malloc, calloc, realloc or aligned
//                           allocation from main on returns null (ENOMEM);
//                           operator new allocates through malloc, so it
//                           fails too;
//   TESSARY_FAULT_COUNT=F   at exit, the number of allocations counted is
//                           written to file F (the range of K to try).
// Allocations before main (loader, locale and stream set-up) are never
// counted: the clean count is the same on every run.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
}

namespace
{

using main_function = int (*)(int, char **, char **);
using start_function = int (*)(main_function, int, char **, void (*)(), void (*)(), void (*)(),
                               void *);

main_function real_main;
bool counting;
unsigned long allocations;
unsigned long fail_at;
char count_file[4096];

// True when this allocation is the one to fail.
bool fail_now()
{
  if (!counting)
    return false;
  if (++allocations != fail_at)
    return false;
  errno = ENOMEM;
  return true;
}

void write_count()
{
  if (!count_file[0])
    return;
  FILE *f = fopen(count_file, "w");
  if (!f)
    return;
  fprintf(f, "%lu\n", allocations);
  fclose(f);
}

// Takes the value of an environment variable and removes it.
const char *take(const char *name)
{
  const char *v = getenv(name);
  if (!v)
    return nullptr;
  static char copies[3][4096];
  static int used;
  char *copy = copies[used++ % 3];
  snprintf(copy, sizeof copies[0], "%s", v);
  unsetenv(name);
  return copy;
}

int shim_main(int argc, char **argv, char **envp)
{
  const char *stop = take("TESSARY_FAULT_STOP");
  const char *alloc = take("TESSARY_FAULT_ALLOC");
  const char *count = take("TESSARY_FAULT_COUNT");
  unsetenv("LD_PRELOAD");
  if (count) {
    snprintf(count_file, sizeof count_file, "%s", count);
    atexit(write_count);
  }
  if (alloc)
    fail_at = strtoul(alloc, nullptr, 10);
  if (stop && *stop == '1') {
    // Where attaching is limited to ancestors (Yama), let the tracer in.
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    raise(SIGSTOP);
  }
  counting = true;
  return real_main(argc, argv, envp);
}

} // namespace

extern "C" {

int __libc_start_main(main_function main, int argc, char **argv, void (*init)(), void (*fini)(),
                      void (*rtld_fini)(), void *stack_end)
{
  auto real = reinterpret_cast<start_function>(dlsym(RTLD_NEXT, "__libc_start_main"));
  real_main = main;
  return real(shim_main, argc, argv, init, fini, rtld_fini, stack_end);
}

void *malloc(size_t size)
{
  return fail_now() ? nullptr : __libc_malloc(size);
}

void *calloc(size_t count, size_t size)
{
  return fail_now() ? nullptr : __libc_calloc(count, size);
}

void *realloc(void *p, size_t size)
{
  // A realloc to size 0 frees; only one that must find room can fail.
  if (size != 0 && fail_now())
    return nullptr;
  return __libc_realloc(p, size);
}

void *aligned_alloc(size_t alignment, size_t size)
{
  return fail_now() ? nullptr : __libc_memalign(alignment, size);
}

void *memalign(size_t alignment, size_t size)
{
  return fail_now() ? nullptr : __libc_memalign(alignment, size);
}

int posix_memalign(void **result, size_t alignment, size_t size)
{
  if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0)
    return EINVAL;
  if (fail_now())
    return ENOMEM;
  void *p = __libc_memalign(alignment, size);
  if (!p)
    return ENOMEM;
  *result = p;
  return 0;
}

} // extern "C"
