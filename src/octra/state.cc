// octra's process-wide state and the one-time positioning of each input.
#include <unistd.h>

#include "octra.h"

const char *file[2];
int file_desc[2];
struct stat stat_buf[2];
int64_t ignore_initial[2];
uint64_t bytes = UINT64_MAX;
comparison_type_t comparison_type = first_mismatch;
bool opt_print_bytes;
size_t buf_size;
word *buffer[2];

int64_t file_position(int f)
{
  static bool known[2];
  static int64_t position[2];
  if (!known[f]) {
    known[f] = true;
    position[f] = lseek(file_desc[f], ignore_initial[f], SEEK_CUR);
  }
  return position[f];
}
