// The process-wide settings of kelvo, with their values before the
// command line is read, and the routine that restores those values.
#include <cstdlib>
#include <getopt.h>
#include <initializer_list>

#include "front.h"

// Holds the state that handle_option fills in as parse_options reads the words, and puts it back
// so that another command line can be parsed in the same process. Zero, null or style_unset mostly
// stands for "not given", which the conflict checks rely on. The reset frees the switch string,
// pattern texts, compiled patterns and format buffers; other pointers, such as labels taken from
// arguments, are just dropped.
output_style_t output_style = style_unset;
lin context = 0;
lin horizon_lines = 0;
lin tabsize = 0;
// Nonzero once -W is accepted, since a width of 0 is refused; only then is a second -W compared
// with the first.
lin width = 0;
bool expand_tabs;
bool initial_tab;
bool suppress_blank_empty;
bool left_column;
bool suppress_common_lines;
bool merjo_merge_assist;
lin merjo_half_width;
lin merjo_column2_offset;
bool paginate;
const char *file_label[2];
char *switch_string;
const char *time_format;
bool text;
bool brief;
bool ignore_case;
bool ignore_blank_lines;
ws_mode_t ignore_white_space = ws_none;
bool strip_trailing_cr;
bool ignore_file_name_case;
bool no_dereference_symlinks;
bool new_file;
bool unidirectional_new_file;
bool recursive;
bool report_identical_files;
bool minimal;
bool speed_large_files;
bool indent_heuristic;
const char *starting_file;
struct exclude *excluded;
struct re_pattern_buffer function_regexp;
struct regexp_list function_regexp_list = {nullptr, 0, 0, false, &function_regexp};
struct re_pattern_buffer ignore_regexp;
struct regexp_list ignore_regexp_list = {nullptr, 0, 0, false, &ignore_regexp};
const char *group_format[4];
const char *line_format[3];
bool no_kelvo_means_no_output;
bool files_can_be_treated_as_binary;

input_file files[2];
char *composed_changed_format;
// Each -D adds one buffer here, and group_format may point into it, so a buffer must live as long
// as those formats are used.
std::vector<char *> ifdef_format_blocks;

void reset_settings()
{
  output_style = style_unset;
  context = horizon_lines = tabsize = width = 0;
  expand_tabs = initial_tab = suppress_blank_empty = left_column = false;
  suppress_common_lines = merjo_merge_assist = paginate = false;
  merjo_half_width = merjo_column2_offset = 0;
  file_label[0] = file_label[1] = nullptr;
  free(switch_string);
  switch_string = nullptr;
  time_format = nullptr;
  text = brief = ignore_case = ignore_blank_lines = strip_trailing_cr = false;
  ignore_white_space = ws_none;
  ignore_file_name_case = no_dereference_symlinks = new_file = unidirectional_new_file = false;
  recursive = report_identical_files = minimal = speed_large_files = false;
  indent_heuristic = false;
  starting_file = nullptr;
  // The list is emptied but keeps its compiled pointer, which ties it to its own static pattern
  // buffer.
  for (regexp_list *list : {&function_regexp_list, &ignore_regexp_list}) {
    free(list->pattern_text);
    regfree(list->compiled);
    *list = {nullptr, 0, 0, false, list->compiled};
  }
  for (const char *&f : group_format)
    f = nullptr;
  free(composed_changed_format);
  composed_changed_format = nullptr;
  for (char *b : ifdef_format_blocks)
    free(b);
  ifdef_format_blocks.clear();
  for (const char *&f : line_format)
    f = nullptr;
  no_kelvo_means_no_output = files_can_be_treated_as_binary = false;
  // A prev_option of -1 is no digit, so the first digit starts a new number: -12 gives 1, then 10
  // * 1 + 2 = 12.
  parse = {-1, -1, false, false, nullptr, nullptr};
  reset_colors();
  // In glibc, 0 rather than 1 also makes getopt discard its position inside a word.
  optind = 0; // the parser starts afresh on the next command line
}
