// Common rows of the side-by-side listing a block at a time: when both
// lines of a row are the same bytes, all plain (written as themselves, one
// column each) or tabs, the row is assembled in a block of rows as the
// column writer in side.cc would write it: the left column (the line's
// bytes cut at the column width, tabs kept or expanded as there), the gap
// to the right column from a table made once per geometry, and the same
// column bytes again.  Blocks of 64 KiB go to the stream with one write;
// the first row that does not qualify ends the run, and side.cc writes
// it.  The unit tests compare these rows with the column writer's.
//
// Cost: the lines are checked sixteen bytes at a time (both sides, so
// that rows pairing different lines under the ignore options are left to
// the column writer); plain rows are two copies and two fills.
#include "side_blocks.h"

#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "output.h"
#include "side_bytes.h"

using side_text::add_columns;
using side_text::all_plain;
using side_text::plain_bytes;

namespace
{

// What the bytes of a common row's two lines are: not all plain and tabs
// or not the same on both sides, plain bytes only, or plain bytes and
// tabs.
enum class row_bytes { other, plain, tabbed };

// The kind of the size bytes at a, which must be the same as those at b.
// Reads only those bytes: a last block that would run past them is read
// where it ends at the last byte instead, overlapping the one before.
row_bytes common_row_bytes(const char *a, const char *b, size_t size)
{
#if defined(__SSE2__)
  if (16 <= size) {
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i del = _mm_set1_epi8(0x7f);
    const __m128i dollar = _mm_set1_epi8('$');
    const __m128i at = _mm_set1_epi8('@');
    const __m128i backquote = _mm_set1_epi8('`');
    int tabs = 0;
    auto odd = [&](size_t i) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
      __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
      __m128i tabbed = _mm_cmpeq_epi8(x, tab);
      // Signed: bytes from 0x80 up are below the blank too.
      __m128i bad = _mm_or_si128(
          _mm_or_si128(_mm_andnot_si128(tabbed, _mm_cmplt_epi8(x, space)), _mm_cmpeq_epi8(x, del)),
          _mm_or_si128(_mm_cmpeq_epi8(x, dollar),
                       _mm_or_si128(_mm_cmpeq_epi8(x, at), _mm_cmpeq_epi8(x, backquote))));
      tabs |= _mm_movemask_epi8(tabbed);
      return _mm_movemask_epi8(bad) != 0 || _mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) != 0xffff;
    };
    for (size_t i = 0; i + 16 < size; i += 16)
      if (odd(i))
        return row_bytes::other;
    if (odd(size - 16))
      return row_bytes::other;
    return tabs ? row_bytes::tabbed : row_bytes::plain;
  }
#endif
  size_t i = 0;
  for (uint64_t x, y; i + 8 <= size; i += 8) {
    memcpy(&x, a + i, 8);
    memcpy(&y, b + i, 8);
    if (!all_plain(x) || x != y)
      break;
  }
  bool tabs = false;
  for (; i < size; i++) {
    unsigned char c = static_cast<unsigned char>(a[i]);
    if (a[i] != b[i] || (c != '\t' && !plain_bytes.plain[c]))
      return row_bytes::other;
    tabs |= c == '\t';
  }
  return tabs ? row_bytes::tabbed : row_bytes::plain;
}

} // namespace

// The gaps for shown from 0 to the column width, for the geometry they
// were made for; remade when the geometry changes (in the unit tests).
// None (null) for columns too wide for blocks of rows.
struct gap_table {
  lin half_width = -1, column2 = -1, tab_size = -1;
  bool expanded = false;
  std::vector<row_gap> gaps;
};
static gap_table common_gaps;

// Rows are written a block at a time only while columns are at most this
// wide, so that a block holds many rows.
constexpr lin widest_block_column = 1 << 13;

const row_gap *common_row_gaps()
{
  if (widest_block_column < merjo_half_width || widest_block_column < merjo_column2_offset)
    return nullptr;
  gap_table &t = common_gaps;
  if (t.half_width != merjo_half_width || t.column2 != merjo_column2_offset ||
      t.tab_size != tabsize || t.expanded != expand_tabs) {
    t.half_width = merjo_half_width;
    t.column2 = merjo_column2_offset;
    t.tab_size = tabsize;
    t.expanded = expand_tabs;
    t.gaps.assign(size_t(t.half_width) + 1, row_gap{});
    for (lin shown = 0; shown <= t.half_width; shown++) {
      lin col = shown, tabs = 0;
      if (!expand_tabs) {
        lin step = tabsize - col % tabsize;
        if (step <= t.column2 - col) {
          tabs = 1 + (t.column2 - col - step) / tabsize;
          col += step + (tabs - 1) * tabsize;
        }
      }
      t.gaps[size_t(shown)] = {uint32_t(tabs), uint32_t(t.column2 - col)};
    }
  }
  return t.gaps.data();
}

