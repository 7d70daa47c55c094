// Temporary stand-ins, defined weak, for the fatal routines of kelvo's
// front end that the sink calls, so that the sink links and its tests run
// before the front end lands.  Any real definition replaces them.  Delete
// this file once the fatal routines are on main.
#include <cerrno>
#include <cstdlib>

#include "diag.h"
#include "i18n.h"
#include "kelvo.h"

[[gnu::weak]] void fatal(const char *message)
{
  print_message_queue();
  error(2, 0, "%s", _(message));
  abort();
}

[[gnu::weak]] void pfatal_with_name(const char *name)
{
  int errnum = errno;
  print_message_queue();
  error(2, errnum, "%s", name);
  abort();
}
