// Saving and reopening standard input for the merged output.  The copy is
// an unlinked temporary file (tmpfile), so nothing is left behind however
// the process ends; it costs one extra pass over MYFILE.
#include "stdin_copy.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "block_read.h"
#include "diag.h"
#include "i18n.h"
#include "kelvo3.h"
#include "xalloc.h"

void save_standard_input()
{
  // Read everything first: with descriptor 0 closed, the temporary file
  // would otherwise take its place.
  size_t size = 64 * 1024, used = 0;
  char *data = xcharalloc(size);
  for (;;) {
    size_t got = block_read(STDIN_FILENO, data + used, size - used);
    if (got == SIZE_MAX)
      perror_with_exit("-");
    used += got;
    if (used < size)
      break;
    data = static_cast<char *>(x2realloc(data, &size));
  }

  FILE *copy = tmpfile();
  if (!copy)
    error(2, errno, "%s", _("cannot save standard input"));
  int fd = fileno(copy);
  for (size_t done = 0; done < used;) {
    ssize_t n = write(fd, data + done, used - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      error(2, errno, "%s", _("cannot save standard input"));
    }
    done += static_cast<size_t>(n);
  }
  free(data);
  if (fd != STDIN_FILENO) {
    if (dup2(fd, STDIN_FILENO) < 0)
      error(2, errno, "%s", _("cannot save standard input"));
    fclose(copy);
  }
  rewind_standard_input();
}

void rewind_standard_input()
{
  if (lseek(STDIN_FILENO, 0, SEEK_SET) != 0)
    perror_with_exit("-");
}

void reopen_standard_input(const char *name)
{
  int fd = open(name, O_RDONLY);
  if (fd < 0 || (fd != STDIN_FILENO && dup2(fd, STDIN_FILENO) < 0)) {
    std::string quoted_name = std::string("'") + name + "'";
    error(2, 0, _("failed to reopen %s with mode %s"), quoted_name.c_str(), "'r'");
  }
  if (fd != STDIN_FILENO)
    close(fd);
}
