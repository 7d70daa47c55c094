// TEMPORARY stand-in for the report-line writer, so that the entry routine
// links and runs until the real sink lands; delete this file then.
#include <cstdio>

#include "i18n.h"
#include "kelvo.h"

FILE *outfile;

void message(const char *format, const char *a, const char *b)
{
  printf(_(format), a, b);
}

void message5(const char *format, const char *a, const char *b, const char *c, const char *d)
{
  printf(_(format), a, b, c, d);
}

void print_message_queue() {}
