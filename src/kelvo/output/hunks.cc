// The skeleton every listing format shares: walking the change list hunk
// by hunk, classifying a hunk (and judging its lines ignorable under -B
// and -I), turning line indexes into the numbers a reader sees, and
// writing one input line with its prefix, optional tab expansion and the
// marker of a missing final newline.
//
// The walker changes the list only while a hunk is printed and restores
// every link.  analyze_hunk examines no line unless -B or -I is in force
// and stops at the first line that is not ignorable.  Without tab
// expansion a line's bytes are written in one block; all writing is
// buffered stdio on outfile, without stream locking (one thread).
#include <cctype>
#include <cinttypes>
#include <climits>
#include <cstring>
#include <functional>

#include "decimal.h"
#include "i18n.h"
#include "output/output.h"
#include "xalloc.h"

const char change_letter[4] = {'\0', 'd', 'a', 'c'};

void print_script(edit_run *script, hunk_finder finder, hunk_printer printer)
{
  edit_run *next = script;
  // Each read of a mapped file brings in a few pages around the lines
  // printed: every few hundred hunks those pages are given back, so that a
  // long listing does not make the whole input resident again.
  unsigned hunks = 0;
  while (next) {
    if (++hunks % 256 == 0)
      drop_clean_pages(files);
    edit_run *this_hunk = next;
    edit_run *end = finder(this_hunk);
    next = end->next;
    end->next = nullptr;
    printer(this_hunk);
    end->next = next;
  }
}

edit_run *find_change(edit_run *start)
{
  return start;
}

edit_run *find_reverse_change(edit_run *start)
{
  return start;
}

namespace
{

// Whether one changed line (from line up to limit) may be ignored.  The
// text is taken without its final newline; an incomplete last line is
// judged whole.
bool line_is_ignorable(const char *line, const char *limit)
{
  const char *end = limit > line && limit[-1] == '\n' ? limit - 1 : limit;
  if (ignore_blank_lines) {
    if (end == line)
      return true;
    if (ignore_white_space >= ws_trailing) {
      const char *p = line;
      while (p < end && isspace(static_cast<unsigned char>(*p)))
        p++;
      if (p == end)
        return true;
    }
  }
  if (regexp_active(ignore_regexp)) {
    // The search interface counts in int; a longer line is searched in
    // its first INT_MAX bytes.
    size_t length = static_cast<size_t>(end - line);
    regoff_t len = length > INT_MAX ? INT_MAX : static_cast<regoff_t>(length);
    regoff_t at = re_search(&ignore_regexp, line, len, 0, len, nullptr);
    // -2 is the matcher's own failure (out of memory), not "no match".
    if (at < -1)
      xalloc_die();
    if (at >= 0)
      return true;
  }
  return false;
}

// Whether every line of side's lines first .. first + count - 1 is
// ignorable.
bool lines_are_ignorable(const input_file *side, lin first, lin count)
{
  const char *const *starts = side->line_starts;
  for (lin i = first; i < first + count; i++)
    if (!line_is_ignorable(starts[i], starts[i + 1]))
      return false;
  return true;
}

} // namespace

hunk_class analyze_hunk(edit_run *hunk, lin *first0, lin *last0, lin *first1, lin *last1)
{
  bool trivial = ignore_blank_lines || regexp_active(ignore_regexp);
  lin deletes = 0;
  lin inserts = 0;
  edit_run *last = hunk;
  for (edit_run *run = hunk; run; run = run->next) {
    last = run;
    deletes += run->delete_count;
    inserts += run->insert_count;
    if (trivial)
      trivial = lines_are_ignorable(&files[0], run->old_line, run->delete_count) &&
                lines_are_ignorable(&files[1], run->new_line, run->insert_count);
  }
  *first0 = hunk->old_line;
  *first1 = hunk->new_line;
  *last0 = last->old_line + last->delete_count - 1;
  *last1 = last->new_line + last->insert_count - 1;
  if (trivial)
    return unchanged_class;
  return static_cast<hunk_class>((deletes ? old_class : 0) | (inserts ? new_class : 0));
}

lin translate_line_number(const input_file *file, lin i)
{
  return i + file->prefix_line_count + 1;
}

void translate_range(const input_file *file, lin a, lin b, lin *ta, lin *tb)
{
  *ta = translate_line_number(file, a - 1) + 1;
  *tb = translate_line_number(file, b + 1) - 1;
}

