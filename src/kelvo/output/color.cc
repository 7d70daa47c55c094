// Colour of the listings: the palette, the --color choice, the writing of
// coloured stretches, and the painting of a line with its changed words.
//
// People read coloured listings at a terminal (or through "less -R");
// programs never do, so the ed-style scripts and the if-then-else output
// stay plain whatever --color says.  A stretch opens with "ESC [ SGR m"
// and closes with "ESC [ m" before the newline of its line; a key whose
// SGR text is empty writes nothing at all.  Stripping every sequence from
// a coloured listing gives the plain listing byte for byte.
//
// Palette keys: hd file headers, hk hunk headers and ranges, de deleted
// lines, ad added lines, ch changed lines, cx unchanged lines, fn the
// function text of a hunk header, dw and aw the changed words of an old
// and of a new line, gu side-by-side gutter marks, mo and mn moved lines
// (old, new), ao and an the alternate moved blocks of zebra, dm the
// inside of a moved block under dimmed-zebra.  An SGR value is numbers
// separated by single semicolons (or empty: no sequence), at most
// sgr_limit bytes; a new key is one more name in key_names.
//
// Cost: nothing while colour is off (one flag test per line at most).
// When on, a changed line that pairs with another is compared word by
// word (word_diff.cc): once per side-by-side row, whose columns share the
// result, and once for each of the two lines in the other listings.
#include "color.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "color_choice.h"
#include "diag.h"
#include "i18n.h"
#include "line_pairing.h"
#include "moved_lines.h"
#include "output.h"
#include "scratch.h"
#include "word_diff.h"

bool color_output;

namespace
{

constexpr size_t sgr_limit = 32;

const char *const key_names[color_key_count] = {"hd", "hk", "de", "ad", "ch", "cx", "fn",
                                                "dw", "aw", "gu", "mo", "mn", "ao", "an",
                                                "dm"};
const char *const default_sgr[color_key_count] = {
    "1", "36", "31", "32", "33", "", "35", "1;7;31", "1;7;32", "1;34",
    "1;35", "1;36", "1;34", "1;33", "2"};

// The start sequence of each key, empty for none.
char starts[color_key_count][sgr_limit + 4];

// The key whose stretch is open on the current output line, or -1.
thread_local int open_key = -1;

void set_key(int key, const char *sgr, size_t length)
{
  if (length == 0)
    starts[key][0] = '\0';
  else
    snprintf(starts[key], sizeof starts[key], "\33[%.*sm", int(length), sgr);
}

void load_defaults()
{
  for (int k = 0; k < color_key_count; k++)
    set_key(k, default_sgr[k], strlen(default_sgr[k]));
}

// Whether the text is a list of SGR numbers ("1", "1;31"), or empty.
bool is_sgr_list(const char *value, size_t length)
{
  if (length > sgr_limit)
    return false;
  bool digit_before = false;
  for (size_t i = 0; i < length; i++) {
    if (value[i] >= '0' && value[i] <= '9')
      digit_before = true;
    else if (value[i] == ';' && digit_before)
      digit_before = false;
    else
      return false;
  }
  return length == 0 || digit_before;
}

// One "key=SGR" entry.  Anything else (no "=", a key not in key_names, a
// value that is not a list of SGR numbers) is ignored with a warning that
// quotes the entry; the run goes on and its status is unchanged.
void apply_entry(const char *entry, size_t length)
{
  const char *eq = static_cast<const char *>(memchr(entry, '=', length));
  if (eq) {
    size_t name_length = size_t(eq - entry);
    const char *value = eq + 1;
    size_t value_length = length - name_length - 1;
    if (is_sgr_list(value, value_length))
      for (int k = 0; k < color_key_count; k++)
        if (strlen(key_names[k]) == name_length && memcmp(key_names[k], entry, name_length) == 0) {
          set_key(k, value, value_length);
          return;
        }
  }
  std::string quoted(entry, length);
  error(0, 0, _("ignoring palette entry '%s'"), quoted.c_str());
}

// The last pair compared, kept for the painting of its new line, which
// comes after that of its old line; that use forgets it, so no later
// pair (perhaps of other files at the same addresses) can find it.
struct pair_cache {
  const char *old_text = nullptr;
  const char *new_text = nullptr;
  size_t old_length = 0, new_length = 0;
  bool emphasis = false;
  scratch<word_range> ranges[2];
};
thread_local pair_cache last_pair;
thread_local scratch<paint_segment> segments;

size_t text_length(const char *const *line)
{
  size_t length = size_t(line[1] - line[0]);
  return length && line[1][-1] == '\n' ? length - 1 : length;
}

const pair_cache &compare_pair(const line_pair &pair)
{
  pair_cache &c = last_pair;
  const char *o = pair.old_line[0], *n = pair.new_line[0];
  size_t ol = text_length(pair.old_line), nl = text_length(pair.new_line);
  if (c.old_text != o || c.new_text != n || c.old_length != ol || c.new_length != nl) {
    c.old_text = o, c.new_text = n, c.old_length = ol, c.new_length = nl;
    c.emphasis = diff_words({o, ol}, {n, nl}, &c.ranges[0], &c.ranges[1]);
  }
  if (pair.side == 1)
    c.old_text = c.new_text = nullptr;
  return c;
}

} // namespace

