// The default three-way listing, read by people and by scripts that look
// for the "====" headers, and the region classification that all three
// outputs share.
//
// Each region is a header ("====" when all three differ, else "====N" with
// the odd operand counted from 1), then for every operand "N:" and its
// range ("Lc", "L,Hc", or "La" for an empty range after line L) followed by
// its lines, each after a two-blank (or tab) prefix.  The lines of an
// operand that equals another one are not repeated.  A last line without a
// newline is followed by a newline and the marker line.
#include "diag.h"
#include "i18n.h"
#include "kelvo3.h"

region_case classify_region(const three_way_block *b, const int operand_of_slot[3])
{
  switch (b->kind) {
  case all_distinct:
    return region_case::all;
  case odd_slot_0:
  case odd_slot_1:
  case odd_slot_2:
    switch (operand_of_slot[b->kind - odd_slot_0]) {
    case 0:
      return region_case::mine;
    case 1:
      return region_case::old;
    default:
      return region_case::yours;
    }
  default:
    fatal(N_("internal error: invalid kelvo type passed to output"));
  }
}

bool region_acted_on(region_case c)
{
  switch (c) {
  case region_case::all:
    return !simple_only;
  case region_case::mine:
    return false;
  case region_case::old:
    return show_2nd;
  case region_case::yours:
    return !overlap_only;
  }
  return false;
}

bool region_bracketed(region_case c)
{
  return c == region_case::old || (c == region_case::all && flagging);
}

bool write_region_lines(FILE *out, const char *prefix, const three_way_block *b, int slot)
{
  lin count = span_count(b->span[slot]);
  bool newline = true;
  for (lin i = 0; i < count; i++) {
    if (prefix)
      fputs(prefix, out);
    uint64_t size = b->line_size[slot][i];
    fwrite(b->line_text[slot][i], 1, size, out);
    newline = size != 0 && b->line_text[slot][i][size - 1] == '\n';
  }
  return newline;
}

// From operand i the listing goes on to operand listing_order_step[i];
// 3 ends it.  Used when OLDFILE stands apart, so that it comes last.
static const int listing_order_step[3] = {2, 3, 1};

void output_kelvo3(FILE *out, three_way_block *list, const int slot_of_operand[3],
                   const int operand_of_slot[3])
{
  const char *prefix = initial_tab ? "\t" : "  ";
  for (const three_way_block *b = list; b; b = b->next) {
    region_case c = classify_region(b, operand_of_slot);
    int odd = -1;
    if (c == region_case::all) {
      fprintf(out, "====%s\n", "");
    } else {
      odd = operand_of_slot[b->kind - odd_slot_0];
      fprintf(out, "====%d\n", odd + 1);
    }
    int suppressed = odd < 0 ? -1 : odd == 0 ? 1 : 0;

    int i = 0;
    for (;;) {
      int slot = slot_of_operand[i];
      const line_span &s = b->span[slot];
      fprintf(out, "%d:", i + 1);
      if (s.first == s.last)
        fprintf(out, "%ldc\n", static_cast<long>(s.first));
      else if (s.last < s.first)
        fprintf(out, "%lda\n", static_cast<long>(s.last));
      else
        fprintf(out, "%ld,%ldc\n", static_cast<long>(s.first), static_cast<long>(s.last));
      if (i != suppressed && span_count(s) > 0 && !write_region_lines(out, prefix, b, slot))
        fprintf(out, "\n\\ %s\n", _("No newline at end of file"));

      if (odd == 1) {
        i = listing_order_step[i];
        if (i == 3)
          break;
      } else if (++i == 3) {
        break;
      }
    }
  }
}
