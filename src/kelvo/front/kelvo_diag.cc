// kelvo's fatal routines and its final check of standard output.
//
// The fatal routines print the report lines still queued for a paginated
// run before their diagnostic, so that results already found are not
// lost; every one of them ends the process with status 2.
#include <cerrno>
#include <cstdio>

#include "diag.h"
#include "i18n.h"
#include "kelvo.h"

void fatal(const char *message)
{
  print_message_queue();
  error(2, 0, "%s", _(message));
  __builtin_unreachable();
}

void pfatal_with_name(const char *name)
{
  int e = errno;
  print_message_queue();
  error(2, e, "%s", name);
  __builtin_unreachable();
}

void perror_with_name(const char *name)
{
  error(0, errno, "%s", name);
}

void check_stdout()
{
  const char *message;
  int e;
  if (!close_stdout_checked(&message, &e))
    error(2, e, "%s", message);
}
