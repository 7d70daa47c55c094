// The rows of the side-by-side listing (-y): both files in two columns,
// one row per line, with a gutter mark telling whether the row is common
// (blank), changed ("|", or "/" and "\" when only one side ends with a
// newline), deleted ("<"), added (">"), or shown from one side only ("("
// and ")").  People read it; merjo reads its merge-assist form.  The walk
// over the hunks that chooses the rows is in side_listing.cc.
//
// Invariants: no column ever spills into the gutter, because a character
// is written only when it ends within its column; without -t the right
// column starts on a tab stop and the gaps are filled with tabs, so rows
// stay short.
//
// Cost: one pass over each line.  Runs of plain printable ASCII are found
// sixteen bytes at a time and written with one block write per run; only
// control bytes and multibyte characters are handled one at a time.
// Common rows of two equal lines of plain bytes and tabs, the bulk of
// most listings, are assembled in blocks of rows by side_blocks.cc and
// written a block at a time; a long run of common rows without colour is
// rendered in parts on threads (into memory, a few megabytes a part) and
// written in order.  Either way the bytes are those of the one-row-at-a-
// time writer, which also writes every row the blocks cannot.  With
// colour on (color.cc) each column is painted segment by segment by the
// same column writer, instantiated with a paint cursor, and the gutter
// mark has its own colour (a moved row's, the moved colour); without it
// the writer has no cursor.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "color.h"
#include "line_pairing.h"
#include "moved_lines.h"
#include "output.h"
#include "side.h"
#include "side_ahead.h"
#include "side_blocks.h"
#include "side_bytes.h"
#include "threads.h"

using side_text::add_columns;
using side_text::all_plain;
using side_text::plain_bytes;

bool row_unterminated;
side_changed_run side_run;

void end_unterminated_row()
{
  if (row_unterminated) {
    putc_unlocked('\n', outfile);
    row_unterminated = false;
  }
}

namespace
{

// The end of the run of plain bytes that starts at p: sixteen bytes at a
// time where the vector unit allows, then a word, then byte by byte.  With
// same_as set the run also ends where the bytes stop matching the bytes
// at same_as (which advances alongside p), so that one pass both compares
// two lines and scans them.
template <bool compare>
const char *scan_plain_run(const char *p, const char *limit, const char *same_as)
{
  ptrdiff_t offset = compare ? same_as - p : 0;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i del = _mm_set1_epi8(0x7f);
  const __m128i dollar = _mm_set1_epi8('$');
  const __m128i at = _mm_set1_epi8('@');
  const __m128i backquote = _mm_set1_epi8('`');
  while (16 <= limit - p) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    // Signed: bytes from 0x80 up are below the blank too.
    __m128i odd = _mm_or_si128(
        _mm_or_si128(_mm_cmplt_epi8(x, space), _mm_cmpeq_epi8(x, del)),
        _mm_or_si128(_mm_cmpeq_epi8(x, dollar),
                     _mm_or_si128(_mm_cmpeq_epi8(x, at), _mm_cmpeq_epi8(x, backquote))));
    unsigned mask = unsigned(_mm_movemask_epi8(odd));
    if constexpr (compare) {
      __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + offset));
      mask |= ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xffff;
    }
    if (mask != 0)
      return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  for (uint64_t x, y; 8 <= limit - p; p += 8) {
    memcpy(&x, p, 8);
    if (compare)
      memcpy(&y, p + offset, 8);
    if (!all_plain(x) || (compare && x != y))
      break;
  }
  while (p < limit && plain_bytes.plain[static_cast<unsigned char>(*p)] &&
         (!compare || *p == p[offset]))
    p++;
  return p;
}

const char *plain_run_end(const char *p, const char *limit)
{
  return scan_plain_run<false>(p, limit, nullptr);
}

// Writes count copies of a byte from a ready-made block of them.
void put_run(FILE *out, const char *block, lin block_size, lin count)
{
  for (; block_size < count; count -= block_size)
    fwrite_unlocked(block, 1, size_t(block_size), out);
  if (0 < count)
    fwrite_unlocked(block, 1, size_t(count), out);
}

void put_blanks(FILE *out, lin count)
{
  static const char blanks[] = "                                ";
  put_run(out, blanks, sizeof blanks - 1, count);
}

