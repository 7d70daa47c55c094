// Fuzz target of the side-by-side half-line printer: one line of random
// bytes (tabs, carriage returns, backspaces, multibyte and invalid
// characters) printed into a column at a random indent and bound, in a
// UTF-8 locale when the system has one.
//
// Invariant: a terminal model replaying the bytes written (tabs to the
// next stop, carriage return to the row's start, backspace one column
// back, characters by their display width) never passes the column's
// right edge, and never ends beyond the column the printer returns.  The line sits
// in a heap block of exactly its size plus the newline, so a read outside
// it is caught by the sanitizers.  The bytes written and the column
// returned are also those of a reference cut, a byte-by-byte reading of
// the column rules (written here apart from the printer and its fast runs
// of plain bytes); at start-up a reference with a planted change (the
// backspace stepping back two columns) must disagree with the printer on
// a known line, proving the comparison can fail.
//
// Buffer: a settings byte (tab expansion, tab size), an indent byte, a
// bound byte, then the line.
#include <clocale>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "output/output.h"
#include "output/side.h"

namespace
{

// The column the written bytes reach, starting at indent; the largest
// column any character ends at goes to *widest.
lin replay_columns(const std::string &out, lin indent, lin *widest)
{
  lin col = indent;
  *widest = col;
  mbstate_t state{};
  for (size_t i = 0; i < out.size();) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    size_t step = 1;
    switch (c) {
    case '\t':
      col += tabsize - col % tabsize;
      break;
    case '\r':
      col = 0;
      break;
    case '\b':
      if (col > 0)
        col--;
      break;
    case '\f':
    case '\v':
      break;
    default: {
      wchar_t wc;
      size_t n = mbrtowc(&wc, out.data() + i, out.size() - i, &state);
      if (n == 0 || n == size_t(-1) || n == size_t(-2)) {
        state = mbstate_t{};
        break;
      }
      int w = wcwidth(wc);
      if (w > 0)
        col += w;
      step = n;
      break;
    }
    }
    if (col > *widest)
      *widest = col;
    i += step;
  }
  return col;
}

// The move to column `to` from `from`: tabs to each tab stop after from
// and not beyond to (unless tabs are expanded), then blanks.
void reference_move(std::string *out, lin from, lin to)
{
  if (!expand_tabs)
    for (lin stop = (from / tabsize + 1) * tabsize; stop <= to; stop += tabsize) {
      *out += '\t';
      from = stop;
    }
  for (; from < to; from++)
    *out += ' ';
}

// The reference cut of [begin, end) into a column at indent with room for
// bound columns: the bytes written, and the output column in *column.
// back_step is the columns a backspace steps back (1; 2 is the planted
// fault).
std::string reference_cut(const char *begin, const char *end, lin indent, lin bound,
                          lin *column, lin back_step = 1)
{
  std::string out;
  lin in = 0, at = 0;
  mbstate_t state{};
  for (const char *p = begin; p < end;) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\n')
      break;
    if (c == '\t') {
      lin s = tabsize - in % tabsize;
      if (at == in) {
        if (expand_tabs) {
          for (lin to = in + s < bound ? in + s : bound; at < to; at++)
            out += ' ';
        } else if (in + s < bound) {
          out += '\t';
          at = in + s;
        }
      }
      in += s;
      p++;
    } else if (c == '\r') {
      out += '\r';
      reference_move(&out, 0, indent);
      in = at = 0;
      p++;
    } else if (c == '\b') {
      if (in > 0) {
        in = in > back_step ? in - back_step : 0;
        if (in < bound) {
          if (at > in) {
            at = in;
            out += '\b';
          }
          for (; at < in; at++)
            out += ' ';
        }
      }
      p++;
    } else if (c == '\v' || c == '\f') {
      if (in < bound)
        out += char(c);
      p++;
    } else if (c >= ' ' && c < 0x7f && c != '$' && c != '@' && c != '`') {
      if (in < bound) {
        out += char(c);
        at = in + 1;
      }
      in++;
      p++;
    } else {
      wchar_t wc;
      size_t n = mbrtowc(&wc, p, size_t(end - p), &state);
      if (n == 0 || n == size_t(-1) || n == size_t(-2)) {
        state = mbstate_t{};
        if (in < bound)
          out += char(c);
        p++;
        continue;
      }
      int w = wcwidth(wc);
      if (w > 0)
        in += w;
      if (in <= bound) {
        at = in;
        out.append(p, n);
      }
      p += n;
    }
  }
  *column = at;
  return out;
}