void apply_palette(const char *text)
{
  while (*text) {
    size_t length = strcspn(text, ":");
    if (length)
      apply_entry(text, length);
    text += length;
    if (*text == ':')
      text++;
  }
}

void reset_colors()
{
  color_output = false;
  open_key = -1;
  load_defaults();
  last_pair.old_text = last_pair.new_text = nullptr;
}

void choose_colors(color_when when, const char *palette)
{
  reset_colors();
  bool listing_for_people = output_style == style_normal || output_style == style_context ||
                            output_style == style_unified || output_style == style_side_by_side;
  color_output = listing_for_people && (when == color_when::always ||
                                        (when == color_when::automatic && terminal_wants_color(STDOUT_FILENO)));
  if (!color_output)
    return;
  if (const char *variable = getenv("TESSARY_COLORS"))
    apply_palette(variable);
  if (palette)
    apply_palette(palette);
}

void color_new_listing(edit_run *script)
{
  forget_line_partners();
  find_moved_lines(script);
  last_pair.old_text = last_pair.new_text = nullptr;
}

bool color_is_set(color_key key)
{
  return starts[key][0] != '\0';
}

void color_start_slow(color_key key)
{
  if (open_key == key)
    return;
  if (open_key >= 0)
    fputs_unlocked("\33[m", outfile);
  open_key = -1;
  if (starts[key][0]) {
    fputs_unlocked(starts[key], outfile);
    open_key = key;
  }
}

void color_stop_slow()
{
  if (open_key >= 0)
    fputs_unlocked("\33[m", outfile);
  open_key = -1;
}

const paint_segment *paint_line(const char *const *line, color_key key, const line_pair *pair,
                                size_t *count)
{
  scratch<paint_segment> &s = segments;
  s.clear();
  size_t length = text_length(line);
  if (pair) {
    const pair_cache &c = compare_pair(*pair);
    if (c.emphasis) {
      color_key strong = pair->side == 0 ? color_deleted_word : color_added_word;
      for (const word_range &r : c.ranges[pair->side]) {
        if (r.begin > 0 && (s.empty() || s.back().end < r.begin))
          s.push_back({r.begin, key});
        s.push_back({r.end, strong});
      }
    }
  }
  if (s.empty() || s.back().end < length)
    s.push_back({length, key});
  *count = s.size;
  return s.data;
}

void color_1_line(const char *line_flag, const char *const *line, color_key key,
                  const line_pair *pair)
{
  const char *base = line[0];
  const char *limit = line[1];
  bool newline = limit > base && limit[-1] == '\n';
  color_start_slow(key);
  const char *flag_format = print_1_line_flag(line_flag, base);
  size_t count;
  const paint_segment *seg = paint_line(line, key, pair, &count);
  const char *p = base;
  lin column = 0;
  for (size_t k = 0; k < count; k++) {
    color_start_slow(seg[k].key);
    const char *end = base + seg[k].end;
    column = output_line_part(p, end, limit, flag_format, line_flag, column);
    p = end;
  }
  color_stop_slow();
  if (newline)
    putc_unlocked('\n', outfile);
  else if ((!line_flag || *line_flag) && lacks_newline(line))
    fprintf(outfile, "\n\\ %s\n", _("No newline at end of file"));
}
