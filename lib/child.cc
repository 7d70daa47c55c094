// Starting a child on an output pipe, and turning a child's wait status
// into the shared failure messages.
#include "child.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "diag.h"
#include "i18n.h"

int child_status_value(int wait_status)
{
  if (WIFEXITED(wait_status))
    return WEXITSTATUS(wait_status);
  return INT_MAX;
}

void report_child_failure(int status, int errnum, const char *program, int value)
{
  switch (value) {
  case 126:
    error(status, errnum, _("subsidiary program '%s' could not be invoked"), program);
    break;
  case 127:
    error(status, errnum, _("subsidiary program '%s' not found"), program);
    break;
  case INT_MAX:
    error(status, errnum, _("subsidiary program '%s' failed"), program);
    break;
  default:
    error(status, errnum, _("subsidiary program '%s' failed (exit status %d)"), program, value);
    break;
  }
}

void child_setup_failed(const char *name)
{
  const char *text = strerror(errno);
  char line[1024];
  int n = snprintf(line, sizeof line, "%s: %s: %s\n", program_name, name,
                   text ? text : _("Unknown system error"));
  if (n > 0) {
    size_t len = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
    if (write(STDERR_FILENO, line, len) < 0) {
      // Nothing more can be said; the status still tells the parent.
    }
  }
  _exit(2);
}

int start_child_with_output_pipe(char *const argv[], void (*prepare)(), pid_t *pid,
                                 void (*fail)(const char *name))
{
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    fail("pipe");
  pid_t child = fork();
  if (child < 0)
    fail("fork");
  if (child == 0) {
    if (prepare)
      prepare();
    // Both ends are close-on-exec; only the copy on descriptor 1 stays.
    if (fds[1] != STDOUT_FILENO) {
      if (dup2(fds[1], STDOUT_FILENO) < 0)
        child_setup_failed("dup2");
    } else if (fcntl(STDOUT_FILENO, F_SETFD, 0) < 0) {
      child_setup_failed("fcntl");
    }
    execvp(argv[0], argv);
    _exit(errno == ENOENT ? 127 : 126);
  }
  *pid = child;
  // A write end left open here would keep the reader waiting for ever.
  if (close(fds[1]) != 0)
    fail("close");
  return fds[0];
}
