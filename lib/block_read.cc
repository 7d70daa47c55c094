// Filling buffers from descriptors.  One read may not ask for more than
// the platform accepts: on EINVAL for a request above 2^31 - 1 bytes the
// per-call limit drops to that and the read is retried.  A read
// interrupted by a signal before it transferred anything is made again.
#include "block_read.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

size_t block_read(int fd, char *buffer, size_t size)
{
  size_t limit = static_cast<size_t>(INT64_MAX);
  size_t done = 0;
  while (done < size) {
    size_t want = size - done < limit ? size - done : limit;
    ssize_t n = read(fd, buffer + done, want);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EINVAL && want > INT_MAX) {
      limit = INT_MAX;
    } else {
      return SIZE_MAX;
    }
  }
  return done;
}

size_t buffer_lcm(size_t a, size_t b, size_t limit)
{
  if (a == 0)
    return b ? b : 8192;
  if (b == 0)
    return a;
  size_t n = a, m = b;
  while (m) {
    size_t r = n % m;
    n = m;
    m = r;
  }
  size_t g = n;
  size_t lcm;
  if (!__builtin_mul_overflow(a / g, b, &lcm) && lcm <= limit)
    return lcm;
  return a;
}

size_t io_buffer_size(size_t block)
{
  constexpr size_t least = 128 * 1024;
  if (block == 0 || block >= least)
    return block ? block : least;
  return block * ((least + block - 1) / block);
}
