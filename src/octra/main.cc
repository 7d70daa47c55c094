// octra: compares two files byte by byte.
//
// The entry routine parses the command line, opens the inputs and settles
// the answer without reading whenever it can (same name and skip, same
// object at the same position, different remaining sizes in status mode),
// then runs the comparison loop and exits 0 (same), 1 (different) or 2.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "block_read.h"
#include "diag.h"
#include "i18n.h"
#include "octra.h"
#include "same_file.h"
#include "xalloc.h"

namespace
{

void open_input(int f)
{
  if (strcmp(file[f], "-") == 0)
    file_desc[f] = STDIN_FILENO;
  else
    file_desc[f] = open(file[f], O_RDONLY);
  if (file_desc[f] < 0 || fstat(file_desc[f], &stat_buf[f]) != 0) {
    if (file_desc[f] < 0 && comparison_type == status_only)
      exit(2);
    error(2, errno, "%s", file[f]);
  }
}

} // namespace

int main(int argc, char **argv)
{
  start_program(argc, argv, nullptr);
  parse_options(argc, argv);

  if (optind == argc)
    try_help(N_("missing operand after '%s'"), argv[argc - 1]);
  file[0] = argv[optind++];
  file[1] = optind < argc ? argv[optind++] : "-";
  for (int f = 0; f < 2 && optind < argc; f++)
    specify_ignore_initial(f, argv[optind++], 0);
  if (optind < argc)
    try_help(N_("extra operand '%s'"), argv[optind]);

  // Standard input is examined before the other file.
  int first = strcmp(file[1], "-") == 0 ? 1 : 0;
  open_input(first);
  if (ignore_initial[0] == ignore_initial[1] && strcmp(file[0], file[1]) == 0)
    exit(0);
  open_input(1 - first);

  if (same_file(stat_buf[0], stat_buf[1]) && file_position(0) == file_position(1))
    exit(0);

  if (comparison_type != status_only) {
    struct stat outstat, nullstat;
    if (fstat(STDOUT_FILENO, &outstat) == 0 && stat("/dev/null", &nullstat) == 0 &&
        same_object(outstat, nullstat))
      comparison_type = output_discarded;
  }

  // A regular file whose skip could not be sought to has no known
  // remaining size; it is read instead.
  if (comparison_type == status_only && S_ISREG(stat_buf[0].st_mode) &&
      S_ISREG(stat_buf[1].st_mode) && file_position(0) >= 0 && file_position(1) >= 0) {
    int64_t r0 = stat_buf[0].st_size - file_position(0);
    int64_t r1 = stat_buf[1].st_size - file_position(1);
    r0 = r0 < 0 ? 0 : r0;
    r1 = r1 < 0 ? 0 : r1;
    if (r0 != r1 && static_cast<uint64_t>(r0 < r1 ? r0 : r1) < bytes)
      exit(1);
  }

  buf_size = buffer_lcm(static_cast<size_t>(stat_buf[0].st_blksize),
                        static_cast<size_t>(stat_buf[1].st_blksize), INT64_MAX - 8);
  buf_size = io_buffer_size(buf_size);
  // Each buffer holds buf_size bytes and a spare word; the second starts
  // on a page boundary too, so that both are filled at full speed.
  constexpr size_t page = 4096;
  size_t words = (buf_size + sizeof(word) + page - 1) / page * page / sizeof(word);
  if (words > SIZE_MAX / 2 / sizeof(word))
    xalloc_die();
  buffer[0] = static_cast<word *>(xpage_alloc(2 * words * sizeof(word)));
  buffer[1] = buffer[0] + words;

  int status = octra();

  // Standard input named twice is one descriptor, closed once.
  for (int f = 0; f < 2; f++)
    if ((f == 0 || file_desc[1] != file_desc[0]) && close(file_desc[f]) != 0)
      error(2, errno, "%s", file[f]);
  if (status == 1 && (comparison_type == first_mismatch || comparison_type == every_mismatch))
    check_stdout();
  exit(status);
}