void put_tabs(FILE *out, lin count)
{
  static const char tabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
  put_run(out, tabs, sizeof tabs - 1, count);
}

// Rows take their left line from the old file and their right line from
// the new one.
bool ends_with_newline(int side, const char *const *line)
{
  return !lacks_newline(files[side], line);
}

} // namespace

// Moves the column of out from from to to; returns to.
static lin gap_to(FILE *out, lin from, lin to)
{
  lin col = from;
  if (!expand_tabs && col < to) {
    lin step = tabsize - col % tabsize; // to the first tab stop after col
    if (step <= to - col) {
      lin tabs = 1 + (to - col - step) / tabsize;
      put_tabs(out, tabs);
      col += step + (tabs - 1) * tabsize;
    }
  }
  if (col < to)
    put_blanks(out, to - col);
  return to;
}

lin tab_from_to(lin from, lin to)
{
  return gap_to(outfile, from, to);
}

namespace
{

// The colour changes along a column's text: from the byte at next on,
// the colour is that of the following segment.  The plain column has none.
struct paint_cursor {
  const paint_segment *segment;
  const paint_segment *end;
  const char *base;
  const char *next; // the end of the current segment

  void advance(const char *p)
  {
    while (segment != end && p >= next) {
      if (++segment == end)
        return;
      color_start_slow(segment->key);
      next = base + segment->end;
    }
  }
};

// One column of a row; with painted, the cursor colours it segment by
// segment (a segment ends only between characters).
template <bool painted>
lin half_line(FILE *out, const char *const *line, lin indent, lin bound, paint_cursor *paint)
{
  lin in_position = 0;
  lin out_position = 0;
  const char *p = line[0];
  const char *limit = line[1];
  mbstate_t state{};

  while (p < limit) {
    if constexpr (painted)
      if (p >= paint->next)
        paint->advance(p);
    unsigned char c = static_cast<unsigned char>(*p);
    if (plain_bytes.plain[c]) {
      const char *run = p;
      const char *stop = limit;
      if constexpr (painted)
        if (paint->segment != paint->end && paint->next < limit)
          stop = paint->next;
      p = plain_run_end(p + 1, stop);
      lin length = p - run;
      if (in_position < bound) {
        lin written = length < bound - in_position ? length : bound - in_position;
        fwrite_unlocked(run, 1, size_t(written), out);
        out_position = in_position + written;
      }
      in_position = add_columns(in_position, length);
      continue;
    }
    const char *start = p++;
    switch (c) {
    case '\n':
      return out_position;

    case '\t': {
      lin spaces = tabsize - in_position % tabsize;
      if (in_position == out_position) {
        lin tab_stop = add_columns(out_position, spaces);
        if (expand_tabs) {
          if (bound < tab_stop)
            tab_stop = bound;
          if (out_position < tab_stop) {
            put_blanks(out, tab_stop - out_position);
            out_position = tab_stop;
          }
        } else if (tab_stop < bound) {
          out_position = tab_stop;
          putc_unlocked('\t', out);
        }
      }
      in_position = add_columns(in_position, spaces);
      break;
    }

    case '\r':
      putc_unlocked('\r', out);
      gap_to(out, 0, indent);
      in_position = out_position = 0;
      break;

    case '\b':
      if (in_position != 0 && --in_position < bound) {
        if (out_position <= in_position) {
          // Make up for a tab that was not written.
          put_blanks(out, in_position - out_position);
          out_position = in_position;
        } else {
          out_position = in_position;
          putc_unlocked('\b', out);
        }
      }
      break;

    case '\f':
    case '\v':
      if (in_position < bound)
        putc_unlocked(char(c), out);
      break;

    default: {
      wchar_t wc;
      size_t bytes = mbrtowc(&wc, start, size_t(limit - start), &state);
      if (bytes == 0 || bytes == size_t(-1) || bytes == size_t(-2)) {
        // Not a whole valid character: this byte alone, like a vertical tab.
        state = mbstate_t{};
        if (in_position < bound)
          putc_unlocked(char(c), out);
        break;
      }
      int char_width = wcwidth(wc);
      if (0 < char_width)
        in_position = add_columns(in_position, char_width);
      if (in_position <= bound) {
        out_position = in_position;
        fwrite_unlocked(start, 1, bytes, out);
      }
      p = start + bytes;
      break;
    }
    }
  }
  return out_position;
}

} // namespace

