// kelvo3's command line: one table of options feeds getopt_long and the
// help rows, then the settings are completed and checked (mode options,
// labels, operand count), the common file is chosen and the slot tables
// are built.  Usage errors end with the hint line and status 2.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <getopt.h>

#include "config.h"
#include "diag.h"
#include "i18n.h"
#include "kelvo3.h"
#include "option_list.h"
#include "version.h"

// Apart from edscript, which is computed once the whole command line is known,
// parse_kelvo3_options only turns these flags on and appends to search_words. Nothing resets them,
// so the parser counts on the zero start of static storage and on running once per process.
bool text;
bool strip_trailing_cr;
std::vector<const char *> search_words;
bool show_2nd;
bool flagging;
bool overlap_only;
bool simple_only;
bool finalwrite;
bool merge;
bool initial_tab;
bool edscript;
const char *kelvo_program = DEFAULT_KELVO_PROGRAM;
// In operand order, not slot order. Null until the parser fills them; the entries point at
// argument words and are not copies.
const char *labels[3];

namespace
{

// Codes start above CHAR_MAX so that none can equal a short option's letter; the test code <=
// CHAR_MAX tells the two sorts apart.
enum {
  KELVO_PROGRAM_OPTION = CHAR_MAX + 1,
  STRIP_TRAILING_CR_OPTION,
  HELP_OPTION,
  ALGORITHM_OPTION,
  ANCHORED_OPTION,
  INDENT_HEURISTIC_OPTION,
  NO_INDENT_HEURISTIC_OPTION,
};

// One option: its long name (or none), whether it takes an argument, the
// code getopt_long returns (a short option's own letter), and its help row.
// A row with code 0 is an empty line of the help text.
struct option_row {
  const char *long_name;
  int has_arg;
  int code;
  const char *help;
};

// Row order is the order of the help text. A new option needs a row here and a case in the switch
// of parse_kelvo3_options; with the row alone it would be recognized and then end in the default
// case as a usage error.
const option_row option_table[] = {
    {"show-all", no_argument, 'A',
     // TRANSLATORS: a help row.  Keep the option names and their arguments as they
     // are, and start the description in the same column; a long description may
     // go on in a second line indented like the first.
     N_("-A, --show-all              output all changes, bracketing conflicts")},
    {nullptr, 0, 0, ""},
    {"ed", no_argument, 'e',
     N_("-e, --ed                    output ed script incorporating changes\n"
        "                                from OLDFILE to YOURFILE into MYFILE")},
    {"show-overlap", no_argument, 'E',
     N_("-E, --show-overlap          like -e, but bracket conflicts")},
    {"easy-only", no_argument, '3',
     N_("-3, --easy-only             like -e, but incorporate only nonoverlapping changes")},
    {"overlap-only", no_argument, 'x',
     N_("-x, --overlap-only          like -e, but incorporate only overlapping changes")},
    {nullptr, no_argument, 'X', N_("-X                          like -x, but bracket conflicts")},
    {nullptr, no_argument, 'i',
     N_("-i                          append 'w' and 'q' commands to ed scripts")},
    {nullptr, 0, 0, ""},
    {"merge", no_argument, 'm',
     N_("-m, --merge                 output actual merged file, according to\n"
        "                                -A if no other options are given")},
    {nullptr, 0, 0, ""},
    {"text", no_argument, 'a', N_("-a, --text                  treat all files as text")},
    {"strip-trailing-cr", no_argument, STRIP_TRAILING_CR_OPTION,
     N_("    --strip-trailing-cr     strip trailing carriage return on input")},
    {"algorithm", required_argument, ALGORITHM_OPTION,
     N_("    --algorithm=ALG         compare with ALG: 'default', 'minimal',\n"
        "                                'patience' or 'histogram'")},
    {"anchored", required_argument, ANCHORED_OPTION,
     N_("    --anchored=TEXT         match first the lines that begin with TEXT\n"
        "                                and occur once in each file")},
    {"indent-heuristic", no_argument, INDENT_HEURISTIC_OPTION,
     N_("    --indent-heuristic      place sliding blocks by their indentation")},
    {"no-indent-heuristic", no_argument, NO_INDENT_HEURISTIC_OPTION,
     N_("    --no-indent-heuristic   place them as low as they go (the default)")},
    {"initial-tab", no_argument, 'T',
     N_("-T, --initial-tab           make tabs line up by prepending a tab")},
    {"kelvo-program", required_argument, KELVO_PROGRAM_OPTION,
     N_("    --kelvo-program=PROGRAM  use PROGRAM to compare files")},
    {"label", required_argument, 'L',
     N_("-L, --label=LABEL           use LABEL instead of file name\n"
        "                                (can be repeated up to three times)")},
    {nullptr, 0, 0, ""},
    {"help", no_argument, HELP_OPTION,
     N_("    --help                  display this help and exit")},
    {"version", no_argument, 'v',
     N_("-v, --version               output version information and exit")},
};
// Counts the blank help rows too, so it is an upper bound on the real options when it sizes the
// parser's arrays.
constexpr size_t option_count = sizeof option_table / sizeof option_table[0];

void usage()
{
  printf(_("Usage: %s [OPTION]... MYFILE OLDFILE YOURFILE\n"), program_name);
  printf("%s\n\n", _("Compare three files line by line."));
  fputs(_("Mandatory arguments to long options are mandatory for short options too.\n"), stdout);
  const char *rows[option_count];
  for (size_t i = 0; i < option_count; i++)
    rows[i] = option_table[i].help;
  print_help_rows(rows, option_count);
  fputs(_("\nThe default output format is a somewhat human-readable representation of\n"
          "the changes.\n"
          "\n"
          "The -e, -E, -x, -X (and corresponding long) options cause an ed script\n"
          "to be output instead of the default.\n"
          "\n"
          "Finally, the -m (--merge) option causes kelvo3 to do the merge internally\n"
          "and output the actual merged file.  For unusual input, this is more\n"
          "robust than using ed.\n"),
        stdout);
  printf("\n%s\n%s\n", _("If a FILE is '-', read standard input."),
         _("Exit status is 0 if successful, 1 if conflicts, 2 if trouble."));
  emit_bug_reporting_address();
}

} // namespace

