// Every option a program accepts, in one plain form shared by the four
// programs, for the build-time generators of the shell completions and of
// the option list the manual pages are checked against.
//
// Each program defines program_options() next to its own option table and
// derives the list from that table, so the completions and the manual
// check follow the parser.  The programs themselves never call it.
#pragma once

#include <vector>

// What an option's argument names, for completion.
enum class option_argument { none, word, file, command };

struct listed_option {
  char short_name;       // 0 when the option has no short form
  bool short_takes_arg;  // the short form requires an argument
  const char *long_name; // null when the option has no long form
  int long_arg;          // no_argument, required_argument or optional_argument
  option_argument kind;  // what the argument (of either form) names
  bool offered;          // false for the obsolete and the private options
};

std::vector<listed_option> program_options();

// The program's help rows, untranslated, in help order ("" for an empty
// line).  A row names its options before its text, which starts after a
// run of two blanks; only the options the rows name are offered, each
// with its row's text as description.
std::vector<const char *> program_help_rows();

// An option whose argument is one word of a fixed set: the long name and
// the words, separated by blanks.  Such options complete those words; a
// new one is one more entry in the program's list.
struct option_values {
  const char *long_name;
  const char *words;
};
std::vector<option_values> program_option_values();

// The value sets that kelvo shares with the programs that hand the option
// on to it.
inline constexpr option_values color_values = {"color", "never always auto"};
inline constexpr option_values algorithm_values = {"algorithm",
                                                   "default minimal patience histogram"};
inline constexpr option_values color_moved_values = {"color-moved",
                                                     "no plain blocks zebra dimmed-zebra"};
inline constexpr option_values color_moved_ws_values = {
    "color-moved-ws", "ignore-all-space ignore-space-change allow-indentation-change"};
