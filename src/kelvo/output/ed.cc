// The change scripts: ed (-e), forward ed (-f) and RCS (-n).
//
// ed runs the ed script as it stands, so its commands come last change
// first (the change list arrives in descending order) and each command's
// numbers stay valid after the ones before it.  An inserted line that is
// a lone period would end ed's text entry; it is entered as "..", text
// entry is closed, "s/.//" repairs the line, and "a" reopens entry after
// it.  RCS scripts count lines instead of ending text with a period, and
// number every command against the original old file.  None of the three
// shows old lines or writes the missing-newline marker.
#include <cinttypes>

#include "context.h"
#include "output.h"

namespace
{

// Classifies the hunk; false when it has nothing to show.  Otherwise the
// sink is open and the ranges are set.
bool open_hunk(edit_run *hunk, hunk_class *changes, lin *first0, lin *last0, lin *first1,
               lin *last1)
{
  *changes = analyze_hunk(hunk, first0, last0, first1, last1);
  if (*changes == unchanged_class)
    return false;
  begin_output();
  return true;
}

bool is_lone_period(const char *const *line)
{
  return line[1] - line[0] == 2 && line[0][0] == '.' && line[0][1] == '\n';
}

} // namespace

void print_ed_hunk(edit_run *hunk)
{
  hunk_class changes;
  lin first0, last0, first1, last1;
  if (!open_hunk(hunk, &changes, &first0, &last0, &first1, &last1))
    return;
  print_number_range(',', &files[0], first0, last0);
  fprintf(outfile, "%c\n", change_letter[changes]);
  if (changes == old_class)
    return;
  const char *const *table = files[1].line_starts;
  bool entering = true;
  for (lin i = first1; i <= last1; i++) {
    if (!entering) {
      fputs("a\n", outfile);
      entering = true;
    }
    if (is_lone_period(&table[i])) {
      fputs("..\n.\ns/.//\n", outfile);
      entering = false;
    } else {
      print_1_line("", &table[i]);
    }
  }
  if (entering)
    fputs(".\n", outfile);
}

void pr_forward_ed_hunk(edit_run *hunk)
{
  hunk_class changes;
  lin first0, last0, first1, last1;
  if (!open_hunk(hunk, &changes, &first0, &last0, &first1, &last1))
    return;
  putc(change_letter[changes], outfile);
  print_number_range(' ', &files[0], first0, last0);
  putc('\n', outfile);
  if (changes == old_class)
    return;
  const char *const *table = files[1].line_starts;
  for (lin i = first1; i <= last1; i++)
    print_1_line("", &table[i]);
  fputs(".\n", outfile);
}

void print_rcs_hunk(edit_run *hunk)
{
  hunk_class changes;
  lin first0, last0, first1, last1;
  if (!open_hunk(hunk, &changes, &first0, &last0, &first1, &last1))
    return;
  lin tf0, tl0;
  translate_range(&files[0], first0, last0, &tf0, &tl0);
  if (changes & old_class)
    fprintf(outfile, "d%" PRId64 " %" PRId64 "\n", tf0, tl0 - tf0 + 1);
  if (changes & new_class) {
    lin tf1, tl1;
    translate_range(&files[1], first1, last1, &tf1, &tl1);
    fprintf(outfile, "a%" PRId64 " %" PRId64 "\n", tl0, tl1 - tf1 + 1);
    const char *const *table = files[1].line_starts;
    for (lin i = first1; i <= last1; i++)
      print_1_line("", &table[i]);
  }
}

void print_ed_script(edit_run *script)
{
  print_script(script, find_reverse_change, print_ed_hunk);
}

void pr_forward_ed_script(edit_run *script)
{
  print_script(script, find_change, pr_forward_ed_hunk);
}

void print_rcs_script(edit_run *script)
{
  print_script(script, find_change, print_rcs_hunk);
}
