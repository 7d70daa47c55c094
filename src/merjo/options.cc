// merjo's command line: one table gives every option's names, what it
// does and its help row, in help order, so the parser and the help text
// cannot drift apart.
//
// Most options are handed on to the comparer, appended to kelvoargv in
// command-line order.  Two letters cross over: merjo's -w (width) is the
// comparer's -W and merjo's -W (ignore all white space) its -w.  Option
// values are not examined here; the comparer checks them.  --color is the
// exception: "auto" concerns merjo's output, not the comparer's pipe; so
// is the width without -w, which is that of merjo's terminal.
#include "merjo.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <getopt.h>
#include <string>
#include <vector>

#include "color_choice.h"
#include "diag.h"
#include "i18n.h"
#include "option_list.h"
#include "terminal_width.h"
#include "version.h"
#include "xalloc.h"

const char **kelvoargv;
const char *output;
bool suppress_common_lines;
bool left_column;

namespace
{

size_t kelvoargc;
size_t kelvoarg_alloc;
bool color_on; // the last --color asks for colour
bool width_given; // -w was given

enum class effect {
  none,          // an empty help row
  pass,          // adds pass_text
  pass_with_arg, // adds pass_text and the argument
  pass_joined,   // adds pass_text, joined to the optional argument by '='
  set_output,
  set_suppress,
  set_left_column, // adds pass_text and remembers -l
  set_program,
  set_color, // decides --color here: the display is merjo's output
  help,
  version,
};

// Values of the long options that have no letter.
enum {
  KELVO_PROGRAM_OPTION = CHAR_MAX + 1,
  STRIP_TRAILING_CR_OPTION,
  TABSIZE_OPTION,
  HELP_OPTION,
  COLOR_OPTION,
  PALETTE_OPTION,
  COLOR_MOVED_OPTION,
  COLOR_MOVED_WS_OPTION,
  ALGORITHM_OPTION,
  ANCHORED_OPTION,
  INDENT_HEURISTIC_OPTION,
  NO_INDENT_HEURISTIC_OPTION,
};

struct option_row {
  const char *long_name;
  int value; // the letter, or one of the values above
  int has_arg;
  effect what;
  const char *pass_text;
  const char *help_row;
};

const option_row option_table[] = {
    {"output", 'o', required_argument, effect::set_output, nullptr,
     // TRANSLATORS: a help row.  Keep the option names and their arguments as they
     // are, and start the description in the same column; a long description may
     // go on in a second line indented like the first.
     N_("-o, --output=FILE            operate interactively, sending output to FILE")},
    {nullptr, 0, 0, effect::none, nullptr, ""},
    {"ignore-case", 'i', no_argument, effect::pass, "-i",
     N_("-i, --ignore-case            consider upper- and lower-case to be the same")},
    {"ignore-tab-expansion", 'E', no_argument, effect::pass, "-E",
     N_("-E, --ignore-tab-expansion   ignore changes due to tab expansion")},
    {"ignore-trailing-space", 'Z', no_argument, effect::pass, "-Z",
     N_("-Z, --ignore-trailing-space  ignore white space at line end")},
    {"ignore-space-change", 'b', no_argument, effect::pass, "-b",
     N_("-b, --ignore-space-change    ignore changes in the amount of white space")},
    {"ignore-all-space", 'W', no_argument, effect::pass, "-w",
     N_("-W, --ignore-all-space       ignore all white space")},
    {"ignore-blank-lines", 'B', no_argument, effect::pass, "-B",
     N_("-B, --ignore-blank-lines     ignore changes whose lines are all blank")},
    {"ignore-matching-lines", 'I', required_argument, effect::pass_with_arg, "-I",
     N_("-I, --ignore-matching-lines=RE  ignore changes all whose lines match RE")},
    {"strip-trailing-cr", STRIP_TRAILING_CR_OPTION, no_argument, effect::pass,
     "--strip-trailing-cr",
     N_("    --strip-trailing-cr      strip trailing carriage return on input")},
    {"text", 'a', no_argument, effect::pass, "-a",
     N_("-a, --text                   treat all files as text")},
    {nullptr, 0, 0, effect::none, nullptr, ""},
    {"width", 'w', required_argument, effect::pass_with_arg, "-W",
     N_("-w, --width=NUM              output at most NUM (default 130) print columns\n"
        "                                 (at a terminal: the terminal's width)")},
    {"left-column", 'l', no_argument, effect::set_left_column, "--left-column",
     N_("-l, --left-column            output only the left column of common lines")},
    {"suppress-common-lines", 's', no_argument, effect::set_suppress, nullptr,
     N_("-s, --suppress-common-lines  do not output common lines")},
    {nullptr, 0, 0, effect::none, nullptr, ""},
    {"expand-tabs", 't', no_argument, effect::pass, "-t",
     N_("-t, --expand-tabs            expand tabs to spaces in output")},
    {"tabsize", TABSIZE_OPTION, required_argument, effect::pass_with_arg, "--tabsize",
     N_("    --tabsize=NUM            tab stops at every NUM (default 8) print columns")},
    {"color", COLOR_OPTION, optional_argument, effect::set_color, nullptr,
     N_("    --color[=WHEN]           color the output: WHEN is 'never' (default),\n"
        "                                 'always', or 'auto' (bare --color: when the\n"
        "                                 output is a terminal)")},
    {"palette", PALETTE_OPTION, required_argument, effect::pass_with_arg, "--palette",
     N_("    --palette=PALETTE        colors KEY=SGR:..., overriding TESSARY_COLORS\n"
        "                                 (the KEYs of 'kelvo --help')")},
    {"color-moved", COLOR_MOVED_OPTION, optional_argument, effect::pass_joined, "--color-moved",
     N_("    --color-moved[=MODE]     color moved lines (the MODEs of 'kelvo --help')")},
    {"color-moved-ws", COLOR_MOVED_WS_OPTION, required_argument, effect::pass_with_arg,
     "--color-moved-ws",
     N_("    --color-moved-ws=WS      white space ignored when matching moved lines")},
    {nullptr, 0, 0, effect::none, nullptr, ""},
    {"minimal", 'd', no_argument, effect::pass, "-d",
     N_("-d, --minimal                try hard to find a smaller set of changes")},
    {"speed-large-files", 'H', no_argument, effect::pass, "-H",
     N_("-H, --speed-large-files      assume large files, many scattered small changes")},
    {"algorithm", ALGORITHM_OPTION, required_argument, effect::pass_with_arg, "--algorithm",
     N_("    --algorithm=ALG          compare with ALG: 'default', 'minimal',\n"
        "                                 'patience' or 'histogram'")},
    {"anchored", ANCHORED_OPTION, required_argument, effect::pass_with_arg, "--anchored",
     N_("    --anchored=TEXT          match first the lines that begin with TEXT\n"
        "                                 and occur once in each file")},
    {"indent-heuristic", INDENT_HEURISTIC_OPTION, no_argument, effect::pass, "--indent-heuristic",
     N_("    --indent-heuristic       place sliding blocks by their indentation")},
    {"no-indent-heuristic", NO_INDENT_HEURISTIC_OPTION, no_argument, effect::pass,
     "--no-indent-heuristic",
     N_("    --no-indent-heuristic    place them as low as they go (the default)")},
    {"kelvo-program", KELVO_PROGRAM_OPTION, required_argument, effect::set_program, nullptr,
     N_("    --kelvo-program=PROGRAM   use PROGRAM to compare files")},
    {nullptr, 0, 0, effect::none, nullptr, ""},
    {"help", HELP_OPTION, no_argument, effect::help, nullptr,
     N_("    --help                   display this help and exit")},
    {"version", 'v', no_argument, effect::version, nullptr,
     N_("-v, --version                output version information and exit")},
};

constexpr size_t option_count = sizeof option_table / sizeof option_table[0];

const option_row *find_row(int value)
{
  for (const option_row &row : option_table)
    if (row.what != effect::none && row.value == value)
      return &row;
  return nullptr;
}

// The comparer writes into a pipe under -o, so "auto" is decided here,
// on merjo's own output, and the comparer is told "always" or nothing.
void set_color(const char *when)
{
  bool on;
  if (!when || strcmp(when, "auto") == 0) {
    on = terminal_wants_color(STDOUT_FILENO);
  } else if (strcmp(when, "always") == 0) {
    on = true;
  } else if (strcmp(when, "never") == 0) {
    on = false;
  } else {
    try_help(N_("invalid argument '%s' for '--color'"), when);
  }
  color_on = on;
}

} // namespace