// What the printer writes for text (with its newline) and the column it
// returns.
std::string printed(std::string_view text, lin indent, lin bound, lin *column)
{
  std::string line(text);
  line += '\n';
  const char *slots[2] = {line.data(), line.data() + line.size()};
  captured_stream out(&outfile);
  *column = print_half_line(slots, indent, bound);
  return out.text();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  fuzz_start("kelvo");
  if (!setlocale(LC_ALL, "C.UTF-8"))
    setlocale(LC_ALL, "C");
  // The comparison with the reference must be able to fail.
  expand_tabs = false;
  tabsize = 8;
  const std::string_view known = "abc\bd";
  lin column, planted_column;
  std::string got = printed(known, 0, 20, &column);
  std::string planted =
      reference_cut(known.data(), known.data() + known.size(), 0, 20, &planted_column, 2);
  if (got == planted && column == planted_column)
    fuzz_fail("a planted change to the reference cut goes unnoticed", got);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  fuzz_input in{data, size};
  uint8_t settings = in.byte();
  expand_tabs = settings & 1;
  tabsize = 1 + (settings >> 1) % 8;
  lin indent = in.byte() % 100;
  if (!expand_tabs)
    indent -= indent % tabsize; // the right column starts on a tab stop
  lin bound = in.byte() % 90;
  std::string_view text = in.rest();
  size_t cut = text.find('\n');
  if (cut != std::string_view::npos)
    text = text.substr(0, cut);

  bool has_backspace = false, has_high = false;
  for (char c : text) {
    has_backspace |= c == '\b';
    has_high |= static_cast<unsigned char>(c) >= 0x80;
  }
  const bool ambiguous = has_backspace && has_high;

  std::unique_ptr<char[]> line(new char[text.size() + 1]);
  memcpy(line.get(), text.data(), text.size());
  line[text.size()] = '\n';
  // With and without the newline: an incomplete last line ends before it.
  for (int complete = 0; complete < 2; complete++) {
    const char *slots[2] = {line.get(), line.get() + text.size() + complete};
    std::string written;
    lin column;
    {
      captured_stream out(&outfile);
      column = print_half_line(slots, indent, bound);
      written = out.text();
    }
    lin widest;
    lin end = replay_columns(written, indent, &widest);
    if (column < 0 || column > bound)
      fuzz_fail("column reached outside the half line", written);
    lin reference_column;
    std::string reference =
        reference_cut(slots[0], slots[1], indent, bound, &reference_column);
    if (written != reference || column != reference_column)
      fuzz_fail("the printer differs from the reference cut",
                std::to_string(column) + " against " + std::to_string(reference_column) +
                    ":\n" + written + "\n" + reference);
    // A backspace at the column's start writes nothing, so two invalid
    // bytes written alone on either side of it may read as one valid
    // character in the output: the model cannot replay such a line.
    if (ambiguous)
      continue;
    if (widest > indent + bound)
      fuzz_fail("a character passes the column's edge", written);
    // The gap up to the gutter is computed from the column returned; it may
    // overstate what was written (a character of no width written right
    // after a tab that reached the edge and was not written), which only
    // pulls the gutter mark left, but must never understate it.
    if (end > indent + column)
      fuzz_fail("written bytes pass the column the printer returns",
                std::to_string(column) + " against " + std::to_string(end - indent) + ": " +
                    written);
  }
  return 0;
}