// Callers mark the message with N_ and it is translated here. It goes through "%s", so a percent
// sign in it is printed as it stands.
void fatal(const char *message)
{
  error(2, 0, "%s", _(message));
  abort(); // not reached
}

// Reads errno on entry, so a caller must set it, as main does with EISDIR, or call this before
// anything else can change it.
void perror_with_exit(const char *name)
{
  error(2, errno, "%s", name);
  abort(); // not reached
}

void check_stdout()
{
  // Both are read only when the close reports failure.
  const char *message;
  int errnum;
  if (!close_stdout_checked(&message, &errnum))
    error(2, errnum, "%s", message);
}

// Describes the options from the same table the parser uses, leaving out the blank help rows.
std::vector<listed_option> program_options()
{
  std::vector<listed_option> list;
  for (const option_row &row : option_table) {
    if (!row.code)
      continue;
    option_argument kind = row.code == KELVO_PROGRAM_OPTION ? option_argument::command
                           : row.has_arg != no_argument     ? option_argument::word
                                                            : option_argument::none;
    // Long-only options get letter 0, which also makes the next field false: 'L' gives 'L' and
    // true, --algorithm gives 0 and false.
    char letter = row.code <= CHAR_MAX ? static_cast<char>(row.code) : 0;
    list.push_back({letter, letter && row.has_arg == required_argument, row.long_name, row.has_arg,
                    kind, true});
  }
  return list;
}

// Unlike program_options, this keeps the blank rows, as they are part of the help layout.
std::vector<const char *> program_help_rows()
{
  std::vector<const char *> rows;
  for (const option_row &row : option_table)
    rows.push_back(row.help);
  return rows;
}

std::vector<option_values> program_option_values()
{
  return {
      algorithm_values,
  };
}

