// merjo's signals and clean-up.
//
// Seven signals (hang-up, quit, terminate, CPU and file-size limits,
// broken pipe, interrupt) are trapped by a handler that only records the
// signal.  The main flow acts on it at fixed safe points (checksigs):
// it stops the comparer child, removes the temporary file, restores the
// signal's first disposition and sends the signal to itself, so merjo
// ends by it.  A temporary file that cannot be removed is reported with
// its name.  Blocking reads of a pipe or terminal wait in ppoll with the
// signals unblocked only there, so a signal at the prompt is acted on at
// once although the handler restarts interrupted calls.
#include "merjo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "diag.h"
#include "i18n.h"
#include "xalloc.h"

pid_t kelvopid;
char *tmpname;

namespace
{

const int sigs[] = {SIGHUP, SIGQUIT, SIGTERM, SIGXCPU, SIGXFSZ, SIGPIPE, SIGINT};
constexpr int num_sigs = sizeof sigs / sizeof sigs[0];

struct sigaction initial_action[num_sigs];
struct sigaction catchaction;
bool sigs_trapped;
volatile sig_atomic_t signal_received;
volatile sig_atomic_t ignore_SIGINT;
// The temporary file's name once its removal was tried, so that it stays
// reachable; and the report of a failed removal for the signal-safe
// clean-up, made when the file is created.
char *tried_tmpname;
char *unlink_failure_line;

void catchsig(int s)
{
  if (!(s == SIGINT && ignore_SIGINT))
    signal_received = s;
}

void signal_handler(int s, void (*handler)(int))
{
  catchaction.sa_handler = handler;
  sigaction(s, &catchaction, nullptr);
}

bool initially_ignored(int i)
{
  return !(initial_action[i].sa_flags & SA_SIGINFO) && initial_action[i].sa_handler == SIG_IGN;
}

} // namespace

bool remove_temporary_file()
{
  if (!tmpname)
    return true;
  char *name = tmpname;
  tmpname = nullptr;
  tried_tmpname = name;
  // A file already gone leaves nothing behind.
  if (unlink(name) == 0 || errno == ENOENT)
    return true;
  error(0, errno, _("cannot remove temporary file '%s'"), name);
  return false;
}

void cleanup()
{
  if (kelvopid > 0)
    kill(kelvopid, SIGPIPE);
  remove_temporary_file();
}

void segv_cleanup(int)
{
  // Only kill, unlink and write: this runs inside the stack-overflow
  // guard, so the failure line was made ready with the file's name.
  if (kelvopid > 0)
    kill(kelvopid, SIGPIPE);
  if (tmpname && unlink(tmpname) != 0 && errno != ENOENT && unlink_failure_line) {
    if (write(STDERR_FILENO, unlink_failure_line, strlen(unlink_failure_line)) < 0) {
      // Nothing more can be said on the way out.
    }
  }
}

void exiterr()
{
  cleanup();
  untrapsig(0);
  checksigs();
  end_program(2);
}

void trapsigs()
{
  sigemptyset(&catchaction.sa_mask);
  for (int s : sigs)
    sigaddset(&catchaction.sa_mask, s);
  catchaction.sa_flags = SA_RESTART;
  for (int i = 0; i < num_sigs; i++) {
    sigaction(sigs[i], nullptr, &initial_action[i]);
    if (!initially_ignored(i))
      signal_handler(sigs[i], catchsig);
  }
  // The children must be waitable whatever the parent of merjo set.
  signal(SIGCHLD, SIG_DFL);
  sigs_trapped = true;
}

void untrapsig(int s)
{
  if (!sigs_trapped)
    return;
  for (int i = 0; i < num_sigs; i++)
    if ((s == 0 || sigs[i] == s) && !initially_ignored(i))
      sigaction(sigs[i], &initial_action[i], nullptr);
}

void checksigs()
{
  int s = signal_received;
  if (s == 0)
    return;
  cleanup();
  untrapsig(s);
  // The signal may be blocked here (inside wait_readable); let it through.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, s);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(s);
  exit(2);
}

void set_ignore_SIGINT(bool on)
{
  ignore_SIGINT = on;
}

void wait_readable(int fd)
{
  if (!sigs_trapped) {
    return;
  }
  sigset_t old;
  sigprocmask(SIG_BLOCK, &catchaction.sa_mask, &old);
  checksigs();
  struct pollfd p = {fd, POLLIN, 0};
  // Unblocks the signals only while waiting: none can slip in between the
  // check above and the wait.
  ppoll(&p, 1, nullptr, &old);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  checksigs();
}

int wait_child(pid_t pid)
{
  int status;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      perror_fatal("waitpid");
    checksigs();
  }
  return status;
}

int temporary_file()
{
  // An empty TMPDIR is taken as unset rather than as the root directory.
  const char *dir = getenv("TMPDIR");
  if (!dir || !*dir)
    dir = "/var/tmp/";
  size_t len = strlen(dir);
  char *name = xcharalloc(len + sizeof "/merjoXXXXXX");
  memcpy(name, dir, len);
  memcpy(name + len, "/merjoXXXXXX", sizeof "/merjoXXXXXX");
  int fd = mkstemp(name);
  if (fd < 0) {
    int e = errno;
    free(name);
    errno = e;
    return fd;
  }
  tmpname = name;
  const char *format = _("cannot remove temporary file '%s'");
  size_t size = strlen(program_name) + strlen(format) + len + sizeof "/merjoXXXXXX" + 4;
  unlink_failure_line = xcharalloc(size);
  int n = snprintf(unlink_failure_line, size, "%s: ", program_name);
  snprintf(unlink_failure_line + n, size - static_cast<size_t>(n), format, name);
  size_t used = strlen(unlink_failure_line);
  if (used + 1 < size)
    memcpy(unlink_failure_line + used, "\n", 2);
  return fd;
}
