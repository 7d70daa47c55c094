// nstrftime: expands %N into digits, then hands the rest to strftime.
//
// The expansion copies every other directive unchanged, flags and width
// included, so the platform keeps its meaning; "%%" is copied whole so a
// literal percent followed by N stays literal.
#include "time_format.h"

#include <cstring>
#include <string>

namespace
{

// Appends the nanosecond digits of %N with the given width (0 for the
// default of nine); widths above nine pad with zeros on the right.
void append_nanoseconds(std::string &out, int nanoseconds, int width)
{
  if (nanoseconds < 0 || nanoseconds > 999999999)
    nanoseconds = 0;
  char digits[10];
  for (int k = 8; k >= 0; k--) {
    digits[k] = static_cast<char>('0' + nanoseconds % 10);
    nanoseconds /= 10;
  }
  if (width <= 0)
    width = 9;
  for (int k = 0; k < width; k++) {
    out += k < 9 ? digits[k] : '0';
  }
}

} // namespace

size_t nstrftime(char *s, size_t maxsize, const char *format, const struct tm *tm, int nanoseconds)
{
  if (maxsize == 0)
    return 0;
  std::string expanded;
  expanded.reserve(strlen(format) + 16);
  for (const char *p = format; *p;) {
    if (*p != '%') {
      expanded += *p++;
      continue;
    }
    // A directive: '%', flags, width, modifiers, conversion letter.
    const char *start = p++;
    while (*p && strchr("_-0^#", *p))
      p++;
    int width = 0;
    while (*p >= '0' && *p <= '9') {
      if (width < 1000)
        width = width * 10 + (*p - '0');
      p++;
    }
    while (*p == 'E' || *p == 'O')
      p++;
    if (*p == 'N') {
      append_nanoseconds(expanded, nanoseconds, width);
      p++;
    } else {
      if (*p)
        p++;
      expanded.append(start, p);
    }
  }
  // strftime cannot tell an empty result from overflow; a format that
  // yields nothing yields an empty text here too.
  if (expanded.empty()) {
    s[0] = '\0';
    return 0;
  }
  return strftime(s, maxsize, expanded.c_str(), tm);
}
