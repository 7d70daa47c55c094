// The ed script that carries changes into MYFILE, applied by ed (or by a
// user) to MYFILE.
//
// Commands go from the end of MYFILE towards its start, so the line
// numbers of every command are those of the unedited file.  A region is
// either replaced by YOURFILE's lines ("a", "c" or "d") or bracketed with
// conflict markers by two appends, the lower one first.  Lines given to
// ed's input mode that begin with "." are written with a second dot, and a
// substitution over exactly those lines removes it again after the
// terminating ".".
#include "kelvo3.h"

bool dotlines(FILE *out, const three_way_block *b, int slot)
{
  bool leading_dot = false;
  lin count = span_count(b->span[slot]);
  for (lin i = 0; i < count; i++) {
    const char *line = b->line_text[slot][i];
    uint64_t size = b->line_size[slot][i];
    if (size != 0 && line[0] == '.') {
      leading_dot = true;
      putc('.', out);
    }
    fwrite(line, 1, size, out);
  }
  return leading_dot;
}

void undotlines(FILE *out, bool leading_dot, lin first, lin count)
{
  fputs(".\n", out);
  if (leading_dot) {
    if (count == 1)
      fprintf(out, "%lds/^\\.//\n", static_cast<long>(first));
    else
      fprintf(out, "%ld,%lds/^\\.//\n", static_cast<long>(first),
              static_cast<long>(first + count - 1));
  }
}

bool output_kelvo3_edscript(FILE *out, three_way_block *list, const int slot_of_operand[3],
                            const int operand_of_slot[3], const char *label0, const char *label1,
                            const char *label2)
{
  const int mine = slot_of_operand[0], old = slot_of_operand[1], yours = slot_of_operand[2];
  bool conflict = false;
  for (const three_way_block *b = reverse_kelvo3_blocklist(list); b; b = b->next) {
    region_case c = classify_region(b, operand_of_slot);
    if (!region_acted_on(c))
      continue;
    lin low = b->span[mine].first, high = b->span[mine].last;
    lin p = span_count(b->span[old]), q = span_count(b->span[yours]);

    if (region_bracketed(c)) {
      // The append after the region goes first, so that the line numbers
      // of the append before it still hold.
      fprintf(out, "%lda\n", static_cast<long>(high));
      bool leading_dot = false;
      if (c == region_case::all) {
        if (show_2nd) {
          fprintf(out, "||||||| %s\n", label1);
          leading_dot = dotlines(out, b, old);
        }
        fputs("=======\n", out);
        leading_dot |= dotlines(out, b, yours);
      }
      fprintf(out, ">>>>>>> %s\n", label2);
      undotlines(out, leading_dot, high + 2, c == region_case::all && show_2nd ? p + q + 1 : q);

      fprintf(out, "%lda\n<<<<<<< %s\n", static_cast<long>(low - 1),
              c == region_case::all ? label0 : label1);
      leading_dot = false;
      if (c == region_case::old) {
        leading_dot = dotlines(out, b, old);
        fputs("=======\n", out);
      }
      undotlines(out, leading_dot, low + 1, p);
      conflict = true;
    } else if (q != 0) {
      if (high < low)
        fprintf(out, "%lda\n", static_cast<long>(high));
      else if (high == low)
        fprintf(out, "%ldc\n", static_cast<long>(high));
      else
        fprintf(out, "%ld,%ldc\n", static_cast<long>(low), static_cast<long>(high));
      bool leading_dot = dotlines(out, b, yours);
      undotlines(out, leading_dot, low, q);
    } else if (high == low) {
      fprintf(out, "%ldd\n", static_cast<long>(low));
    } else if (high > low) {
      fprintf(out, "%ld,%ldd\n", static_cast<long>(low), static_cast<long>(high));
    }
    // Nothing to do when both MYFILE's and YOURFILE's lines are empty.
  }
  if (finalwrite)
    fputs("w\nq\n", out);
  return conflict;
}
