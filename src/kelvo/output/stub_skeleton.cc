// Temporary stand-in for the shared listing skeleton and the sink, so the
// context and script printers link and can be unit-tested before the real
// units land.  Each half switches itself off once its real unit exists.
// To be deleted.
#if !__has_include("hunks.cc")
#include <cinttypes>

#include "output.h"

// Indexed by the sum analyze_hunk returns, 1 for deletes plus 2 for inserts, so a hunk with both
// gives 3 and 'c'.
const char change_letter[4] = {0, 'd', 'a', 'c'};

void print_script(edit_run *script, hunk_finder finder, hunk_printer printer)
{
  for (edit_run *next = script; next;) {
    edit_run *start = next;
    // The finder must return the last run of the hunk, never null. The list is cut there so that
    // the printer sees only this hunk, then joined again to leave the caller's script whole.
    edit_run *end = finder(next);
    next = end->next;
    end->next = nullptr;
    printer(start);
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

// A side without lines ends one before it starts: old_line 5 with delete_count 0 gives first0 5
// and last0 4.
hunk_class analyze_hunk(edit_run *hunk, lin *first0, lin *last0, lin *first1, lin *last1)
{
  edit_run *last = hunk;
  lin deletes = 0, inserts = 0;
  for (edit_run *r = hunk; r; r = r->next) {
    last = r;
    deletes += r->delete_count;
    inserts += r->insert_count;
  }
  *first0 = hunk->old_line;
  *first1 = hunk->new_line;
  *last0 = last->old_line + last->delete_count - 1;
  *last1 = last->new_line + last->insert_count - 1;
  // Without an ignore option no hunk is trivial; with one, the first line that is not ignorable on
  // either side settles it.
  bool trivial = ignore_blank_lines || regexp_active(ignore_regexp);
  for (edit_run *r = hunk; r && trivial; r = r->next) {
    for (int side = 0; side < 2 && trivial; side++) {
      lin first = side ? r->new_line : r->old_line;
      lin count = side ? r->insert_count : r->delete_count;
      for (lin i = first; i < first + count && trivial; i++) {
        const char *b = files[side].line_starts[i];
        const char *e = files[side].line_starts[i + 1];
        // The newline is dropped so that a blank line has b == e and the pattern never sees it.
        if (e > b && e[-1] == '\n')
          e--;
        bool ignorable = ignore_blank_lines && b == e;
        if (!ignorable && regexp_active(ignore_regexp))
          ignorable = re_search(&ignore_regexp, b, int(e - b), 0, int(e - b), nullptr) >= 0;
        trivial = ignorable;
      }
    }
  }
  if (trivial)
    return unchanged_class;
  return hunk_class((deletes ? 1 : 0) + (inserts ? 2 : 0));
}

// Turns a 0-based index past the prefix into a 1-based line number: index 0 after 10 prefix lines
// is 11.
lin translate_line_number(const input_file *file, lin i)
{
  return i + file->prefix_line_count + 1;
}

void translate_range(const input_file *file, lin a, lin b, lin *ta, lin *tb)
{
  *ta = translate_line_number(file, a - 1) + 1;
  *tb = translate_line_number(file, b + 1) - 1;
}

void print_number_range(char separator, const input_file *file, lin a, lin b)
{
  lin ta, tb;
  translate_range(file, a, b, &ta, &tb);
  // An empty range prints the line before it: a = 5, b = 4 without prefix gives ta 6, tb 5, and
  // prints 5.
  if (ta < tb)
    fprintf(outfile, "%" PRId64 "%c%" PRId64, ta, separator, tb);
  else
    fprintf(outfile, "%" PRId64, tb);
}

void output_1_line(const char *start, const char *end, const char *, const char *)
{
  fwrite(start, 1, size_t(end - start), outfile);
}

void print_1_line(const char *line_flag, const char *const *line)
{
  const char *base = line[0], *limit = line[1];
  const char *flag_format = nullptr;
  if (line_flag && *line_flag) {
    flag_format = initial_tab ? "%s\t" : "%s ";
    // A blank line gets no separator after its flag, and a leading space in the flag is dropped
    // too.
    if (suppress_blank_empty && *base == '\n') {
      fputs(*line_flag == ' ' ? line_flag + 1 : line_flag, outfile);
    } else {
      fprintf(outfile, flag_format, line_flag);
    }
  }
  output_1_line(base, limit, flag_format, line_flag);
  if ((!line_flag || *line_flag) && limit > base && limit[-1] != '\n')
    fprintf(outfile, "\n\\ %s\n", "No newline at end of file");
}
#endif

#if !__has_include("sink.cc")
#include "output.h"

FILE *outfile;

void begin_output()
{
  // An outfile set earlier is kept.
  if (!outfile)
    outfile = stdout;
}
#endif
