// The two file-header lines of the context and unified listings.
//
// patch reads these lines to find the files to change, so a label is
// written verbatim and a name as the sink escaped it.  The stamp is the
// modification time in local time through time_format, or, when local
// time fails or the text would exceed 42 bytes, seconds.nanoseconds since
// the epoch.  Written once per pair, when the sink opens.
#include <cinttypes>
#include <ctime>

#include "color.h"
#include "context.h"
#include "output.h"
#include "time_format.h"

void print_context_label(const char *mark, const input_file *file, const char *name,
                         const char *label)
{
  color_start(color_header);
  if (label) {
    fprintf(outfile, "%s %s", mark, label);
    color_stop();
    putc('\n', outfile);
    return;
  }
  char stamp[43];
  time_t seconds = file->status.st_mtim.tv_sec;
  int nanoseconds = static_cast<int>(file->status.st_mtim.tv_nsec);
  struct tm local;
  if (!(localtime_r(&seconds, &local) &&
        nstrftime(stamp, sizeof stamp, time_format, &local, nanoseconds)))
    snprintf(stamp, sizeof stamp, "%" PRId64 ".%.9d", static_cast<int64_t>(seconds), nanoseconds);
  fprintf(outfile, "%s %s\t%s", mark, name, stamp);
  color_stop();
  putc('\n', outfile);
}

void print_context_header(input_file inf[2], const char *const names[2], bool unified)
{
  if (unified) {
    print_context_label("---", &inf[0], names[0], file_label[0]);
    print_context_label("+++", &inf[1], names[1], file_label[1]);
  } else {
    print_context_label("***", &inf[0], names[0], file_label[0]);
    print_context_label("---", &inf[1], names[1], file_label[1]);
  }
}
