// --strip-trailing-cr's rewrite of a side's data: each carriage return
// that comes before a newline is dropped and the bytes after it move down.
// prepare_text calls it once per side, before the identical ends and the
// classing read the data.
//
// On one thread, one memchr pass copies each stretch between dropped
// carriage returns down.  A large input is cut into parts handled on
// threads: the parts are first scanned at once for the carriage returns
// they drop (nothing is written in that pass, so a part may look at the
// byte after its end), then the parts holding any are compacted in place at
// once, each writing only inside itself from its first dropped carriage
// return on, and last each part moves down by what the parts before it
// dropped, in order, on the calling thread.  Data with no carriage return
// to drop is only read, on every thread.  Both ways give the same bytes.
#include <cstring>
#include <vector>

#include "input.h"
#include "threads.h"

namespace
{

// Copies [from, end) down over its dropped carriage returns, to from on;
// a carriage return at end - 1 is dropped when last_dropped (the byte
// after end is a newline).  Returns the end of what was kept.
char *compact(char *from, char *end, bool last_dropped)
{
  char *to = from;
  while (from < end) {
    char *next = static_cast<char *>(memchr(from, '\r', static_cast<size_t>(end - from)));
    if (!next) {
      memmove(to, from, static_cast<size_t>(end - from));
      to += end - from;
      break;
    }
    memmove(to, from, static_cast<size_t>(next - from));
    to += next - from;
    from = next + 1;
    if (from < end ? *from != '\n' : !last_dropped)
      *to++ = '\r';
  }
  return to;
}

struct part {
  size_t begin, end;
  size_t first_dropped; // end when the part drops nothing
  size_t dropped;
  bool last_dropped;
};

size_t strip_on_threads(char *data, size_t used, int threads, size_t *first_changed)
{
  const size_t count = std::min(used, static_cast<size_t>(threads) * 4);
  std::vector<part> parts(count);
  for (size_t i = 0; i < count; i++) {
    parts[i].begin = used / count * i + std::min(i, used % count);
    parts[i].end = parts[i].begin + used / count + (i < used % count);
  }
  // The data ends in a newline, so a carriage return always has a byte
  // after it inside the data.
  for_each_index(count, threads, [&](size_t i) {
    part &p = parts[i];
    p.first_dropped = p.end;
    p.dropped = 0;
    p.last_dropped = false;
    for (size_t at = p.begin; at < p.end; at++) {
      const char *cr = static_cast<const char *>(memchr(data + at, '\r', p.end - at));
      if (!cr)
        break;
      at = static_cast<size_t>(cr - data);
      if (data[at + 1] == '\n') {
        if (p.dropped++ == 0)
          p.first_dropped = at;
        p.last_dropped = at + 1 == p.end;
      }
    }
  });
  size_t total = 0;
  *first_changed = used;
  for (const part &p : parts) {
    if (p.dropped && total == 0)
      *first_changed = p.first_dropped;
    total += p.dropped;
  }
  if (total == 0)
    return used;
  for_each_index(count, threads, [&](size_t i) {
    part &p = parts[i];
    if (p.dropped)
      compact(data + p.first_dropped, data + p.end, p.last_dropped);
  });
  size_t to = 0;
  for (const part &p : parts) {
    const size_t kept = p.end - p.begin - p.dropped;
    if (to != p.begin)
      memmove(data + to, data + p.begin, kept);
    to += kept;
  }
  return to;
}

} // namespace

size_t strip_carriage_returns(char *data, size_t used, int threads, size_t least_bytes,
                              size_t *first_changed)
{
  if (threads > 1 && used >= least_bytes && used > 1)
    return strip_on_threads(data, used, threads, first_changed);
  char *cr = static_cast<char *>(memchr(data, '\r', used));
  *first_changed = cr ? static_cast<size_t>(cr - data) : used;
  if (!cr)
    return used;
  return static_cast<size_t>(compact(cr, data + used, false) - data);
}
