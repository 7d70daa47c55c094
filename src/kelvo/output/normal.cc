// The normal listing: the default output of kelvo and the interchange
// format that kelvo3 parses and that patch applies.
//
// One hunk per run of the change list, in increasing line order, never
// merged: a command line "RANGEaRANGE", "RANGEdRANGE" or "RANGEcRANGE",
// the old lines each after "< ", for a change "---", then the new lines
// each after "> ".  A line without its final newline is ended and
// followed by the "\ No newline at end of file" marker line.  A hunk
// whose changed lines are all ignorable (-B, -I) is left out.
#include "output/output.h"

void print_normal_hunk(edit_run *hunk)
{
  lin first0, last0, first1, last1;
  hunk_class changes = analyze_hunk(hunk, &first0, &last0, &first1, &last1);
  if (changes == unchanged_class)
    return;

  begin_output();

  print_number_range(',', &files[0], first0, last0);
  putc(change_letter[changes], outfile);
  print_number_range(',', &files[1], first1, last1);
  putc('\n', outfile);

  if (changes & old_class)
    for (lin i = first0; i <= last0; i++)
      print_1_line("<", &files[0].line_starts[i]);

  if (changes == changed_class)
    fputs("---\n", outfile);

  if (changes & new_class)
    for (lin i = first1; i <= last1; i++)
      print_1_line(">", &files[1].line_starts[i]);
}

void print_normal_script(edit_run *script)
{
  print_script(script, find_change, print_normal_hunk);
}
