// The merged file: MYFILE with YOURFILE's changes carried in and, where
// asked, conflicts bracketed by "<<<<<<<", "|||||||", "=======" and
// ">>>>>>>" marker lines (read by people, editors and merge tools).
//
// MYFILE is read a second time, from a descriptor, through one buffer:
// lines outside the regions are copied in whole runs found with memchr,
// MYFILE's lines of a region are skipped, and the region's text comes from
// the listings.  A marker always starts a line: inside a conflict, a last
// line without a newline gets one before the next marker.  Cost: one pass
// over MYFILE, O(1) calls per buffer and per region.
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "block_read.h"
#include "diag.h"
#include "i18n.h"
#include "kelvo3.h"
#include "xalloc.h"

constexpr size_t merge_buffer_size = 128 * 1024;

void init_merge_input(merge_input *in, int fd)
{
  in->fd = fd;
  in->size = merge_buffer_size;
  in->buffer = xcharalloc(in->size);
  in->pos = in->end = 0;
  in->at_eof = false;
  in->errnum = 0;
}

// Refills an empty buffer; false at end of input or on a read error.
static bool fill(merge_input *in)
{
  if (in->pos < in->end)
    return true;
  if (in->at_eof)
    return false;
  size_t got = block_read(in->fd, in->buffer, in->size);
  if (got == SIZE_MAX) {
    in->errnum = errno;
    in->at_eof = true;
    return false;
  }
  if (got < in->size)
    in->at_eof = true;
  in->pos = 0;
  in->end = got;
  return got != 0;
}

// Passes count whole lines of the input to out (or drops them when out is
// null).  Returns the number of lines that the input ended before
// completing, 0 when all were there.
static lin pass_lines(merge_input *in, FILE *out, lin count)
{
  while (count > 0 && fill(in)) {
    const char *start = in->buffer + in->pos;
    const char *limit = in->buffer + in->end;
    const char *p = start;
    while (count > 0) {
      const char *nl = static_cast<const char *>(memchr(p, '\n', limit - p));
      if (!nl) {
        p = limit;
        break;
      }
      p = nl + 1;
      count--;
    }
    if (out)
      fwrite(start, 1, p - start, out);
    in->pos = p - in->buffer;
  }
  return count > 0 ? count : 0;
}

// Ends the merge when MYFILE ran out where the listing has lines.
[[noreturn]] static void shrank(const merge_input *in)
{
  if (in->errnum)
    error(2, in->errnum, "%s", _("read failed"));
  fatal(N_("input file shrank"));
}

bool output_kelvo3_merge(merge_input *in, FILE *out, three_way_block *list,
                         const int slot_of_operand[3], const int operand_of_slot[3],
                         const char *label0, const char *label1, const char *label2)
{
  const int mine = slot_of_operand[0], old = slot_of_operand[1], yours = slot_of_operand[2];
  bool conflict = false;
  lin consumed = 0;
  for (const three_way_block *b = list; b; b = b->next) {
    region_case c = classify_region(b, operand_of_slot);
    if (!region_acted_on(c))
      continue;
    lin low = b->span[mine].first, high = b->span[mine].last;

    if (pass_lines(in, out, low - 1 - consumed) != 0)
      shrank(in);
    consumed = low - 1;

    bool bracketed = region_bracketed(c);
    bool newline = true;
    if (bracketed) {
      conflict = true;
      if (c == region_case::all) {
        fprintf(out, "<<<<<<< %s\n", label0);
        newline = write_region_lines(out, nullptr, b, mine);
      }
      if (show_2nd) {
        if (!newline)
          putc('\n', out);
        fprintf(out, c == region_case::all ? "||||||| %s\n" : "<<<<<<< %s\n", label1);
        newline = write_region_lines(out, nullptr, b, old);
      }
      if (!newline)
        putc('\n', out);
      fputs("=======\n", out);
    }
    newline = write_region_lines(out, nullptr, b, yours);
    if (bracketed) {
      if (!newline)
        putc('\n', out);
      fprintf(out, ">>>>>>> %s\n", label2);
    }

    lin missing = pass_lines(in, nullptr, high - low + 1);
    if (missing != 0) {
      if (in->errnum)
        shrank(in);
      // MYFILE may end inside its last line, which lacks a newline.
      if (missing == 1 && !b->next)
        return conflict;
      shrank(in);
    }
    consumed = high;
  }

  // The rest of MYFILE, as it is.
  while (fill(in)) {
    fwrite(in->buffer + in->pos, 1, in->end - in->pos, out);
    in->pos = in->end;
  }
  return conflict;
}
