// The choice of colour on "auto" (--color, or --color=auto): colour only
// for a terminal that can show it, unless the user's NO_COLOR says no.
// kelvo asks it about its standard output; merjo about its own, since
// its comparer may write into a pipe.  Reads the environment only.
#include "color_choice.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

bool terminal_wants_color(int fd)
{
  const char *term = getenv("TERM");
  const char *no_color = getenv("NO_COLOR");
  return isatty(fd) && term && *term && strcmp(term, "dumb") != 0 && !(no_color && *no_color);
}
