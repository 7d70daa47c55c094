// TEMPORARY: weak stand-ins for the shared listing skeleton (sink and
// hunk walker) so that the if-then-else and side-by-side units can be
// tested before the real skeleton is merged.  The real definitions, when
// linked, take precedence.  Delete this file once they are on main.
#include <cstdio>

#include "output/output.h"

[[gnu::weak]] FILE *outfile;

[[gnu::weak]] void begin_output()
{
  if (!outfile)
    outfile = stdout;
}

[[gnu::weak]] edit_run *find_change(edit_run *start)
{
  return start;
}

[[gnu::weak]] void print_script(edit_run *script, hunk_finder finder, hunk_printer printer)
{
  for (edit_run *e = script; e;) {
    edit_run *end = finder(e);
    edit_run *next = end->next;
    end->next = nullptr;
    printer(e);
    end->next = next;
    e = next;
  }
}

[[gnu::weak]] hunk_class analyze_hunk(edit_run *hunk, lin *first0, lin *last0, lin *first1,
                                      lin *last1)
{
  edit_run *last = hunk;
  lin deletes = 0, inserts = 0;
  for (edit_run *e = hunk; e; e = e->next) {
    last = e;
    deletes += e->delete_count;
    inserts += e->insert_count;
  }
  *first0 = hunk->old_line;
  *first1 = hunk->new_line;
  *last0 = last->old_line + last->delete_count - 1;
  *last1 = last->new_line + last->insert_count - 1;
  bool trivial = true;
  for (edit_run *e = hunk; e; e = e->next)
    if (!e->ignorable)
      trivial = false;
  if (trivial)
    return unchanged_class;
  return hunk_class((deletes ? 1 : 0) | (inserts ? 2 : 0));
}

[[gnu::weak]] void output_1_line(const char *start, const char *end, const char *, const char *)
{
  fwrite(start, 1, size_t(end - start), outfile);
}
