// Moved lines (moved_lines.cc): the deleted lines that come back
// elsewhere as added lines, found once per pair of files when
// --color-moved is on, and their colours in the listings.
#pragma once

#include "color.h"
#include "kelvo.h"

enum class moved_mode : unsigned char { no, plain, blocks, zebra, dimmed_zebra };

// --color-moved-ws: white space ignored when lines are matched as moved.
enum : unsigned {
  moved_ws_all = 1,         // ignore-all-space
  moved_ws_change = 2,      // ignore-space-change
  moved_ws_indentation = 4, // allow-indentation-change
};

extern moved_mode color_moved;
extern unsigned color_moved_ws;

// Parses the argument of --color-moved (null for the bare option) and
// of --color-moved-ws; false for a word they do not know.
bool parse_color_moved(const char *arg);
bool parse_color_moved_ws(const char *arg);

// Finds the moved lines of the change list script between files[0] and
// files[1], forgetting those of the pair before.  Nothing when colour or
// --color-moved is off.
void find_moved_lines(edit_run *script);

// Whether line i of side (0 old, 1 new), a deleted or an added line, is
// moved: then *key is its colour, and for a line moved with edits *pair
// pairs it with the line it came from or went to (else pair->old_line is
// null).
bool moved_paint(int side, lin i, color_key *key, line_pair *pair);

// The pair to paint line i of side with: pair (null for none) unless the
// line is moved, which sets *key and gives the pair in *moved of a line
// moved with edits, or none.
inline const line_pair *moved_override(int side, lin i, color_key *key, line_pair *moved,
                                       const line_pair *pair)
{
  if (moved_paint(side, i, key, moved))
    return moved->old_line ? moved : nullptr;
  return pair;
}
