// Parsing kelvo's normal listing into two-way hunks, in place.
//
// A hunk is a control line ("N[,M]{a,c,d}N[,M]"), the '<' lines of the
// first file, "---" for a change, and the '>' lines of the common file; a
// line without a final newline is followed by a "\ " marker line.  Each
// hunk becomes one two_way_block whose line entries point into the listing
// buffer, which therefore lives until the process ends.  Anything that is
// not this format is reported as a failure of kelvo, exit 2.  Cost: one
// pass over the listing; per line only a pointer and a size are stored.
#include <cstdlib>
#include <cstring>

#include "diag.h"
#include "i18n.h"
#include "kelvo3.h"
#include "xalloc.h"

// Line numbers above this cannot occur; the bound keeps every sum and
// difference of line numbers far from overflow.
constexpr lin max_line_number = INT64_MAX / 8;

const char *skipwhite(const char *p)
{
  while (*p == ' ' || *p == '\t')
    p++;
  return p;
}

const char *readnum(const char *p, lin *number)
{
  if (*p < '0' || *p > '9')
    return nullptr;
  lin n = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    int digit = *p - '0';
    if (n > (max_line_number - digit) / 10)
      return nullptr;
    n = n * 10 + digit;
  }
  *number = n;
  return p;
}

// Reads "N" or "N,M" after leading blanks into *span; returns the position
// after it, or null.  *comma tells whether the range had two numbers.
static const char *read_range(const char *p, line_span *span, bool *comma)
{
  p = readnum(skipwhite(p), &span->first);
  if (!p)
    return nullptr;
  p = skipwhite(p);
  *comma = *p == ',';
  if (*comma) {
    p = readnum(p + 1, &span->last);
    // A reversed range would give a negative line count.
    if (!p || span->last < span->first)
      return nullptr;
  } else {
    span->last = span->first;
  }
  return p;
}

kelvo_kind process_kelvo_control(const char **cursor, two_way_block *block)
{
  bool comma0, comma1;
  const char *p = read_range(*cursor, &block->span[0], &comma0);
  if (!p)
    return kind_invalid;
  p = skipwhite(p);
  kelvo_kind kind;
  switch (*p) {
  case 'a':
    kind = kind_add;
    break;
  case 'c':
    kind = kind_change;
    break;
  case 'd':
    kind = kind_delete;
    break;
  default:
    return kind_invalid;
  }
  p = read_range(p + 1, &block->span[1], &comma1);
  if (!p)
    return kind_invalid;
  // An add names one line of the first file to add after, a delete one
  // line of the common file; a range there would describe lines that the
  // hunk does not carry.
  if ((kind == kind_add && comma0) || (kind == kind_delete && comma1))
    return kind_invalid;
  *cursor = skipwhite(p);
  return kind;
}

const char *scan_kelvo_line(const char *p, const char **text, uint64_t *size, const char *end,
                            char lead)
{
  if (end - p < 2 || p[0] != lead || p[1] != ' ')
    fatal(N_("invalid kelvo format; incorrect leading line chars"));
  *text = p + 2;
  const char *nl = static_cast<const char *>(memchr(p + 2, '\n', end - (p + 2)));
  // The listing ends with a newline, so every line has one.
  *size = static_cast<uint64_t>(nl + 1 - (p + 2));
  p = nl + 1;
  if (p < end && *p == '\\') {
    const char *marker_end = static_cast<const char *>(memchr(p, '\n', end - p)) + 1;
    if (edscript) {
      fprintf(stderr, "%s:", program_name);
      fwrite(p + 1, 1, marker_end - (p + 1), stderr);
    } else {
      --*size;
    }
    p = marker_end;
  }
  return p;
}

// Fills one side of a hunk with its lines, expecting the given lead.
static const char *scan_side(const char *p, const char *end, two_way_block *b, int side, char lead)
{
  lin count = span_count(b->span[side]);
  // Each line takes at least three bytes, so the scan of a count that the
  // rest of the listing cannot hold fails by the line after the last that
  // fits: room for more would only be a huge allocation.
  lin room = count < (end - p) / 3 + 1 ? count : (end - p) / 3 + 1;
  b->line_text[side] = record_array<const char *>(room);
  b->line_size[side] = record_array<uint64_t>(room);
  for (lin i = 0; i < count; i++)
    p = scan_kelvo_line(p, &b->line_text[side][i], &b->line_size[side][i], end, lead);
  return p;
}

two_way_block *parse_kelvo_listing(const char *begin, const char *end)
{
  two_way_block *head = nullptr;
  two_way_block **tail = &head;
  const char *p = begin;
  while (p < end) {
    two_way_block *b = record_array<two_way_block>(1);
    kelvo_kind kind = process_kelvo_control(&p, b);
    if (kind == kind_invalid || *p != '\n') {
      // TRANSLATORS: the program name; the reason follows on the same line.
      fprintf(stderr, _("%s: kelvo failed: "), program_name);
      const char *nl = static_cast<const char *>(memchr(p, '\n', end - p));
      fwrite(p, 1, nl + 1 - p, stderr);
      end_program(2);
    }
    p++;

    switch (kind) {
    case kind_add:
      b->span[0].first++;
      break;
    case kind_delete:
      b->span[1].first++;
      break;
    case kind_change:
      break;
    default:
      fatal(N_("internal error: invalid kelvo type in process_kelvo"));
    }

    if (kind != kind_add)
      p = scan_side(p, end, b, 0, '<');
    if (kind == kind_change) {
      if (end - p < 4 || memcmp(p, "---\n", 4) != 0)
        fatal(N_("invalid kelvo format; invalid change separator"));
      p += 4;
    }
    if (kind != kind_delete)
      p = scan_side(p, end, b, 1, '>');

    *tail = b;
    tail = &b->next;
  }
  *tail = nullptr;
  return head;
}

// The listings of both runs, kept until the process exits.
static char *listing_buffers[2];
static int listing_count;

two_way_block *process_kelvo(const char *name0, const char *name1)
{
  char *buffer;
  const char *end = read_kelvo(name0, name1, &buffer);
  if (listing_count < 2)
    listing_buffers[listing_count++] = buffer;
  return parse_kelvo_listing(buffer, end);
}
