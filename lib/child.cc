// Starting a child on a pipe, and turning a child's wait status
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

int start_child_on_pipe(char *const argv[], bool search_path, int child_fd, void (*prepare)(),
                        pid_t *pid, void (*fail)(const char *name))
{
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    fail("pipe");
  int childs_end = child_fd == STDIN_FILENO ? fds[0] : fds[1];
  int parents_end = child_fd == STDIN_FILENO ? fds[1] : fds[0];
  pid_t child = fork();
  if (child < 0)
    fail("fork");
  if (child == 0) {
    if (prepare)
      prepare();
    // Both ends are close-on-exec, so neither stays open in the program
    // (an open write end would keep a reader from ever seeing the end);
    // only the copy on child_fd does.
    if (childs_end != child_fd) {
      if (dup2(childs_end, child_fd) < 0)
        child_setup_failed("dup2");
    } else if (fcntl(child_fd, F_SETFD, 0) < 0) {
      child_setup_failed("fcntl");
    }
    if (search_path)
      execvp(argv[0], argv);
    else
      execv(argv[0], argv);
    _exit(errno == ENOENT ? 127 : 126);
  }
  *pid = child;
  // An end left open here would keep the reader waiting for ever, or the
  // writer from learning that the reader is gone.
  if (close(childs_end) != 0)
    fail("close");
  return parents_end;
}
