// The width of the terminal a side-by-side display goes to.  Only a
// terminal gets its own width: a pipe or a file is read by programs and
// keeps the fixed default, byte for byte.  The window size comes from
// the terminal itself (TIOCGWINSZ); a terminal that reports none (a fresh
// pseudo-terminal, a serial line) falls back on COLUMNS, a decimal number
// of at most max_columns.  Cost: one isatty and one ioctl per run.
#include "terminal_width.h"

#include <cstdlib>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{

constexpr long max_columns = 1000000;

long columns_variable()
{
  const char *text = getenv("COLUMNS");
  if (!text || *text < '0' || *text > '9')
    return 0;
  long n = 0;
  for (const char *p = text; *p; p++) {
    if (*p < '0' || *p > '9')
      return 0;
    n = n * 10 + (*p - '0');
    if (n > max_columns)
      return 0;
  }
  return n;
}

} // namespace

long terminal_width(int fd)
{
  if (!isatty(fd))
    return 0;
  struct winsize size {};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    return size.ws_col;
  return columns_variable();
}
