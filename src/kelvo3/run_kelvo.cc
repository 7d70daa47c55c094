// Running kelvo as a child and collecting its normal listing.
//
// The child writes into a pipe; the parent reads the pipe to its end into
// one buffer that doubles when a read fills it, and only then waits, so a
// large listing never blocks the child.  Standard input and standard error
// are inherited: an operand "-" is read by the child and kelvo's own
// diagnostics reach the user directly.  A child that cannot put the pipe
// on its standard output fails instead of writing the listing elsewhere.
// The child's status is looked at only after its output has been checked.
// Cost: one pass over the listing, amortised O(1) copies per byte from the
// doubling.
#include <cerrno>
#include <cstdint>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "block_read.h"
#include "child.h"
#include "i18n.h"
#include "kelvo3.h"
#include "xalloc.h"

char *read_kelvo(const char *name0, const char *name1, char **buffer)
{
  std::vector<const char *> argv;
  argv.push_back(kelvo_program);
  if (text)
    argv.push_back("-a");
  if (strip_trailing_cr)
    argv.push_back("--strip-trailing-cr");
  argv.insert(argv.end(), search_words.begin(), search_words.end());
  argv.push_back("--horizon-lines=100");
  argv.push_back("--");
  argv.push_back(name0);
  argv.push_back(name1);
  argv.push_back(nullptr);

  pid_t pid;
  int fd = start_child_on_pipe(const_cast<char **>(argv.data()), true, STDOUT_FILENO, nullptr, &pid,
                               perror_with_exit);

  struct stat st;
  if (fstat(fd, &st) != 0)
    perror_with_exit("fstat");
  size_t size = st.st_blksize > 0 ? static_cast<size_t>(st.st_blksize) : 1;
  char *data = xcharalloc(size);
  size_t used = 0;
  for (;;) {
    size_t want = size - used;
    size_t got = block_read(fd, data + used, want);
    if (got == SIZE_MAX)
      perror_with_exit(_("read failed"));
    used += got;
    if (got < want)
      break;
    if (size >= static_cast<size_t>(PTRDIFF_MAX) / 2)
      xalloc_die();
    size *= 2;
    data = static_cast<char *>(xrealloc(data, size));
  }

  if (used != 0 && data[used - 1] != '\n')
    fatal(N_("invalid kelvo format; incomplete last line"));

  if (close(fd) != 0)
    perror_with_exit("close");
  int wstatus;
  while (waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR)
      perror_with_exit("waitpid");
  }
  int value = child_status_value(wstatus);
  if (value != 0 && value != 1)
    report_child_failure(2, 0, kelvo_program, value);

  *buffer = data;
  return data + used;
}
