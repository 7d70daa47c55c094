// The exact comparison of two lines under ignore_case and
// ignore_white_space; it settles every hash collision of the class table.
// Both lines end at their newline, which is compared too.
//
// Under the white-space modes equality is not transitive (with -b, "a b"
// equals "a  b" after a step back over white space; with -Z plus -E, a
// blank against a tab before more text is a difference although -E alone
// would accept it), so callers must not assume it is.  Backspace and
// carriage return do not move the column here.  Cost: one pass over the
// shorter line, plus a look-ahead over trailing white space.
#include <cctype>

#include "input.h"

namespace
{

inline bool is_space(unsigned char c)
{
  return isspace(c) != 0;
}

inline unsigned char lower(unsigned char c)
{
  return static_cast<unsigned char>(tolower(c));
}

// The column after r more columns; 0 when it overflows.
inline lin add_columns(lin column, lin r)
{
  lin next;
  return __builtin_add_overflow(column, r, &next) ? 0 : next;
}

inline lin tab_width(lin column)
{
  return tabsize - column % tabsize;
}

// Whether only white space follows p up to the newline.
bool only_white_space_left(const unsigned char *p)
{
  for (; *p != '\n'; p++)
    if (!is_space(*p))
      return false;
  return true;
}

} // namespace

bool lines_differ(const char *line1, const char *line2)
{
  const unsigned char *const s1 = reinterpret_cast<const unsigned char *>(line1);
  const unsigned char *const s2 = reinterpret_cast<const unsigned char *>(line2);
  const unsigned char *t1 = s1;
  const unsigned char *t2 = s2;
  lin column = 0;

  for (;;) {
    unsigned char c1 = *t1++;
    unsigned char c2 = *t2++;

    if (c1 != c2) {
      switch (ignore_white_space) {
      case ws_all:
        while (is_space(c1) && c1 != '\n')
          c1 = *t1++;
        while (is_space(c2) && c2 != '\n')
          c2 = *t2++;
        break;

      case ws_space_change:
        if (is_space(c1)) {
          while (c1 != '\n') {
            c1 = *t1++;
            if (!is_space(c1)) {
              --t1;
              c1 = ' ';
              break;
            }
          }
        }
        if (is_space(c2)) {
          while (c2 != '\n') {
            c2 = *t2++;
            if (!is_space(c2)) {
              --t2;
              c2 = ' ';
              break;
            }
          }
        }
        if (c1 != c2) {
          // One side's run of white space was not yet seen as a run: go
          // back one byte on the other side and compare again.
          if (c2 == ' ' && c1 != '\n' && t1 - s1 > 1 && is_space(t1[-2])) {
            --t1;
            continue;
          }
          if (c1 == ' ' && c2 != '\n' && t2 - s2 > 1 && is_space(t2[-2])) {
            --t2;
            continue;
          }
        }
        break;

      case ws_trailing:
      case ws_tab_and_trailing:
        if (is_space(c1) && is_space(c2)) {
          if ((c1 == '\n' || only_white_space_left(t1)) &&
              (c2 == '\n' || only_white_space_left(t2)))
            return false;
          break;
        }
        if (ignore_white_space == ws_trailing)
          break;
        [[fallthrough]];

      case ws_tab_expansion:
        if ((c1 == ' ' && c2 == '\t') || (c1 == '\t' && c2 == ' ')) {
          lin column1 = column;
          lin column2 = column;
          for (;; c1 = *t1++) {
            if (c1 == ' ')
              column1 = add_columns(column1, 1);
            else if (c1 == '\t')
              column1 = add_columns(column1, tab_width(column1));
            else
              break;
          }
          for (;; c2 = *t2++) {
            if (c2 == ' ')
              column2 = add_columns(column2, 1);
            else if (c2 == '\t')
              column2 = add_columns(column2, tab_width(column2));
            else
              break;
          }
          if (column1 != column2)
            return true;
          column = column1;
        }
        break;

      case ws_none:
        break;
      }

      if (ignore_case) {
        c1 = lower(c1);
        c2 = lower(c2);
      }
      if (c1 != c2)
        return true;
    }

    if (c1 == '\n')
      return false;
    column = add_columns(column, c1 == '\t' ? tab_width(column) : 1);
  }
}
