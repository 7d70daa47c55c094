// The diagnostic printer, the program name and the start-up sequence.
#include "diag.h"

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

// Prints diagnostics and passes a nonzero status on to one exit point. start_program runs first
// and sets the shared name and exit status that later messages and fatal paths read. error formats
// through verror, which calls end_program, where exit_hook can take over before exit runs.
const char *program_name = "tessary";
int exit_failure = EXIT_FAILURE;
void (*exit_hook)(int status);

void end_program(int status)
{
  if (exit_hook)
    exit_hook(status);
  exit(status);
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
  // Flushing a closed descriptor 1 would only add a second failure.
  if (fcntl(STDOUT_FILENO, F_GETFL) >= 0)
    fflush(stdout);
  fprintf(stderr, "%s: ", program_name);
  vfprintf(stderr, format, args);
  // errnum was passed by value, so the flush and prints above may change errno without altering
  // this text.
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
