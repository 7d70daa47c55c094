// Pieces of octra's reports: the printable form of a byte, decimal
// numbers, and whether a locale category is other than C/POSIX.
#include <cctype>
#include <clocale>
#include <cstring>

#include "decimal.h"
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
  char room[decimal_room];
  const std::string_view digits = decimal_digits(number, room);
  memcpy(out, digits.data(), digits.size());
  out[digits.size()] = '\0';
  return out;
}

bool hard_locale(int category)
{
  const char *name = setlocale(category, nullptr);
  if (!name)
    return false;
  return strcmp(name, "C") != 0 && strcmp(name, "POSIX") != 0;
}
