// Routines and state private to kelvo's front end: the option table and
// its parser, the completion of the settings after parsing, the pattern
// lists, and the helpers of the pair comparison.
//
// Parsing fills the settings of kelvo.h and the parse state below; the
// completion derives the remaining settings in a fixed order.  Nothing
// here is read by the other groups.
#pragma once

#include <getopt.h>
#include <vector>

#include <vector>

#include "kelvo.h"
#include "output/color.h"
#include "same_file.h"

// Values the parser returns for the long-only options.
enum long_only_option {
  BINARY_OPTION = 128,
  FROM_FILE_OPTION,
  HELP_OPTION,
  HORIZON_LINES_OPTION,
  IGNORE_FILE_NAME_CASE_OPTION,
  INHIBIT_HUNK_MERGE_OPTION,
  LEFT_COLUMN_OPTION,
  LINE_FORMAT_OPTION,
  NO_DEREFERENCE_OPTION,
  NO_IGNORE_FILE_NAME_CASE_OPTION,
  NORMAL_OPTION,
  MERJO_MERGE_ASSIST_OPTION,
  STRIP_TRAILING_CR_OPTION,
  SUPPRESS_BLANK_EMPTY_OPTION,
  SUPPRESS_COMMON_LINES_OPTION,
  TABSIZE_OPTION,
  TO_FILE_OPTION,
  UNCHANGED_LINE_FORMAT_OPTION,
  OLD_LINE_FORMAT_OPTION,
  NEW_LINE_FORMAT_OPTION,
  UNCHANGED_GROUP_FORMAT_OPTION,
  OLD_GROUP_FORMAT_OPTION,
  NEW_GROUP_FORMAT_OPTION,
  CHANGED_GROUP_FORMAT_OPTION,
  COLOR_OPTION,
  PALETTE_OPTION,
  INDENT_HEURISTIC_OPTION,
  NO_INDENT_HEURISTIC_OPTION,
};
static_assert(CHANGED_GROUP_FORMAT_OPTION == 151);

// One entry of the command-line table.  An entry with neither a short nor
// a long name is a help row only (an empty row prints an empty line); an
// entry without a help row is an option the help does not show.
struct kelvo_option {
  char short_name;       // 0 when the option has no short form
  bool short_takes_arg;  // the short form requires an argument
  const char *long_name; // null when the option has no long form
  int long_arg;          // no_argument, required_argument or optional_argument
  int value;             // what the parser returns for the option
  const char *help;      // help row (untranslated), or null
};

extern const kelvo_option kelvo_options[];
extern const size_t kelvo_option_count;

// The short-option string and the long-option array for getopt_long, built
// from the table; the array ends with an all-zero entry.
const char *short_option_string();
const struct option *long_option_array();

// The state kept only while parsing.
struct parse_state {
  int prev_option;       // last option character returned, -1 at first
  lin obsolete_context;  // count of the -0 ... -9 options, -1 when none
  bool explicit_context; // -C, -U, --context or --unified was given
  bool show_c_function;  // -p was seen
  const char *from_file;
  const char *to_file;
  color_when color = color_when::never;
  const char *palette = nullptr;
  // The words of the colour options, left out of the option list of the
  // listing headers: colour does not change what a listing says.
  std::vector<const char *> presentation_words = {};
};
extern parse_state parse;

// Returns every setting and the parse state to their start values, so that
// one process can parse several command lines.
void reset_settings();

// The changed-group format that the completion composes from the old and
// new ones when none is given; group_format[changed_class] points to it,
// and reset_settings releases it.
extern char *composed_changed_format;
// The blocks holding the group formats of each -D option, kept until
// reset_settings releases them.
extern std::vector<char *> ifdef_format_blocks;

// Fixes the regular-expression syntax and creates the empty exclusion
// set; runs before the first option is read.
void prepare_options();

// Parses every option of argv (permuting it as getopt_long does); help and
// version end the process.  Returns the index of the first operand.
int parse_options(int argc, char **argv);
void specify_style(output_style_t style);
void specify_value(const char **slot, const char *value, const char *option);
int exclude_options();

// Completes the settings after the last option; words are the option words
// (argv after the program name, up to the first operand).
void complete_settings(char *const *words, int count);

void add_regexp(regexp_list *list, const char *pattern);
void summarize_regexp_list(regexp_list *list);
// The option words, shell-quoted, each after a blank, without the words
// of the colour options.
char *option_list(char *const *words, int count);

// The help text and the version text, on standard output.
void usage();
void print_version();
