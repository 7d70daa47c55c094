// Turning a child's wait status into the shared failure messages.
#include "child.h"

#include <sys/wait.h>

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