void print_lin(lin n)
{
  char room[decimal_room];
  const std::string_view digits = decimal_digits(n, room);
  fwrite_unlocked(digits.data(), 1, digits.size(), outfile);
}

void print_number_range(char separator, const input_file *file, lin a, lin b)
{
  lin ta, tb;
  translate_range(file, a, b, &ta, &tb);
  if (ta < tb) {
    print_lin(ta);
    putc_unlocked(separator, outfile);
  }
  print_lin(tb);
}

namespace
{

// Writes the flag through its format; the two formats of print_1_line
// avoid the cost of a formatted write per line.
void put_flag(const char *flag_format, const char *line_flag)
{
  size_t n = strlen(flag_format);
  if (n == 3 && flag_format[0] == '%' && flag_format[1] == 's' &&
      (flag_format[2] == ' ' || flag_format[2] == '\t')) {
    fputs_unlocked(line_flag, outfile);
    putc_unlocked(flag_format[2], outfile);
  } else {
    fprintf(outfile, flag_format, line_flag);
  }
}

} // namespace

const char *print_1_line_flag(const char *line_flag, const char *base)
{
  if (!line_flag || !*line_flag)
    return nullptr;
  const char *flag_format = initial_tab ? "%s\t" : "%s ";
  if (suppress_blank_empty && *base == '\n') {
    // An empty line gets the flag alone, without a leading blank.
    fputs_unlocked(line_flag + (*line_flag == ' '), outfile);
  } else {
    put_flag(flag_format, line_flag);
  }
  return flag_format;
}

bool lacks_newline(const input_file &file, const char *const *line)
{
  if (!file.lacks_final_newline)
    return false;
  const char *end = contents_bytes(file) + file.contents_used - 1;
  // The line before an empty last line ends there as well, with its own
  // newline; a line that is not empty is looked at only within itself.
  return line[1] == end && (line[0] == end || end[-1] != '\n');
}

bool lacks_newline(const char *const *line)
{
  std::less<const char *const *> before;
  for (const input_file &file : files) {
    if (!file.line_starts)
      continue;
    const char *const *first = file.line_starts + file.line_starts_origin;
    const char *const *last = file.line_starts + file.known_line_count;
    if (!before(line, first) && before(line, last))
      return lacks_newline(file, line);
  }
  return false;
}

void print_1_line(const char *line_flag, const char *const *line)
{
  const char *base = line[0];
  const char *limit = line[1];
  const char *flag_format = print_1_line_flag(line_flag, base);

  output_1_line(base, limit, flag_format, line_flag);

  if ((!line_flag || *line_flag) && lacks_newline(line))
    fprintf(outfile, "\n\\ %s\n", _("No newline at end of file"));
}

lin output_line_part(const char *start, const char *end, const char *line_end,
                     const char *flag_format, const char *line_flag, lin column)
{
  if (!expand_tabs) {
    fwrite_unlocked(start, 1, static_cast<size_t>(end - start), outfile);
    return column;
  }

  FILE *out = outfile;
  for (const char *p = start; p < end; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    switch (c) {
    case '\t': {
      lin spaces = tabsize - column % tabsize;
      column += spaces;
      for (; spaces > 0; spaces--)
        putc_unlocked(' ', out);
      break;
    }
    case '\r':
      putc_unlocked(c, out);
      if (flag_format && p + 1 < line_end && p[1] != '\n')
        put_flag(flag_format, line_flag);
      column = 0;
      break;
    case '\b':
      if (column == 0)
        break;
      putc_unlocked(c, out);
      column--;
      break;
    default:
      putc_unlocked(c, out);
      column += isprint(c) ? 1 : 0;
      break;
    }
  }
  return column;
}

void output_1_line(const char *start, const char *end, const char *flag_format,
                   const char *line_flag)
{
  output_line_part(start, end, end, flag_format, line_flag, 0);
}

char *concat(const char *a, const char *b, const char *c)
{
  size_t la = strlen(a), lb = strlen(b), lc = strlen(c);
  char *result = xcharalloc(la + lb + lc + 1);
  memcpy(result, a, la);
  memcpy(result + la, b, lb);
  memcpy(result + la + lb, c, lc + 1);
  return result;
}

void *zalloc(size_t size)
{
  return xzalloc(size);
}
