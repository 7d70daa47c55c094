// The directive language of the if-then-else group formats: "%<", "%>",
// "%=", "%%", conditionals "%(A=B?T:E)", printf-like numeric directives
// over the group letters, and character literals "%c'X'" / "%c'\OOO'".
//
// Formats are NUL-terminated texts given by the user (or built from -D);
// the scanners never read past the terminating NUL.  A malformed
// directive writes its "%" and the scan resumes right after it, so the
// rest of the directive comes out as ordinary text.  With no output
// stream a format is only parsed, which is how the branch of a
// conditional that is not taken is skipped.
//
// Ordinary text is written in runs, one block write per run.
#include <cstring>
#include <string>

#include "ifdef.h"

namespace
{

bool is_digit(char c)
{
  return '0' <= c && c <= '9';
}

// Writes the ordinary text from f up to the next "%", the stop character
// or the end; returns where the run ended.
const char *write_text_run(FILE *out, const char *f, char stop)
{
  const char stops[3] = {'%', stop, '\0'};
  size_t length = strcspn(f, stops);
  if (out && length != 0)
    fwrite_unlocked(f, 1, length, out);
  return f + length;
}

// One operand of a conditional: a decimal number or a group letter.
// Returns the position after it, or null when it is malformed.
const char *scan_operand(const char *f, const line_group groups[2], lin *value)
{
  if (is_digit(*f)) {
    lin v = 0;
    for (; is_digit(*f); f++) {
      int digit = *f - '0';
      if ((LIN_MAX - digit) / 10 < v)
        return nullptr;
      v = 10 * v + digit;
    }
    *value = v;
    return f;
  }
  lin v = groups_letter_value(groups, *f);
  if (v < 0)
    return nullptr;
  *value = v;
  return f + 1;
}

// The conditional after its "%(": returns the position after it, or null
// when its operands or separators are wrong.
const char *do_conditional(FILE *out, const char *f, const line_group groups[2])
{
  lin a, b;
  f = scan_operand(f, groups, &a);
  if (!f || *f != '=')
    return nullptr;
  f = scan_operand(f + 1, groups, &b);
  if (!f || *f != '?')
    return nullptr;
  FILE *then_out = a == b ? out : nullptr;
  FILE *else_out = a == b ? nullptr : out;
  f = format_group(then_out, f + 1, ':', groups);
  if (*f) {
    f = format_group(else_out, f + 1, ')', groups);
    if (*f)
      f++;
  }
  return f;
}

} // namespace

const char *format_group(FILE *out, const char *format, char stop, const line_group groups[2])
{
  const char *f = format;
  for (;;) {
    f = write_text_run(out, f, stop);
    if (*f != '%')
      return f; // the stop character or the end of the text
    const char *after_percent = f + 1;
    const char *next = nullptr;
    switch (*after_percent) {
    case '%':
      if (out)
        putc_unlocked('%', out);
      next = after_percent + 1;
      break;
    case '(':
      next = do_conditional(out, after_percent + 1, groups);
      break;
    case '<':
      print_ifdef_lines(out, line_format[old_class], &groups[0]);
      next = after_percent + 1;
      break;
    case '=':
      print_ifdef_lines(out, line_format[unchanged_class], &groups[0]);
      next = after_percent + 1;
      break;
    case '>':
      print_ifdef_lines(out, line_format[new_class], &groups[1]);
      next = after_percent + 1;
      break;
    default:
      next = do_printf_spec(out, f, nullptr, 0, groups);
      break;
    }
    if (!next) {
      // Malformed: the "%" is ordinary text, and so is what follows it.
      if (out)
        putc_unlocked('%', out);
      next = after_percent;
    }
    f = next;
  }
}

lin groups_letter_value(const line_group groups[2], char letter)
{
  const line_group *g = &groups[0];
  if ('A' <= letter && letter <= 'Z') {
    g = &groups[1];
    letter = char(letter - 'A' + 'a');
  }
  // 1-based number of line index i in the group's file.
  lin base = g->file->prefix_line_count + 1;
  switch (letter) {
  case 'e':
    return g->begin + base - 1;
  case 'f':
    return g->begin + base;
  case 'l':
    return g->end + base - 1;
  case 'm':
    return g->end + base;
  case 'n':
    return g->end - g->begin;
  default:
    return -1;
  }
}

const char *do_printf_spec(FILE *out, const char *spec, const input_file *file, lin line,
                           const line_group groups[2])
{
  const char *f = spec + 1;
  if (*f == '-' || *f == '\'' || *f == '0')
    while (*f == '-' || *f == '\'' || *f == '0')
      f++;
  while (is_digit(*f))
    f++;
  if (*f == '.') {
    f++;
    while (is_digit(*f))
      f++;
  }
  const char *conversion = f;
  switch (*conversion) {
  case 'c': {
    if (conversion[1] != '\'')
      return nullptr;
    char value;
    f = scan_char_literal(conversion + 2, &value);
    if (!f)
      return nullptr;
    if (out)
      putc_unlocked(value, out);
    return f;
  }
  case 'd':
  case 'o':
  case 'x':
  case 'X': {
    char letter = conversion[1];
    lin value;
    if (file) {
      if (letter != 'n')
        return nullptr;
      value = line + file->prefix_line_count + 1;
    } else {
      value = groups_letter_value(groups, letter);
      if (value < 0)
        return nullptr;
    }
    if (out) {
      // The directive's own flags, width and precision, applied to a long.
      std::string printf_format(spec, conversion);
      printf_format += 'l';
      printf_format += *conversion;
      fprintf(out, printf_format.c_str(), static_cast<long>(value));
    }
    return conversion + 2;
  }
  default:
    return nullptr;
  }
}

const char *scan_char_literal(const char *literal, char *value)
{
  const char *p = literal;
  char c = *p++;
  switch (c) {
  case '\0':
  case '\'':
    return nullptr;
  case '\\': {
    unsigned octal = 0;
    int digits = 0;
    for (; (c = *p) != '\''; p++) {
      unsigned digit = unsigned(c) - '0';
      if (7 < digit || 3 <= digits)
        return nullptr; // also the end of the text
      octal = 8 * octal + digit;
      digits++;
    }
    if (digits == 0)
      return nullptr;
    *value = char(octal & 0xff);
    return p + 1;
  }
  default:
    if (*p != '\'')
      return nullptr;
    *value = c;
    return p + 1;
  }
}