lin print_half_line(const char *const *line, lin indent, lin bound)
{
  return half_line<false>(outfile, line, indent, bound, nullptr);
}

// A column in colour: key, with the emphasis of pair when there is one.
static lin print_painted_half_line(const char *const *line, lin indent, lin bound, color_key key,
                                   const line_pair *pair)
{
  size_t count;
  const paint_segment *segments = paint_line(line, key, pair, &count);
  if (segments[0].end == 0)
    return half_line<false>(outfile, line, indent, bound, nullptr);
  paint_cursor paint = {segments, segments + count, line[0], line[0] + segments[0].end};
  color_start_slow(segments[0].key);
  lin column = half_line<true>(outfile, line, indent, bound, &paint);
  color_stop_slow();
  return column;
}

// The common row of two equal lines of plain bytes, the bulk of most
// listings: both columns show the same bytes, so the line is scanned once.
// Returns false, writing nothing, for any other pair.
static bool print_plain_common_row(FILE *out, const char *const *left, const char *const *right)
{
  const char *start = left[0];
  const char *limit = left[1];
  size_t size = size_t(limit - start);
  if (size != size_t(right[1] - right[0]))
    return false;
  const char *end = scan_plain_run<true>(start, limit, right[0]);
  bool newline = end < limit && *end == '\n' && right[0][end - start] == '\n';
  if (end + newline != limit)
    return false;
  lin length = end - start;
  lin shown = length < merjo_half_width ? length : merjo_half_width;
  lin column2 = merjo_column2_offset;
  char row[512];
  if (length == 0) {
    if (newline)
      putc_unlocked('\n', out);
  } else if (column2 - shown <= lin(sizeof row) - 1 - 2 * shown) {
    // The usual row, assembled and written in one block.
    char *r = row;
    memcpy(r, start, size_t(shown));
    r += shown;
    lin col = shown;
    if (!expand_tabs) {
      lin step = tabsize - col % tabsize;
      for (; step <= column2 - col; step = tabsize)
        *r++ = '\t', col += step;
    }
    for (; col < column2; col++)
      *r++ = ' ';
    memcpy(r, right[0], size_t(shown));
    r += shown;
    if (newline)
      *r++ = '\n';
    fwrite_unlocked(row, 1, size_t(r - row), out);
  } else {
    fwrite_unlocked(start, 1, size_t(shown), out);
    gap_to(out, shown, column2);
    fwrite_unlocked(right[0], 1, size_t(shown), out);
    if (newline)
      putc_unlocked('\n', out);
  }
  return true;
}

// The colours of a row's columns by its mark.
static color_key column_key(char mark, int side)
{
  switch (mark) {
  case '|':
    return color_changed;
  case '<':
  case '>':
    return side == 0 ? color_deleted : color_added;
  default:
    return color_context;
  }
}

// Whether the two lines of a changed row are partners by likeness.
static bool row_lines_are_partners(const char *const *left, const char *const *right)
{
  const side_changed_run &r = side_run;
  lin i = lin(left - files[0].line_starts), j = lin(right - files[1].line_starts);
  if (i < r.first0 || i >= r.first0 + r.count0 || j < r.first1 || j >= r.first1 + r.count1)
    return false;
  return line_partner(r.first0, r.count0, r.first1, r.count1, 0, i) == j;
}

// One column of a row, in colour when colour is on (then out is
// outfile); a changed row whose two lines are partners pairs them for the
// emphasis of their changed words.
static lin print_column(FILE *out, const char *const *line, lin indent, char mark, int side,
                        const char *const *left, const char *const *right)
{
  if (!color_output)
    return half_line<false>(out, line, indent, merjo_half_width, nullptr);
  line_pair pair = {left, right, side}, moved;
  bool paired = mark == '|' && row_lines_are_partners(left, right);
  color_key key = column_key(mark, side);
  const line_pair *use = paired ? &pair : nullptr;
  if (mark == '|' || mark == '<' || mark == '>')
    use = moved_override(side, lin(line - files[side].line_starts), &key, &moved, use);
  return print_painted_half_line(line, indent, merjo_half_width, key, use);
}

