// TEMPORARY stand-in for the line comparison, so that the entry routine
// links and runs until the real pipeline lands; delete this file then.
// Compares the two sides byte for byte and reports only in brief mode.
#include <string>
#include <unistd.h>

#include "kelvo.h"

namespace
{

bool slurp(const input_file &f, std::string *out)
{
  if (f.fd < 0)
    return true;
  char buf[8192];
  for (ssize_t n; (n = read(f.fd, buf, sizeof buf)) != 0;) {
    if (n < 0)
      return false;
    out->append(buf, n);
  }
  return true;
}

} // namespace

int kelvo_2_files(file_pair *pair)
{
  std::string a, b;
  if (!slurp(pair->sides[0], &a)) {
    perror_with_name(pair->sides[0].file_name);
    return 2;
  }
  if (pair->sides[1].fd != pair->sides[0].fd && !slurp(pair->sides[1], &b)) {
    perror_with_name(pair->sides[1].file_name);
    return 2;
  }
  if (pair->sides[1].fd == pair->sides[0].fd)
    b = a;
  if (a == b)
    return 0;
  if (brief)
    message("Files %s and %s differ\n", file_label[0] ? file_label[0] : pair->sides[0].file_name,
            file_label[1] ? file_label[1] : pair->sides[1].file_name);
  return 1;
}
