// Where a reader expects a sliding run of changes (--indent-heuristic).
// A run that can slide over equal lines, and that faces no change of the
// other side anywhere along its way, is shown where its two ends cut the
// text at the most natural places: next to blank lines, before a line at
// low indentation, not just before a line more indented than the one
// above it, not between two lines of one paragraph.  Ties go to the
// lowest place, so blank lines end a block rather than start it and an
// item added to a list shows late in it.
//
// Only the text of this side is read, through its line table: the lines
// from compared line 0 on (the identical prefix cut off before the search
// is never looked at, so the choice does not depend on how much of it a
// listing style keeps) up to the last line the table knows.  At most
// slide_reach places above the lowest one offered are tried, and each cut
// looks at most cut_reach lines away and at most indent_reach bytes into
// a line: a run costs a few thousand byte reads whatever the input.
#include <algorithm>
#include <vector>

#include "engine/engine.h"

namespace
{

// Places tried above the lowest one.
constexpr lin slide_reach = 100;
// Lines a cut looks at on each side.
constexpr lin cut_reach = 20;
// Bytes read of a line's indentation; a longer run of white space counts
// as text at this indentation.
constexpr int indent_reach = 200;
// The lines read above the lowest place stay inside the kept prefix.
static_assert(slide_reach + cut_reach + 1 <= indent_heuristic_horizon);

// What a line looks like: its indentation (tabs to the next multiple of
// 8), blank for a line of white space only, unknown past the table.
constexpr int blank_line = -1;
constexpr int unknown_line = -2;

int line_shape(const input_file &side, lin k)
{
  if (k < 0 || k + 1 > side.known_line_count)
    return unknown_line;
  const char *p = side.line_starts[k];
  const char *const end = side.line_starts[k + 1];
  int column = 0;
  for (int read = 0; p < end && read < indent_reach; ++p, ++read) {
    switch (*p) {
    case ' ':
      ++column;
      break;
    case '\t':
      column += 8 - column % 8;
      break;
    case '\r':
    case '\f':
    case '\v':
    case '\n':
      break;
    default:
      return std::min(column, indent_reach);
    }
  }
  return p == end ? blank_line : std::min(column, indent_reach);
}

// The shapes of the lines from first on, read once.
class shape_window
{
public:
  shape_window(const input_file &side, lin first, lin last) : first_(first)
  {
    shapes_.reserve(static_cast<size_t>(last - first));
    for (lin k = first; k < last; ++k)
      shapes_.push_back(line_shape(side, k));
  }
  int operator[](lin k) const
  {
    return shapes_[static_cast<size_t>(k - first_)];
  }

private:
  lin first_;
  std::vector<int> shapes_;
};

// The cost of cutting the text before line p: lower is a more natural
// cut.  The weights were fitted on blocks taken out of real C, C++ and
// Python sources and put back.
lin cut_cost(const shape_window &shapes, lin p)
{
  constexpr lin within_paragraph = 40; // no blank line on either side
  constexpr lin per_column = 1;        // indentation of the next text line
  constexpr lin before_dedent = 2;     // the next line closes what the last opened
  constexpr lin before_indent = 16;    // the next line is more indented than the last

  lin blank_before = 0, k = p - 1;
  while (blank_before < cut_reach && shapes[k] == blank_line)
    ++blank_before, --k;
  const int before = blank_before < cut_reach ? shapes[k] : unknown_line;
  lin blank_after = 0;
  k = p;
  while (blank_after < cut_reach && shapes[k] == blank_line)
    ++blank_after, ++k;
  const int after = blank_after < cut_reach ? shapes[k] : unknown_line;

  const bool in_paragraph = blank_before == 0 && blank_after == 0;
  lin cost = in_paragraph ? within_paragraph : 0;
  if (after >= 0)
    cost += per_column * after;
  if (before >= 0 && after >= 0) {
    if (after < before && in_paragraph)
      cost += before_dedent;
    if (after > before)
      cost += before_indent;
  }
  return cost;
}

} // namespace

lin readable_slide_start(const input_file &side, lin top, lin bottom, lin length)
{
  const lin first = std::max(top, bottom - slide_reach);
  if (first >= bottom)
    return bottom;
  // Each cut looks cut_reach lines back and cut_reach lines on, the line
  // past the last blank one included.
  const shape_window upper(side, first - cut_reach - 1, bottom + cut_reach + 1);
  const shape_window lower(side, first + length - cut_reach - 1, bottom + length + cut_reach + 1);
  lin best = bottom;
  lin best_cost = cut_cost(upper, bottom) + cut_cost(lower, bottom + length);
  for (lin s = bottom - 1; s >= first; --s) {
    const lin cost = cut_cost(upper, s) + cut_cost(lower, s + length);
    if (cost < best_cost) {
      best = s;
      best_cost = cost;
    }
  }
  return best;
}
