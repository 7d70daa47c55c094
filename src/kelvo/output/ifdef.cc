// The if-then-else listing (-D NAME and the group and line formats): one
// merged text holding every line of both files, each group of lines
// wrapped by the group format of its class.  With -D the result is a
// source file that the C preprocessor or unifdef turns back into either
// input.
//
// The pair is cut into alternating common groups and change groups; a
// hunk whose changes are all ignorable stays pending and becomes part of
// the next common group, whose two sides then differ in length ("%="
// writes the old side).  next_line0/next_line1 are the first old and new
// line indexes not yet written; every line is written exactly once.
//
// Cost: the default line format "%l\n" and "%L" write a whole group in
// one block write when tabs are not expanded; other line formats are
// interpreted once per line.
#include <cstring>

#include "ifdef.h"
#include "output.h"

namespace
{

lin next_line0;
lin next_line1;

// Writes the bytes of a line, expanding tabs when asked.
void write_line_bytes(FILE *out, const char *start, const char *end)
{
  if (!expand_tabs)
    fwrite_unlocked(start, 1, size_t(end - start), out);
  else
    output_1_line(start, end, nullptr, nullptr);
}

} // namespace

void print_ifdef_script(edit_run *script)
{
  next_line0 = -files[0].prefix_line_count;
  next_line1 = -files[1].prefix_line_count;
  print_script(script, find_change, print_ifdef_hunk);
  if (next_line0 < files[0].known_line_count || next_line1 < files[1].known_line_count) {
    begin_output();
    format_ifdef(group_format[unchanged_class], next_line0, files[0].known_line_count, next_line1,
                 files[1].known_line_count);
  }
}

void print_ifdef_hunk(edit_run *hunk)
{
  lin first0, last0, first1, last1;
  hunk_class changes = analyze_hunk(hunk, &first0, &last0, &first1, &last1);
  if (changes == unchanged_class)
    return;
  begin_output();
  if (next_line0 < first0 || next_line1 < first1)
    format_ifdef(group_format[unchanged_class], next_line0, first0, next_line1, first1);
  next_line0 = last0 + 1;
  next_line1 = last1 + 1;
  format_ifdef(group_format[changes], first0, next_line0, first1, next_line1);
}

void format_ifdef(const char *format, lin begin0, lin end0, lin begin1, lin end1)
{
  const line_group groups[2] = {{&files[0], begin0, end0}, {&files[1], begin1, end1}};
  format_group(outfile, format, '\0', groups);
}

void print_ifdef_lines(FILE *out, const char *format, const line_group *group)
{
  // An empty format needs no line at all; the lines of the identical
  // prefix and suffix are then not even in the line table.
  if (!out || !*format)
    return;
  const input_file *file = group->file;
  const char *const *line_starts = file->line_starts;
  lin begin = group->begin, end = group->end;
  if (end <= begin)
    return;

  if (!expand_tabs && format[0] == '%') {
    if (format[1] == 'l' && format[2] == '\n' && format[3] == '\0') {
      // An incomplete last line gets the newline that reading stored
      // right after it.
      const char *limit = line_starts[end];
      size_t length = size_t(limit - line_starts[begin]) + lacks_newline(*file, &line_starts[end - 1]);
      fwrite_unlocked(line_starts[begin], 1, length, out);
      return;
    }
    if (format[1] == 'L' && format[2] == '\0') {
      fwrite_unlocked(line_starts[begin], 1, size_t(line_starts[end] - line_starts[begin]), out);
      return;
    }
  }

  for (lin n = begin; n < end; n++) {
    const char *f = format;
    for (;;) {
      size_t length = strcspn(f, "%");
      if (length != 0)
        fwrite_unlocked(f, 1, length, out);
      f += length;
      if (*f == '\0')
        break;
      const char *after_percent = f + 1;
      const char *next = after_percent + 1;
      switch (*after_percent) {
      case '%':
        putc_unlocked('%', out);
        break;
      case 'l': {
        const char *line_end = line_starts[n + 1];
        write_line_bytes(out, line_starts[n], line_end - !lacks_newline(*file, &line_starts[n]));
        break;
      }
      case 'L':
        write_line_bytes(out, line_starts[n], line_starts[n + 1]);
        break;
      default:
        next = do_printf_spec(out, f, file, n, nullptr);
        if (!next) {
          putc_unlocked('%', out);
          next = after_percent;
        }
        break;
      }
      f = next;
    }
  }
}
