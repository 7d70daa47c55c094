// Pieces of octra's reports: the printable form of a byte, decimal
// numbers, and whether a locale category is other than C/POSIX.
#include <cctype>
#include <clocale>
#include <cstring>

#include "octra.h"

void sprintc(char *out, unsigned char c)
{
  if (isprint(c)) {
    *out++ = static_cast<char>(c);
    *out = '\0';
    return;
  }
  if (c >= 128) {
    *out++ = 'M';
    *out++ = '-';
    c -= 128;
  }
  if (c < 32) {
    *out++ = '^';
    *out++ = static_cast<char>(c + 64);
  } else if (c == 127) {
    *out++ = '^';
    *out++ = '?';
  } else {
    *out++ = static_cast<char>(c);
  }
  *out = '\0';
}

char *offtostr(int64_t number, char *out)
{
  // Digits are produced from the end; negative numbers keep their sign
  // without negating INT64_MIN.
  char digits[24];
  char *p = digits + sizeof digits;
  *--p = '\0';
  int64_t n = number;
  do {
    int d = static_cast<int>(n % 10);
    *--p = static_cast<char>('0' + (d < 0 ? -d : d));
    n /= 10;
  } while (n != 0);
  if (number < 0)
    *--p = '-';
  return strcpy(out, p);
}

bool hard_locale(int category)
{
  const char *name = setlocale(category, nullptr);
  if (!name)
    return false;
  return strcmp(name, "C") != 0 && strcmp(name, "POSIX") != 0;
}
