// Moved lines (moved_lines.cc): the deleted lines that come back
// elsewhere as added lines, found once per pair of files when
// --color-moved is on, and their colours in the listings.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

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

// A text held by more deleted lines than this never starts a block; a
// block counts when its added lines hold at least this many letters and
// digits.  Shared by the moves within a pair and across pairs.
constexpr size_t moved_candidate_limit = 16;
constexpr size_t moved_block_letters = 20;

// While the pairs of a directory walk are gathered for the moves across
// them (walk_gather.cc): receives each listed pair's changed-line records
// (moved_across.h has their form).  Null otherwise.
extern void (*moved_records_sink)(const char *bytes, size_t size);

// Lines of the pair being listed that are moved from or to other pairs
// of the walk: ranges [first, end) of places in its deleted (0) and added
// (1) lines, in the order of the change list.
struct moved_ranges {
  std::vector<std::pair<size_t, size_t>> side[2];
};
// Set by the walk while it lists a pair with such lines; null otherwise.
extern const moved_ranges *moved_across_pairs;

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
