// Colour for listings read at a terminal (color.cc): the palette, the
// choice made by --color, and the writers that wrap parts of a line in
// SGR sequences.
//
// Every coloured stretch starts with "ESC [ SGR m" and ends with the
// reset "ESC [ m" before the line's newline, so no line leaks colour into
// the next and removing the sequences gives back the plain listing byte
// for byte.  When colour is off (the default, and always for the scripts
// and the if-then-else output) color_output is false and the printers
// take their plain paths; the inline entries below then test one flag.
#pragma once

#include <cstddef>

#include "kelvo.h"

enum color_key : unsigned char {
  color_header,       // hd: file header lines
  color_hunk,         // hk: hunk headers and ranges
  color_deleted,      // de: deleted lines
  color_added,        // ad: added lines
  color_changed,      // ch: changed lines of context and side by side
  color_context,      // cx: unchanged lines
  color_function,     // fn: function text after a hunk header
  color_deleted_word, // dw: changed words of an old line
  color_added_word,   // aw: changed words of a new line
  color_gutter,       // gu: side-by-side gutter marks
  color_moved_old,    // mo: moved lines, where they were deleted
  color_moved_new,    // mn: moved lines, where they were added
  color_zebra_old,    // ao: the next moved block of old lines (zebra)
  color_zebra_new,    // an: the next moved block of new lines (zebra)
  color_moved_dim,    // dm: the inside of a moved block (dimmed-zebra)
  color_key_count,
};

enum class color_when { never, always, automatic };

// The listing is coloured; fixed once by choose_colors.
extern bool color_output;

// Resolves --color (automatic: standard output is a terminal, TERM is set
// and not "dumb", NO_COLOR unset or empty) and loads the palette: the
// defaults, then TESSARY_COLORS, then the --palette text (null for none),
// each "key=SGR:key=SGR..." with unknown keys and malformed values
// skipped.  Colour stays off for the listing styles that programs read.
void choose_colors(color_when when, const char *palette);
// Back to no colour and the default palette.
void reset_colors();
// Applies one palette text over the current palette.
void apply_palette(const char *text);
// Readies the colouring of one pair's listing of the change list script,
// before any of it is written: forgets what earlier pairs left behind.
void color_new_listing(edit_run *script);
// Whether the key writes any sequence under the current palette.
bool color_is_set(color_key key);

void color_start_slow(color_key key);
void color_stop_slow();

// Starts a coloured stretch (ending any open one) and ends it.
inline void color_start(color_key key)
{
  if (color_output) [[unlikely]]
    color_start_slow(key);
}
inline void color_stop()
{
  if (color_output) [[unlikely]]
    color_stop_slow();
}

// A changed line and the line it pairs with, for the emphasis of the
// words that differ: side 0 is the old line, side 1 the new one.
struct line_pair {
  const char *const *old_line;
  const char *const *new_line;
  int side;
};

// A stretch of a line's text in one colour, up to byte offset end.
struct paint_segment {
  size_t end;
  color_key key;
};

// The segments that cover a line's text (its final newline excluded):
// one in key, or for a pair the words that differ in the emphasis key of
// its side.  The result lives until the next call in the same thread.
const paint_segment *paint_line(const char *const *line, color_key key, const line_pair *pair,
                                size_t *count);

// Writes a listing line as print_1_line does, in key with the emphasis of
// pair (null for none).  A stretch already open in key (the line's mark
// written by the caller) goes on.
void color_1_line(const char *line_flag, const char *const *line, color_key key,
                  const line_pair *pair);