void kelvoarg(const char *text)
{
  // Room for 16 entries at first, doubling when full.
  if (kelvoargc == kelvoarg_alloc) {
    size_t grown = 16;
    if (kelvoarg_alloc && __builtin_mul_overflow(kelvoarg_alloc, 2, &grown))
      xalloc_die();
    kelvoargv = static_cast<const char **>(xnrealloc(kelvoargv, grown, sizeof *kelvoargv));
    kelvoarg_alloc = grown;
  }
  kelvoargv[kelvoargc++] = text;
}

const char *short_options()
{
  static std::string letters;
  if (letters.empty())
    for (const option_row &row : option_table)
      if (row.what != effect::none && row.value <= CHAR_MAX) {
        letters += static_cast<char>(row.value);
        if (row.has_arg == required_argument)
          letters += ':';
      }
  return letters.c_str();
}

void usage_and_exit()
{
  printf(_("Usage: %s [OPTION]... FILE1 FILE2\n"), program_name);
  printf("%s\n\n", _("Side-by-side merge of differences between FILE1 and FILE2."));
  fputs(_("Mandatory arguments to long options are mandatory for short options too.\n"), stdout);
  const char *rows[option_count];
  for (size_t i = 0; i < option_count; i++)
    rows[i] = option_table[i].help_row;
  print_help_rows(rows, option_count);
  printf("\n%s\n%s\n", _("If a FILE is '-', read standard input."),
         _("Exit status is 0 if inputs are the same, 1 if different, 2 if trouble."));
  emit_bug_reporting_address();
  check_stdout();
  exit(0);
}

