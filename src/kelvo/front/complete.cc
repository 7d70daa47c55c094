// Completion of kelvo's settings after the last option: defaults and
// derived values in a fixed order, the -F and -I pattern lists, and the
// shell-quoted option words that name a listing in pr's page header.
//
// Each step reads only settings fixed by the steps before it.  The output
// units, the engine and the input group read the results and never the
// command line.
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "diag.h"
#include "front.h"
#include "i18n.h"
#include "terminal_width.h"
#include "xalloc.h"

namespace
{

void choose_style()
{
  if (output_style != style_unset)
    return;
  if (parse.show_c_function) {
    output_style = style_context;
    if (parse.obsolete_context < 0)
      context = 3;
  } else {
    output_style = style_normal;
  }
}

void choose_time_format()
{
  const char *locale = setlocale(LC_TIME, nullptr);
  bool c_locale = locale && (strcmp(locale, "C") == 0 || strcmp(locale, "POSIX") == 0);
  time_format =
      output_style == style_context && c_locale ? "%a %b %e %T %Y" : "%Y-%m-%d %H:%M:%S.%N %z";
}

// An obsolete count replaces the default of -c and -u but only raises an
// explicit -C or -U value.
void apply_obsolete_context()
{
  if (parse.obsolete_context < 0)
    return;
  if (output_style != style_context && output_style != style_unified)
    return;
  if (context < parse.obsolete_context || !parse.explicit_context)
    context = parse.obsolete_context;
}

void side_by_side_geometry()
{
  lin t = expand_tabs ? 1 : tabsize;
  lin w = width;
  lin offset = (w + t + 3) / (2 * t) * t;
  lin half = offset - 3 < w - offset ? offset - 3 : w - offset;
  merjo_half_width = half > 0 ? half : 0;
  merjo_column2_offset = merjo_half_width ? offset : w;
}

void default_formats()
{
  if (output_style != style_ifdef)
    return;
  for (const char *&f : line_format)
    if (!f)
      f = "%l\n";
  const char *changed = group_format[changed_class];
  if (!group_format[old_class])
    group_format[old_class] = changed ? changed : "%<";
  if (!group_format[new_class])
    group_format[new_class] = changed ? changed : "%>";
  if (!group_format[unchanged_class])
    group_format[unchanged_class] = "%=";
  if (!changed) {
    size_t l0 = strlen(group_format[old_class]), l1 = strlen(group_format[new_class]);
    char *both = xcharalloc(l0 + l1 + 1);
    memcpy(both, group_format[old_class], l0);
    memcpy(both + l0, group_format[new_class], l1 + 1);
    group_format[changed_class] = composed_changed_format = both;
  }
}

bool identical_input_shows_nothing()
{
  switch (output_style) {
  case style_ifdef: {
    const char *u = group_format[unchanged_class];
    return !*u || (strcmp(u, "%=") == 0 && !*line_format[unchanged_class]);
  }
  case style_side_by_side:
    return suppress_common_lines;
  default:
    return true;
  }
}

bool content_options_in_force()
{
  return ignore_blank_lines || ignore_case || strip_trailing_cr ||
         ignore_regexp_list.pattern_text || ignore_white_space != ws_none;
}

// Characters that make a shell read a word otherwise than as written.
bool needs_shell_quotes(const char *word)
{
  if (!*word || *word == '#' || *word == '~')
    return true;
  if ((word[0] == '{' || word[0] == '}') && !word[1])
    return true;
  return word[strcspn(word, " \t\n\r!\"$&'()*;<=>?[\\^`|")] != '\0';
}

size_t quoted_length(const char *word)
{
  size_t n = strlen(word);
  if (!needs_shell_quotes(word))
    return n;
  for (const char *p = word; *p; p++)
    if (*p == '\'')
      n += 3;
  return n + 2;
}

char *append_quoted(char *out, const char *word)
{
  if (!needs_shell_quotes(word))
    return stpcpy(out, word);
  *out++ = '\'';
  for (const char *p = word; *p; p++) {
    if (*p == '\'')
      out = stpcpy(out, "'\\''");
    else
      *out++ = *p;
  }
  *out++ = '\'';
  return out;
}

} // namespace