// Builds getopt_long's two tables from option_table, collects the settings in a loop, and only
// then derives and checks what depends on the whole command line, so the order of options such as
// -m and -e does not matter. getopt_long gathers the operands at the end of argv, which is why one
// index is enough as the result.
int parse_kelvo3_options(int argc, char **argv)
{
  // The short options and the long ones, both from the table.
  char shortopts[2 * option_count + 1];
  size_t n_short = 0;
  option longopts[option_count + 1];
  size_t n_long = 0;
  // A row adds at most two characters to shortopts ("L:" for 'L') and one entry to longopts, so
  // the array sizes hold, with one place left for each terminator.
  for (const option_row &row : option_table) {
    if (!row.code)
      continue;
    if (row.code <= CHAR_MAX) {
      shortopts[n_short++] = static_cast<char>(row.code);
      if (row.has_arg == required_argument)
        shortopts[n_short++] = ':';
    }
    if (row.long_name)
      longopts[n_long++] = {row.long_name, row.has_arg, nullptr, row.code};
  }
  shortopts[n_short] = '\0';
  longopts[n_long] = {nullptr, 0, nullptr, 0};

  // The last word as typed: getopt_long moves options ahead of operands.
  const char *last_word = argv[argc - 1];
  // Counts occurrences, not distinct modes: "-e -e" gives 2 and is refused below like "-e -x".
  int mode_options = 0;
  int label_count = 0;
  int c;
  while ((c = getopt_long(argc, argv, shortopts, longopts, nullptr)) != -1) {
    switch (c) {
    case 'a':
      text = true;
      break;
    case 'A':
      show_2nd = true;
      flagging = true;
      mode_options++;
      break;
    case 'x':
      overlap_only = true;
      mode_options++;
      break;
    case '3':
      simple_only = true;
      mode_options++;
      break;
    case 'i':
      finalwrite = true;
      break;
    case 'm':
      merge = true;
      break;
    case 'X':
      overlap_only = true;
      flagging = true;
      mode_options++;
      break;
    case 'E':
      flagging = true;
      mode_options++;
      break;
    // Sets no filter or flag; the count alone makes edscript true below.
    case 'e':
      mode_options++;
      break;
    case 'T':
      initial_tab = true;
      break;
    case STRIP_TRAILING_CR_OPTION:
      strip_trailing_cr = true;
      break;
    case ALGORITHM_OPTION:
      // Checked here so that a bad word is a usage error before kelvo is ever run.
      if (strcmp(optarg, "default") != 0 && strcmp(optarg, "minimal") != 0 &&
          strcmp(optarg, "patience") != 0 && strcmp(optarg, "histogram") != 0)
        try_help(N_("invalid argument '%s' for '--algorithm'"), optarg);
      search_words.push_back("--algorithm");
      search_words.push_back(optarg);
      break;
    case ANCHORED_OPTION:
      search_words.push_back("--anchored");
      search_words.push_back(optarg);
      break;
    case INDENT_HEURISTIC_OPTION:
      search_words.push_back("--indent-heuristic");
      break;
    case NO_INDENT_HEURISTIC_OPTION:
      search_words.push_back("--no-indent-heuristic");
      break;
    case KELVO_PROGRAM_OPTION:
      kelvo_program = optarg;
      break;
    case 'L':
      // Tested before the store, which keeps the index below 3.
      if (label_count == 3)
        try_help(N_("too many file label options"), nullptr);
      labels[label_count++] = optarg;
      break;
    case 'v':
      version_etc(stdout, "kelvo3", package_label, package_version, "the kelvo3 team", nullptr);
      // Must come before exit(0), so that a failed write of the text ends with status 2.
      check_stdout();
      exit(0);
    case HELP_OPTION:
      usage();
      check_stdout();
      exit(0);
    default:
      // getopt_long has already printed its own message, so only the hint is left to give.
      try_help(nullptr, nullptr);
    }
  }

  // With -m the mode options still choose which regions are acted on, but no ed script is written.
  edscript = mode_options != 0 && !merge;
  if (merge && mode_options == 0) {
    // -m alone merges as -m -A would.
    show_2nd = true;
    flagging = true;
  }
  // Must follow the -m default above: "-m -L X" passes because flagging has just been set, while
  // "-e -L X" is refused, as no marker would show the label.
  if (mode_options > 1 || (finalwrite && merge) || (label_count && !flagging))
    try_help(N_("incompatible options"), nullptr);

  // For "kelvo3 a -e" this names "-e"; after the reordering argv ends with "a".
  if (argc - optind < 3)
    try_help(N_("missing operand after '%s'"), last_word);
  if (argc - optind > 3)
    try_help(N_("extra operand '%s'"), argv[optind + 3]);

  // Operand names fill the places -L left: a single "-L X" gives X, OLDFILE, YOURFILE.
  for (int i = label_count; i < 3; i++)
    labels[i] = argv[optind + i];
  return optind;
}

// Needs edscript and merge to be final, so it runs after the parser.
int choose_common_operand(char *const operands[3])
{
  int common = edscript || merge ? 1 : 2;
  // Both kelvo runs read the common file, but standard input can be read only once. 3 - common
  // swaps 1 and 2; if that operand is "-" too, the count below stops the program.
  if (strcmp(operands[common], "-") == 0)
    common = 3 - common;
  int dashes = 0;
  for (int i = 0; i < 3; i++)
    dashes += strcmp(operands[i], "-") == 0;
  if (dashes > 1)
    fatal(N_("'-' specified for more than one input file"));
  return common;
}

void make_slot_tables(int common, int slot_of_operand[3], int operand_of_slot[3])
{
  // For common 1 this gives (0, 2, 1), for common 2 (0, 1, 2). Any other value of common would not
  // give a permutation, and the loop could not fill the inverse.
  operand_of_slot[0] = 0;
  operand_of_slot[1] = 3 - common;
  operand_of_slot[2] = common;
  for (int slot = 0; slot < 3; slot++)
    slot_of_operand[operand_of_slot[slot]] = slot;
}
