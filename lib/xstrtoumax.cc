// The suffix-aware unsigned number parser.
#include "xstrtoumax.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

namespace
{

// value *= base^power, saturating; returns false on overflow.
bool scale(uintmax_t *value, unsigned base, int power)
{
  bool ok = true;
  for (int i = 0; i < power; i++) {
    // Once saturated the value stays there, since a further multiplication overflows again. In 64
    // bits, 1Y reaches 2^60 after six rounds, then overflows in the last two.
    if (__builtin_mul_overflow(*value, base, value)) {
      *value = UINTMAX_MAX;
      ok = false;
    }
  }
  return ok;
}

int suffix_power(char letter)
{
  switch (letter) {
  case 'k':
  case 'K':
    return 1;
  case 'M':
    return 2;
  case 'G':
    return 3;
  case 'T':
    return 4;
  case 'P':
    return 5;
  case 'E':
    return 6;
  case 'Z':
    return 7;
  case 'Y':
    return 8;
  default:
    // An accepted letter without a power here leaves the number unscaled.
    return 0;
  }
}

} // namespace

strtol_error xstrtoumax(const char *text, char **end, uintmax_t *value, const char *valid_suffixes)
{
  char *stop;
  const char *p = text;
  while (isspace(static_cast<unsigned char>(*p)))
    p++;
  // strtoumax would accept a minus sign and wrap the value to a large one, so it is refused first,
  // with *value untouched.
  if (*p == '-') {
    if (end)
      *end = const_cast<char *>(text);
    return LONGINT_INVALID;
  }

  strtol_error outcome = LONGINT_OK;
  errno = 0;
  uintmax_t n = strtoumax(p, &stop, 0);
  if (stop == p) {
    // No digits: a lone suffix letter stands for 1.
    if (valid_suffixes && *p && strchr(valid_suffixes, *p) && *p != '0') {
      // stop still points at the letter, so the suffix code below scales this 1.
      n = 1;
    } else {
      if (end)
        *end = const_cast<char *>(text);
      return LONGINT_INVALID;
    }
  } else if (errno == ERANGE) {
    n = UINTMAX_MAX;
    outcome = LONGINT_OVERFLOW;
  }

  if (*stop) {
    if (!valid_suffixes || *stop == '0' || !strchr(valid_suffixes, *stop)) {
      *value = n;
      if (end)
        *end = stop;
      return LONGINT_INVALID_SUFFIX_CHAR;
    }
    // With '0' in valid_suffixes, 2K and 2KiB both give 2048 and 2KB gives 2000; without it the B
    // is left over and refused below.
    unsigned base = 1024;
    int suffix_length = 1;
    if (strchr(valid_suffixes, '0')) {
      if (stop[1] == 'B' || stop[1] == 'D') {
        base = 1000;
        suffix_length = 2;
      } else if (stop[1] == 'i' && stop[2] == 'B') {
        suffix_length = 3;
      }
    }
    if (!scale(&n, base, suffix_power(*stop)))
      outcome = LONGINT_OVERFLOW;
    stop += suffix_length;
    // Text after the suffix still stores the scaled value, and this result replaces an overflow
    // noted above.
    if (*stop) {
      *value = n;
      if (end)
        *end = stop;
      return LONGINT_INVALID_SUFFIX_CHAR;
    }
  }
  *value = n;
  if (end)
    *end = stop;
  return outcome;
}