void complete_settings(char *const *words, int count)
{
  choose_style();
  choose_colors(parse.color, parse.palette);
  choose_time_format();
  apply_obsolete_context();
  if (tabsize == 0)
    tabsize = 8;
  // Side by side at a terminal, the rows fit the terminal; elsewhere (and
  // when the terminal gives no width) they are 130 columns.
  if (width == 0 && output_style == style_side_by_side)
    width = terminal_width(STDOUT_FILENO);
  if (width == 0)
    width = 130;
  side_by_side_geometry();
  if (horizon_lines < context)
    horizon_lines = context;
  // The placing of runs reads the text around them from compared line 0
  // on: a kept prefix longer than it looks makes the choice the same for
  // every listing style.
  if (indent_heuristic && horizon_lines < indent_heuristic_horizon)
    horizon_lines = indent_heuristic_horizon;
  summarize_regexp_list(&function_regexp_list);
  summarize_regexp_list(&ignore_regexp_list);
  default_formats();
  no_kelvo_means_no_output = identical_input_shows_nothing();
  files_can_be_treated_as_binary = brief && !content_options_in_force();
  switch_string = option_list(words, count);
}

// Whether a compiler message says memory ran out: that is trouble like any
// other exhaustion, not a pattern to drop, and a run without the pattern
// would print another listing than the one asked for.
static bool out_of_memory(const char *message)
{
  char text[256];
  regerror(REG_ESPACE, nullptr, text, sizeof text);
  return strcmp(message, text) == 0;
}

void add_regexp(regexp_list *list, const char *pattern)
{
  // Compiled aside first, so that a bad pattern leaves the list and the
  // patterns accepted before it untouched.
  size_t plen = strlen(pattern);
  struct re_pattern_buffer fresh = {};
  if (const char *message = re_compile_pattern(pattern, plen, &fresh)) {
    if (out_of_memory(message))
      xalloc_die();
    error(0, 0, "%s: %s", pattern, message);
    regfree(&fresh);
    return;
  }
  regfree(list->compiled);
  *list->compiled = fresh;

  bool held = list->pattern_text != nullptr;
  list->has_several = held;
  size_t length = list->text_length + (held ? 2 : 0) + plen;
  if (length >= list->text_allocated) {
    size_t allocated = list->text_allocated ? list->text_allocated : 1;
    while (length >= allocated) {
      if (allocated > SIZE_MAX / 2)
        xalloc_die();
      allocated *= 2;
    }
    list->pattern_text = static_cast<char *>(xrealloc(list->pattern_text, allocated));
    list->text_allocated = allocated;
  }
  char *end = list->pattern_text + list->text_length;
  if (held)
    end = stpcpy(end, "\\|");
  memcpy(end, pattern, plen + 1);
  list->text_length = length;
}

void summarize_regexp_list(regexp_list *list)
{
  if (!list->pattern_text)
    return;
  char *fastmap = static_cast<char *>(xmalloc(256));
  if (!list->has_several) {
    list->compiled->fastmap = fastmap;
    return;
  }
  // A fresh buffer: compiling over the old one would lose its contents.
  struct re_pattern_buffer joined = {};
  joined.fastmap = fastmap;
  if (const char *message = re_compile_pattern(list->pattern_text, list->text_length, &joined)) {
    if (out_of_memory(message))
      xalloc_die();
    error(2, 0, "%s: %s", list->pattern_text, message);
  }
  regfree(list->compiled);
  *list->compiled = joined;
}

namespace
{

bool presentation_word(const char *word)
{
  for (const char *w : parse.presentation_words)
    if (w == word)
      return true;
  return false;
}

} // namespace

char *option_list(char *const *words, int count)
{
  size_t length = 0;
  for (int i = 0; i < count; i++)
    if (!presentation_word(words[i]))
      length += 1 + quoted_length(words[i]);
  char *result = xcharalloc(length + 1);
  char *p = result;
  for (int i = 0; i < count; i++) {
    if (presentation_word(words[i]))
      continue;
    *p++ = ' ';
    p = append_quoted(p, words[i]);
  }
  *p = '\0';
  return result;
}
