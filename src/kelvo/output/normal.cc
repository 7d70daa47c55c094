// The normal listing: the default output of kelvo and the interchange
// format that kelvo3 parses and that patch applies.
//
// One hunk per run of the change list, in increasing line order, never
// merged: a command line "RANGEaRANGE", "RANGEdRANGE" or "RANGEcRANGE",
// the old lines each after "< ", for a change "---", then the new lines
// each after "> ".  A line without its final newline is ended and
// followed by the "\ No newline at end of file" marker line.  A hunk
// whose changed lines are all ignorable (-B, -I) is left out.  In colour
// (color.cc, for people only) each line of a change pairs with its most
// like line on the other side (line_pairing.cc) for the emphasis of
// their changed words, and moved lines take the moved colours
// (moved_lines.cc).
#include "output/color.h"
#include "output/line_pairing.h"
#include "output/moved_lines.h"
#include "output/output.h"

namespace
{

// The coloured form of the hunk's lines; in a change, the old and the
// new lines pair up by likeness for the emphasis of their changed words.
void color_normal_lines(hunk_class changes, lin first0, lin last0, lin first1, lin last1)
{
  const char *const *old_lines = files[0].line_starts;
  const char *const *new_lines = files[1].line_starts;
  if (changes & old_class)
    for (lin i = first0; i <= last0; i++) {
      lin partner = changes == changed_class
                        ? line_partner(first0, last0 - first0 + 1, first1, last1 - first1 + 1, 0, i)
                        : -1;
      bool paired = partner >= 0;
      line_pair pair = {&old_lines[i], paired ? &new_lines[partner] : nullptr, 0}, moved;
      color_key key = color_deleted;
      const line_pair *use = moved_override(0, i, &key, &moved, paired ? &pair : nullptr);
      color_1_line("<", &old_lines[i], key, use);
    }
  if (changes == changed_class) {
    color_start(color_hunk);
    fputs("---", outfile);
    color_stop();
    putc('\n', outfile);
  }
  if (changes & new_class)
    for (lin i = first1; i <= last1; i++) {
      lin partner = changes == changed_class
                        ? line_partner(first0, last0 - first0 + 1, first1, last1 - first1 + 1, 1, i)
                        : -1;
      bool paired = partner >= 0;
      line_pair pair = {paired ? &old_lines[partner] : nullptr, &new_lines[i], 1}, moved;
      color_key key = color_added;
      const line_pair *use = moved_override(1, i, &key, &moved, paired ? &pair : nullptr);
      color_1_line(">", &new_lines[i], key, use);
    }
}

} // namespace

void print_normal_hunk(edit_run *hunk)
{
  lin first0, last0, first1, last1;
  hunk_class changes = analyze_hunk(hunk, &first0, &last0, &first1, &last1);
  if (changes == unchanged_class)
    return;

  begin_output();

  color_start(color_hunk);
  print_number_range(',', &files[0], first0, last0);
  putc(change_letter[changes], outfile);
  print_number_range(',', &files[1], first1, last1);
  color_stop();
  putc('\n', outfile);

  if (color_output) {
    color_normal_lines(changes, first0, last0, first1, last1);
    return;
  }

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
