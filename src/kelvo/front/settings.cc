// The process-wide settings of kelvo, with their defaults before the
// command line is read.
#include "kelvo.h"

output_style_t output_style = style_unset;
lin context = 0;
lin horizon_lines = 0;
lin tabsize = 0;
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
