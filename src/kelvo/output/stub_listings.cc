// Temporary stand-ins, defined weak, for routines of other kelvo groups
// that the sink calls, so that the sink links and its tests run before
// those groups land.  Any real definition replaces them.  Delete this
// file once the context header and the fatal routines are on main.
#include <cerrno>
#include <cstdlib>

#include "diag.h"
#include "i18n.h"
#include "kelvo.h"

[[gnu::weak]] void print_context_header(input_file[2], const char *const names[2], bool unified)
{
  fprintf(outfile, "%s %s\n%s %s\n", unified ? "---" : "***", names[0], unified ? "+++" : "---",
          names[1]);
}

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
