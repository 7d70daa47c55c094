// octra's command line: the option table (which also yields the help
// rows), skip values with their ":" delimiter, the byte limit, the report
// kind, and the help and version texts.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <getopt.h>
#include <iterator>

#include "diag.h"
#include "i18n.h"
#include "octra.h"
#include "option_list.h"
#include "version.h"
#include "xstrtoumax.h"

namespace
{

// One list serves both the skips and --bytes, so the same multipliers are accepted in each.
const char valid_suffixes[] = "kKMGTPEZY0";

// Lies above every char value, so --help cannot collide with a short option letter;
// program_options relies on this to tell that it has none.
enum { HELP_OPTION = CHAR_MAX + 1 };

// Each row returns its short letter, so one switch case in parse_options serves both spellings.
// The row with a null name ends the table for getopt_long and for the loop in program_options.
const struct option long_options[] = {
    {"print-bytes", no_argument, nullptr, 'b'},
    {"print-chars", no_argument, nullptr, 'c'},
    {"ignore-initial", required_argument, nullptr, 'i'},
    {"verbose", no_argument, nullptr, 'l'},
    {"bytes", required_argument, nullptr, 'n'},
    {"silent", no_argument, nullptr, 's'},
    {"quiet", no_argument, nullptr, 's'},
    {"version", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, HELP_OPTION},
    {nullptr, 0, nullptr, 0},
};

const char *const help_rows[] = {
    // TRANSLATORS: a help row.  Keep the option names and their arguments as they
    // are, and start the description in the same column; a long description may
    // go on in a second line indented like the first.
    N_("-b, --print-bytes          print differing bytes"),
    N_("-i, --ignore-initial=SKIP         skip first SKIP bytes of both inputs"),
    N_("-i, --ignore-initial=SKIP1:SKIP2  skip first SKIP1 bytes of FILE1 and\n"
       "                                      first SKIP2 bytes of FILE2"),
    N_("-l, --verbose              output byte numbers and differing byte values"),
    N_("-n, --bytes=LIMIT          compare at most LIMIT bytes"),
    N_("-s, --quiet, --silent      suppress all normal output"),
    N_("    --help                 display this help and exit"),
    N_("-v, --version              output version information and exit"),
};

} // namespace

// Called for -i and again by main for the SKIP operands, and the largest value given for a file
// wins: "-i 10" followed by a SKIP1 of 5 leaves 10. A delimiter of 0 means that the whole text
// must be a number.
void specify_ignore_initial(int f, const char *text, char delimiter)
{
  uintmax_t value;
  char *end;
  strtol_error e = xstrtoumax(text, &end, &value, valid_suffixes);
  // With ':' as delimiter, "10:20" stops at the colon and yields 10; with delimiter 0 the same
  // text is refused.
  bool accepted =
      e == LONGINT_OK || (e == LONGINT_INVALID_SUFFIX_CHAR && delimiter && *end == delimiter);
  // The skip is stored signed and later passed to lseek, so anything above INT64_MAX is refused
  // before the cast.
  if (!accepted || value > static_cast<uintmax_t>(INT64_MAX))
    try_help(N_("invalid --ignore-initial value '%s'"), text);
  if (ignore_initial[f] < static_cast<int64_t>(value))
    ignore_initial[f] = static_cast<int64_t>(value);
}

// The smallest limit wins whatever the order: bytes starts at UINT64_MAX, and "-n 100 -n 50"
// leaves 50.
void specify_bytes(const char *text)
{
  uintmax_t value;
  if (xstrtoumax(text, nullptr, &value, valid_suffixes) != LONGINT_OK)
    try_help(N_("invalid --bytes value '%s'"), text);
  if (value < bytes)
    bytes = value;
}

// The default, first_mismatch, doubles as "nothing chosen yet", so repeating -l is accepted while
// -l with -s is not.
void specify_comparison_type(comparison_type_t type)
{
  if (comparison_type != first_mismatch && comparison_type != type)
    try_help(N_("options -l and -s are incompatible"), nullptr);
  comparison_type = type;
}

