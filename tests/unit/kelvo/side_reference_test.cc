// The fast paths of the side-by-side columns (runs of plain bytes found a
// word or sixteen bytes at a time, common rows written in one block)
// against a byte-at-a-time rendering of the same rules, on generated
// lines full of tabs, control bytes and UTF-8 pieces, in the C locale and
// a UTF-8 locale.
#include <clocale>
#include <cwchar>
#include <gtest/gtest.h>
#include <string>

#include "ifdef_fixture.h"
#include "output/side.h"

namespace
{

// Renders each generated line a second time with a slow byte loop and demands the same bytes and
// end column from print_half_line and print_1merjo_line. Both sides read the globals tabsize and
// expand_tabs, so compare_on_generated_lines sets these and the column widths before printing. The
// same loop serves both locale tests, because mbrtowc and wcwidth follow the current LC_CTYPE. The
// generator starts from a fixed seed, so a failing line turns up again on the next run.
struct rendering {
  std::string bytes;
  lin column;
};

void reference_gap(std::string &o, lin from, lin to)
{
  // A tab is used only while its stop does not pass the target: from 3 to 20 with tabsize 8 gives
  // tabs to 8 and 16, then four blanks.
  if (!expand_tabs)
    for (lin next; (next = from + tabsize - from % tabsize) <= to; from = next)
      o += '\t';
  for (; from < to; from++)
    o += ' ';
}

rendering reference_half_line(const std::string &line, lin indent, lin bound)
{
  std::string o;
  // in is the column the input has reached, out the column really written. Past the bound only in
  // moves on, so the two differ once something was cut.
  lin in = 0, out = 0;
  mbstate_t state{};
  for (size_t i = 0; i < line.size();) {
    unsigned char c = line[i];
    if (c == '\n')
      break;
    if (c == '\t') {
      lin s = tabsize - in % tabsize;
      if (in == out) {
        if (expand_tabs)
          for (; out < std::min(in + s, bound); out++)
            o += ' ';
        else if (in + s < bound)
          o += '\t', out = in + s;
      }
      in += s;
    } else if (c == '\r') {
      o += '\r';
      reference_gap(o, 0, indent);
      in = out = 0;
    } else if (c == '\b') {
      // Nothing is written until in is back below the bound. After that dropped tab, three
      // backspaces print nothing; the fourth brings in to 60, and four blanks then move out from
      // 56 to 60.
      if (in != 0 && --in < bound) {
        if (out > in)
          out = in, o += '\b';
        for (; out < in; out++)
          o += ' ';
      }
    } else if (c == '\v' || c == '\f') {
      if (in < bound)
        o += char(c);
    } else if (' ' <= c && c <= '~' && c != '$' && c != '@' && c != '`') {
      if (in++ < bound)
        o += char(c), out = in;
    } else {
      wchar_t wc;
      size_t n = mbrtowc(&wc, line.data() + i, line.size() - i, &state);
      // Errors and incomplete characters return huge values, so one comparison catches both. The
      // state is reset and the single byte is copied without counting a column.
      if (n == 0 || n > line.size()) {
        state = mbstate_t{};
        if (in < bound)
          o += char(c);
      } else {
        int w = wcwidth(wc);
        in += w > 0 ? w : 0;
        // in already includes the width, so a character may end exactly at the bound, but a
        // double-width one starting at 60 with bound 61 is left out.
        if (in <= bound)
          out = in, o.append(line, i, n);
        i += n;
        continue;
      }
    }
    i++;
  }
  return {o, out};
}

std::string random_line(unsigned &state)
{
  // The first five pieces must stay the plain ones, because the plain-text lines choose only among
  // those. Two pieces have 16 and 21 bytes, to fill and overrun a sixteen-byte step.
  static const char *const pieces[] = {"a",
                                       "bc",
                                       "0123456789abcdef",
                                       "xyzxyzxyzxyzxyzxyzxyz",
                                       " ",
                                       "\t",
                                       "\r",
                                       "\b",
                                       "\v",
                                       "$",
                                       "@",
                                       "`",
                                       "~",
                                       "\x7f",
                                       "\x01",
                                       "\xc3\xa9",
                                       "\xe4\xb8\xad",
                                       "\xe4\xb8",
                                       "\xff",
                                       "\xcc\x81"};
  std::string line;
  state = state * 1103515245 + 12345;
  // One line in three is plain text only, the bulk of real listings.
  unsigned choices = (state >> 16) % 3 == 0 ? 5 : sizeof pieces / sizeof pieces[0];
  state = state * 1103515245 + 12345;
  for (unsigned n = (state >> 16) % 30; 0 < n; n--) {
    state = state * 1103515245 + 12345;
    line += pieces[(state >> 16) % choices];
  }
  state = state * 1103515245 + 12345;
  if ((state >> 16) % 4 != 0)
    line += '\n';
  // The caller reads the first and last byte of the line, so it must not be empty.
  return line.empty() ? "\n" : line;
}

void compare_on_generated_lines()
{
  tabsize = 8;
  unsigned state = 99;
  for (int round = 0; round < 4000; round++) {
    expand_tabs = round % 3 == 0;
    merjo_half_width = expand_tabs ? 63 : 61;
    merjo_column2_offset = expand_tabs ? 67 : 64;
    lin bound = round % 5 == 0 ? lin(round % 17) : merjo_half_width;
    std::string text = random_line(state);
    test_file f(text);
    {
      captured_output out;
      lin column = print_half_line(&f.file.line_starts[0], 64, bound);
      rendering want = reference_half_line(f.data.substr(0, f.starts[1] - f.starts[0]), 64, bound);
      ASSERT_EQ(out.text(), want.bytes) << text;
      ASSERT_EQ(column, want.column) << text;
    }
    // A common row of two equal lines, or of lines of the same length
    // that differ in one byte (as lines equal under -i do).
    std::string other = text;
    state = state * 1103515245 + 12345;
    // The last byte is never picked, so a final newline survives, and no piece holds a '*', the
    // one byte this flip would turn into a newline.
    if (round % 2 && other.size() > 1)
      other[(state >> 16) % (other.size() - 1)] ^= 0x20;
    test_file g(other);
    captured_output out;
    print_1merjo_line(&f.file.line_starts[0], ' ', &g.file.line_starts[0]);
    std::string line = f.data.substr(0, f.starts[1] - f.starts[0]);
    std::string right = g.data.substr(0, g.starts[1] - g.starts[0]);
    rendering left = reference_half_line(line, 0, merjo_half_width);
    std::string want = left.bytes;
    // An empty right line gets no gap, so the row has no trailing blanks.
    if (right[0] != '\n') {
      reference_gap(want, left.column, merjo_column2_offset);
      want += reference_half_line(right, merjo_column2_offset, merjo_half_width).bytes;
    }
    if (line.back() == '\n' || right.back() == '\n')
      want += '\n';
    ASSERT_EQ(out.text(), want) << text << "|" << other;
  }
}

TEST(SideReference, CLocale)
{
  compare_on_generated_lines();
}

// The comparison can fail: a column cut one place off does not match.
TEST(SideReference, DetectsAWrongCut)
{
  tabsize = 8;
  expand_tabs = false;
  test_file f("abcdef\n");
  captured_output out;
  print_half_line(&f.file.line_starts[0], 0, 3);
  EXPECT_NE(out.text(), reference_half_line("abcdef\n", 0, 4).bytes);
  EXPECT_EQ(out.text(), reference_half_line("abcdef\n", 0, 3).bytes);
}

TEST(SideReference, Utf8Locale)
{
  // Copied at once, since a later setlocale call may overwrite the returned string.
  std::string restore = setlocale(LC_CTYPE, nullptr);
  if (!setlocale(LC_CTYPE, "C.UTF-8") && !setlocale(LC_CTYPE, "en_US.UTF-8"))
    GTEST_SKIP() << "no UTF-8 locale";
  compare_on_generated_lines();
  setlocale(LC_CTYPE, restore.c_str());
}

} // namespace