// Writes n copies of the byte filling sixteen, sixteen at a time: the
// last store may write past n, within the block's slack.
static char *put_fill(char *r, const char *sixteen, uint32_t n)
{
  for (uint32_t i = 0; i < n; i += 16)
    memcpy(r + i, sixteen, 16);
  return r + n;
}

// The column of a line of plain bytes and tabs from p to limit, cut at
// bound, as half_line writes it, at r; returns the end of the bytes and
// sets *column to the output column reached.  Each byte takes a column
// at least, so there are at most bound bytes.
static char *render_tabbed_column(char *r, const char *p, const char *limit, lin bound,
                                  lin *column)
{
  lin in_position = 0;
  lin out_position = 0;
  for (;;) {
    const char *tab = static_cast<const char *>(memchr(p, '\t', size_t(limit - p)));
    lin length = (tab ? tab : limit) - p;
    if (in_position < bound) {
      lin written = length < bound - in_position ? length : bound - in_position;
      memcpy(r, p, size_t(written));
      r += written;
      out_position = in_position + written;
    }
    in_position = add_columns(in_position, length);
    if (!tab)
      break;
    lin spaces = tabsize - in_position % tabsize;
    if (in_position == out_position) {
      lin tab_stop = add_columns(out_position, spaces);
      if (expand_tabs) {
        if (bound < tab_stop)
          tab_stop = bound;
        if (out_position < tab_stop) {
          memset(r, ' ', size_t(tab_stop - out_position));
          r += tab_stop - out_position;
          out_position = tab_stop;
        }
      } else if (tab_stop < bound) {
        out_position = tab_stop;
        *r++ = '\t';
      }
    }
    in_position = add_columns(in_position, spaces);
    p = tab + 1;
  }
  *column = out_position;
  return r;
}

// Common rows of equal lines of plain bytes and tabs that end with a
// newline, written a block at a time: the rows of left[k] and right[k]
// for k from 0 while the pair qualifies, at most count of them.  Each row is what
// print_1merjo_line writes for it.  Returns the number of rows written.
lin print_plain_common_rows(FILE *out, const char *const *left, const char *const *right,
                            lin count, const row_gap *gaps)
{
  constexpr lin block_size = 8 * widest_block_column;
  constexpr lin slack = 32;
  char block[block_size + slack];
  if (!gaps || count <= 0)
    return 0;
  lin half_width = merjo_half_width;
  // The longest row: a column, the gap to the right column, a column and
  // the newline, every character one byte.
  lin row_max = half_width + merjo_column2_offset + 1;
  static const char tabs16[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
  static const char blanks16[] = "                ";
  char *r = block;
  char *const last_start = block + block_size - row_max;
  lin k = 0;
  for (; k < count; k++) {
    const char *start = left[k];
    const char *limit = left[k + 1];
    const char *other = right[k];
    if (limit - start != right[k + 1] - other || limit == start || limit[-1] != '\n')
      break;
    lin length = limit - 1 - start;
    row_bytes kind = common_row_bytes(start, other, size_t(length));
    if (kind == row_bytes::other || other[length] != '\n')
      break;
    if (last_start < r) {
      fwrite_unlocked(block, 1, size_t(r - block), out);
      r = block;
    }
    if (length != 0) {
      // Both columns show the same bytes: with tabs, the left column's
      // rendering serves the right column as well (a tab in the right
      // column reaches the same stops, which start on a tab stop).
      const char *shown_text = r;
      lin shown = length < half_width ? length : half_width;
      lin column = shown;
      if (kind == row_bytes::plain)
        memcpy(r, start, size_t(shown));
      else
        shown = render_tabbed_column(r, start, limit - 1, half_width, &column) - r;
      r += shown;
      row_gap gap = gaps[column];
      r = put_fill(r, tabs16, gap.tabs);
      r = put_fill(r, blanks16, gap.blanks);
      memcpy(r, shown_text, size_t(shown));
      r += shown;
    }
    *r++ = '\n';
  }
  if (r != block)
    fwrite_unlocked(block, 1, size_t(r - block), out);
  return k;
}