// One row on out, which is outfile unless colour is off.
static void print_row(FILE *out, const char *const *left, char mark, const char *const *right)
{
  lin half_width = merjo_half_width;
  lin column2 = merjo_column2_offset;
  bool left_newline = left && ends_with_newline(0, left);
  bool right_newline = right && ends_with_newline(1, right);
  lin col = 0;

  if (mark == ' ' && left && right && (!color_output || !color_is_set(color_context)) &&
      print_plain_common_row(out, left, right))
    return;

  char shown_mark = mark;
  if (left)
    col = print_column(out, left, 0, mark, 0, left, right);

  if (mark != ' ') {
    col = gap_to(out, col, (half_width + column2 - 1) / 2) + 1;
    if (mark == '|' && left_newline != right_newline)
      shown_mark = left_newline ? '/' : '\\';
    color_key gutter = color_gutter;
    if (color_output && (mark == '|' || mark == '<' || mark == '>')) {
      // A moved row's mark takes the moved colour of its new line, or
      // else of its old line.
      line_pair unused;
      color_key key;
      if (left && moved_paint(0, lin(left - files[0].line_starts), &key, &unused))
        gutter = key;
      if (right && moved_paint(1, lin(right - files[1].line_starts), &key, &unused))
        gutter = key;
    }
    color_start(gutter);
    putc_unlocked(shown_mark, out);
    color_stop();
  }

  if (right && **right != '\n') {
    gap_to(out, col, column2);
    print_column(out, right, column2, mark, 1, left, right);
  }

  if (left_newline || right_newline)
    putc_unlocked('\n', out);
}

void print_1merjo_line(const char *const *left, char mark, const char *const *right)
{
  print_row(outfile, left, mark, right);
}

bool render_common_rows(FILE *out, const char *const *left, const char *const *right,
                               lin count, const row_gap *gaps, bool blocks)
{
  bool unterminated = false;
  for (lin k = 0; k < count; k++) {
    if (unterminated) {
      putc_unlocked('\n', out);
    } else if (blocks) {
      k += print_plain_common_rows(out, left + k, right + k, count - k, gaps);
      if (k == count)
        break;
    }
    print_row(out, left + k, ' ', right + k);
    unterminated = !ends_with_newline(0, left + k) && !ends_with_newline(1, right + k);
  }
  return unterminated;
}

// Common rows rendered on threads (side_ahead.cc): a thread's share is a
// few megabytes of text, a piece half a share, or less so that every
// thread has two pieces.  The output is that of render_common_rows on
// outfile.  Colour is off.
static void render_common_rows_on_threads(const char *const *left, const char *const *right,
                                         lin count, int threads, const row_gap *gaps)
{
  lin row_max = merjo_half_width / 2 + merjo_column2_offset / 2 + 1; // half the longest
  pieces_in_order in;
  in.share = std::clamp<lin>((lin(1) << 20) / row_max, 1, lin(1) << 14);
  const lin piece = std::clamp<lin>((count + 2 * threads - 1) / (2 * threads), 1,
                                    std::max<lin>(in.share / 2, 1));
  in.count = size_t((count + piece - 1) / piece);
  if (in.count < 2) {
    end_unterminated_row();
    row_unterminated = render_common_rows(outfile, left, right, count, gaps, true);
    return;
  }
  in.rows = [&](size_t k) { return std::min(piece, count - lin(k) * piece); };
  in.render = [&](FILE *out, size_t k) {
    lin first = lin(k) * piece;
    return render_common_rows(out, left + first, right + first, in.rows(k), gaps, true);
  };
  in.show = [](size_t, const rows_ahead *ahead) { write_rows_ahead(*ahead); };
  show_pieces_in_order(in, int(std::min<lin>(threads, lin(in.count))));
}

void print_common_rows(const char *const *left, const char *const *right, lin count, int threads)
{
  const row_gap *gaps = common_row_gaps();
  if (1 < threads && !color_output) {
    render_common_rows_on_threads(left, right, count, threads, gaps);
  } else if (0 < count) {
    end_unterminated_row();
    bool blocks = !color_output || !color_is_set(color_context);
    row_unterminated = render_common_rows(outfile, left, right, count, gaps, blocks);
  }
}

void show_row(const char *const *left, char mark, const char *const *right)
{
  end_unterminated_row();
  print_1merjo_line(left, mark, right);
  row_unterminated =
      !(left && ends_with_newline(0, left)) && !(right && ends_with_newline(1, right));
}
