// The diagnostic printer, the program name, the start-up sequence and the
// end of the process on a fatal path.
//
// A fatal path can be reached on several threads at once (memory running
// out while the lines are classed on threads): the first thread to come
// prints its diagnostic and ends the process; the others stop where they
// are, for good, without printing.  exit() runs the handlers registered
// with atexit and the destructors of static objects, which other threads
// may still be reading: it is used only when the calling thread is the
// process's only one; otherwise the streams are flushed and the process
// ends with _exit().
#include "diag.h"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

#include "c_stack.h"
#include "config.h"
#include "i18n.h"
#include "xalloc.h"

const char *program_name = "tessary";
int exit_failure = EXIT_FAILURE;
void (*exit_hook)(int status);
void (*end_program_flush)();

namespace
{

std::atomic<bool> ending{false};
thread_local bool ending_here = false;

// Makes the calling thread the one that ends the process; a thread that
// comes later stops here for good (the process ends under it).
void claim_the_end()
{
  if (!claim_end_of_process())
    for (;;)
      pause();
}

// Whether the calling thread is the process's only one: the main thread,
// and a thread count of 1 in /proc/self/stat (its 20th field).  False
// when that cannot be read.  Nothing here allocates.
bool only_thread()
{
  if (gettid() != getpid())
    return false;
  const int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  char text[1024];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0)
    return false;
  text[n] = 0;
  // The command name (field 2) is in parentheses and may hold spaces.
  const char *p = strrchr(text, ')');
  if (!p)
    return false;
  for (int field = 2; field < 20; ++field) {
    p = strchr(p + 1, ' ');
    if (!p)
      return false;
  }
  return strtol(p + 1, nullptr, 10) == 1;
}

} // namespace

bool claim_end_of_process()
{
  if (ending_here)
    return true;
  if (ending.exchange(true, std::memory_order_acq_rel))
    return false;
  ending_here = true;
  return true;
}

bool ending_process_here()
{
  return ending_here;
}

void end_program(int status)
{
  if (exit_hook)
    exit_hook(status);
  claim_the_end();
  if (void (*flush)() = end_program_flush) {
    end_program_flush = nullptr;
    flush();
  }
  if (only_thread())
    exit(status);
  if (fcntl(STDOUT_FILENO, F_GETFL) >= 0)
    fflush(stdout);
  fflush(stderr);
  _exit(status);
}

void set_program_name(const char *argv0)
{
  if (!argv0) {
    fputs("A NULL argv[0] was passed through an exec system call.\n", stderr);
    abort();
  }
  const char *slash = strrchr(argv0, '/');
  const char *base = slash ? slash + 1 : argv0;
  // The length test keeps base - 7 inside the string. "src/.libs/lt-kelvo" becomes "kelvo", while
  // "src/lt-kelvo" stays whole, directory included.
  if (base - argv0 >= 7 && strncmp(base - 7, "/.libs/", 7) == 0) {
    argv0 = base;
    if (strncmp(base, "lt-", 3) == 0)
      argv0 = base + 3;
  }
  program_name = argv0;
}

void verror(int status, int errnum, const char *format, va_list args)
{
  // One fatal diagnostic, from the thread that ends the process.
  if (status && !exit_hook)
    claim_the_end();
  // Flushing a closed descriptor 1 would only add a second failure.
  if (fcntl(STDOUT_FILENO, F_GETFL) >= 0)
    fflush(stdout);
  fprintf(stderr, "%s: ", program_name);
  vfprintf(stderr, format, args);
  if (errnum) {
    const char *text = strerror(errnum);
    if (!text)
      text = _("Unknown system error");
    fprintf(stderr, ": %s", text);
  }
  putc('\n', stderr);
  fflush(stderr);
  if (status)
    end_program(status);
}

void error(int status, int errnum, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  verror(status, errnum, format, args);
  va_end(args);
}

void try_help(const char *message, const char *argument)
{
  if (message)
    error(0, 0, _(message), argument);
  error(2, 0, _("Try '%s --help' for more information."), program_name);
  abort(); // not reached: error with status 2 exits
}

bool close_stdout_checked(const char **message, int *errnum)
{
  // The stream's error flag does not keep the cause, hence errnum 0. Failures that surface only
  // when the last buffer is written are caught by fclose below, with errno still fresh.
  if (ferror(stdout)) {
    *message = _("write failed");
    *errnum = 0;
    return false;
  }
  if (fclose(stdout) != 0) {
    *message = _("standard output");
    *errnum = errno;
    return false;
  }
  return true;
}

void start_program(int argc, char **argv, void (*segv_action)(int))
{
  exit_failure = 2;
  // Standard containers and strings allocate through operator new; its
  // failure is the same "memory exhausted" as that of xmalloc.
  std::set_new_handler(xalloc_die);
  set_program_name(argc > 0 ? argv[0] : nullptr);
  setlocale(LC_ALL, "");
  bindtextdomain(PACKAGE, LOCALEDIR);
  textdomain(PACKAGE);
  // Comes last because the guard translates its messages on installation, which needs the locale
  // and text domain already set.
  c_stack_action(segv_action);
}
