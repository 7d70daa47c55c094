// merjo's fatal routines and the stream calls that end in them.
//
// Every fatal path goes through exiterr, so the comparer child is stopped
// and the temporary file removed before status 2.  A diagnostic that
// carries a system error first acts on any signal already caught, so a
// broken pipe ends merjo by SIGPIPE rather than with a second message.
// A stream read interrupted by a signal is made again.
#include "merjo.h"

#include <cerrno>

#include "child.h"
#include "diag.h"
#include "i18n.h"

void fatal(const char *message)
{
  error(0, 0, "%s", _(message));
  exiterr();
}

void perror_fatal(const char *name)
{
  int e = errno;
  checksigs();
  error(0, e, "%s", name);
  exiterr();
}

void check_child_status(int errnum, int wait_status, int max_ok, const char *program)
{
  int value = errnum ? INT_MAX : child_status_value(wait_status);
  if (value <= max_ok)
    return;
  report_child_failure(0, errnum, program, value);
  exiterr();
}

void check_stdout()
{
  const char *message;
  int errnum;
  if (!close_stdout_checked(&message, &errnum)) {
    error(0, errnum, "%s", message);
    exiterr();
  }
}

FILE *ck_fopen(const char *name, const char *mode)
{
  FILE *stream = fopen(name, mode);
  if (!stream)
    perror_fatal(name);
  return stream;
}

void ck_fclose(FILE *stream)
{
  if (fclose(stream) != 0)
    perror_fatal("fclose");
}

size_t ck_fread(char *buffer, size_t size, FILE *stream)
{
  for (;;) {
    size_t n = fread(buffer, 1, size, stream);
    // A read interrupted by a signal is made again, after acting on the
    // signal: the stream is only marked, nothing was lost.
    if (n < size && ferror(stream) && errno == EINTR) {
      clearerr(stream);
      checksigs();
      if (n == 0)
        continue;
    }
    if (n == 0 && ferror(stream))
      perror_fatal(_("read failed"));
    return n;
  }
}

void ck_fwrite(const char *data, size_t size, FILE *stream)
{
  if (size && fwrite(data, 1, size, stream) != size)
    perror_fatal(_("write failed"));
}

void ck_fflush(FILE *stream)
{
  if (fflush(stream) != 0)
    perror_fatal(_("write failed"));
}