// Call this after the last write to standard output, since it closes the stream; a failure ends
// the program with status 2.
void check_stdout()
{
  const char *message;
  int errnum;
  if (!close_stdout_checked(&message, &errnum))
    error(2, errnum, "%s", message);
}

void usage()
{
  printf(_("Usage: %s [OPTION]... FILE1 [FILE2 [SKIP1 [SKIP2]]]\n"), program_name);
  printf("%s\n", _("Compare two files byte by byte."));
  printf("\n%s\n\n", _("The optional SKIP1 and SKIP2 specify the number of bytes to skip\n"
                       "at the beginning of each file (zero by default)."));
  fputs(_("Mandatory arguments to long options are mandatory for short options too.\n"), stdout);
  print_help_rows(help_rows, sizeof help_rows / sizeof *help_rows);
  printf("\n%s\n\n%s\n%s\n",
         _("SKIP values may be followed by the following multiplicative suffixes:\n"
           "kB 1000, K 1024, MB 1,000,000, M 1,048,576,\n"
           "GB 1,000,000,000, G 1,073,741,824, and so on for T, P, E, Z, Y."),
         _("If a FILE is '-' or missing, read standard input."),
         _("Exit status is 0 if inputs are the same, 1 if different, 2 if trouble."));
  emit_bug_reporting_address();
  // Comes before the exit so that help text that could not be written does not end with status 0.
  check_stdout();
  exit(0);
}

// Built from the table getopt_long uses, so a new row there appears here too.
std::vector<listed_option> program_options()
{
  std::vector<listed_option> list;
  for (const struct option *o = long_options; o->name; o++) {
    char letter = o->val <= CHAR_MAX ? static_cast<char>(o->val) : 0;
    // -s has two long names; the letter is listed once.
    for (const listed_option &seen : list)
      if (letter && seen.short_name == letter)
        letter = 0;
    option_argument kind =
        o->has_arg != no_argument ? option_argument::word : option_argument::none;
    // The second field needs a letter still present: "bytes" gives 'n' and true, while "quiet",
    // whose 's' went to "silent", gives 0 and false.
    list.push_back(
        {letter, letter && o->has_arg == required_argument, o->name, o->has_arg, kind, true});
  }
  return list;
}

std::vector<const char *> program_help_rows()
{
  return {std::begin(help_rows), std::end(help_rows)};
}

std::vector<option_values> program_option_values()
{
  return {};
}

// Leaves optind at the first operand, where main goes on.
void parse_options(int argc, char **argv)
{
  int c;
  // The letters and colons here must agree with long_options: i and n take an argument in both.
  while ((c = getopt_long(argc, argv, "bci:ln:sv", long_options, nullptr)) != -1) {
    switch (c) {
    case 'b':
    case 'c':
      opt_print_bytes = true;
      break;
    case 'i': {
      specify_ignore_initial(0, optarg, ':');
      const char *colon = optarg;
      // The value stopped at the delimiter; what follows is SKIP2.
      while (*colon && *colon != ':')
        colon++;
      // A lone SKIP applies to both files, but never lowers the second: "-i 5:20 -i 10" ends with
      // 10 and 20.
      if (*colon)
        specify_ignore_initial(1, colon + 1, 0);
      else if (ignore_initial[1] < ignore_initial[0])
        ignore_initial[1] = ignore_initial[0];
      break;
    }
    case 'l':
      specify_comparison_type(every_mismatch);
      break;
    case 'n':
      specify_bytes(optarg);
      break;
    case 's':
      specify_comparison_type(status_only);
      break;
    case 'v':
      version_etc(stdout, "octra", package_label, package_version, "the octra team",
                  "the tessary support team", static_cast<const char *>(nullptr));
      check_stdout();
      exit(0);
    case HELP_OPTION:
      usage();
    default:
      // getopt_long has already printed its own diagnostic, so no message is passed.
      try_help(nullptr, nullptr);
    }
  }
}