std::vector<listed_option> program_options()
{
  std::vector<listed_option> list;
  for (const option_row &row : option_table) {
    if (row.what == effect::none)
      continue;
    option_argument kind = row.what == effect::set_output    ? option_argument::file
                           : row.what == effect::set_program ? option_argument::command
                           : row.has_arg != no_argument      ? option_argument::word
                                                             : option_argument::none;
    char letter = row.value <= CHAR_MAX ? static_cast<char>(row.value) : 0;
    list.push_back({letter, letter && row.has_arg == required_argument, row.long_name, row.has_arg,
                    kind, true});
  }
  return list;
}

std::vector<const char *> program_help_rows()
{
  std::vector<const char *> rows;
  for (const option_row &row : option_table)
    rows.push_back(row.help_row);
  return rows;
}

std::vector<option_values> program_option_values()
{
  return {
      color_values,
      color_moved_values,
      color_moved_ws_values,
      algorithm_values,
  };
}

int parse_options(int argc, char **argv)
{
  std::vector<struct option> longopts;
  for (const option_row &row : option_table)
    if (row.what != effect::none)
      longopts.push_back({row.long_name, row.has_arg, nullptr, row.value});
  longopts.push_back({nullptr, 0, nullptr, 0});

  int c;
  while ((c = getopt_long(argc, argv, short_options(), longopts.data(), nullptr)) != -1) {
    const option_row *row = find_row(c);
    if (!row)
      try_help(nullptr, nullptr);
    if (c == 'w')
      width_given = true;
    switch (row->what) {
    case effect::pass:
      kelvoarg(row->pass_text);
      break;
    case effect::pass_with_arg:
      kelvoarg(row->pass_text);
      kelvoarg(optarg);
      break;
    case effect::set_left_column:
      left_column = true;
      kelvoarg(row->pass_text);
      break;
    case effect::pass_joined:
      if (optarg) {
        // Kept for the whole run: the comparer's argument list points to it.
        size_t length = strlen(row->pass_text), arg_length = strlen(optarg);
        char *joined = static_cast<char *>(xmalloc(length + arg_length + 2));
        memcpy(joined, row->pass_text, length);
        joined[length] = '=';
        memcpy(joined + length + 1, optarg, arg_length + 1);
        kelvoarg(joined);
      } else {
        kelvoarg(row->pass_text);
      }
      break;
    case effect::set_output:
      output = optarg;
      break;
    case effect::set_suppress:
      suppress_common_lines = true;
      break;
    case effect::set_program:
      kelvoargv[0] = optarg;
      break;
    case effect::set_color:
      set_color(optarg);
      break;
    case effect::help:
      usage_and_exit();
    case effect::version:
      version_etc(stdout, "merjo", package_label, package_version, "the merjo team", nullptr);
      check_stdout();
      exit(0);
    case effect::none:
      break;
    }
  }
  if (color_on)
    kelvoarg("--color=always");
  // The display fits the terminal it is shown on; the comparer, whose
  // output may be a pipe to merjo, is told that width.
  if (!width_given) {
    static std::string columns;
    if (long w = terminal_width(STDOUT_FILENO)) {
      columns = std::to_string(w);
      kelvoarg("-W");
      kelvoarg(columns.c_str());
    }
  }
  return optind;
}
