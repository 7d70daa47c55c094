// kelvo's command-line table: every option once, with its short and long
// names, its argument kind, the value the parser returns and its help row.
//
// The table is in help order; it feeds getopt_long (short-option string
// and long-option array, built once) and the help text, so the parser and
// the help cannot drift apart.  Entries without a name are help rows only
// (blank lines and notes); options without a help row are the obsolete or
// private ones the help does not show.
#include <cstdio>
#include <cstring>

#include "diag.h"
#include "front.h"
#include "i18n.h"
#include "option_list.h"
#include "version.h"

namespace
{

// Derives several views of kelvo's options from one constant array. The two getopt accessors share
// a pair of static arrays, which whichever is called first fills for both, so it does not matter
// which comes first. The listings of options, help rows and value sets are vectors made afresh on
// each call, while the help text is printed straight from the array. Non-null fields decide where
// an entry takes part: a name puts it in the parser's arrays and the option listing, a help row in
// the help text and the list of rows. A changed entry therefore shows in several places at once.
constexpr int no = no_argument;
constexpr int req = required_argument;
constexpr int opt = optional_argument;

} // namespace

// For a short option getopt_long returns the letter itself, for a long one the value field. An
// entry with both forms must therefore repeat its letter as its value, or -q and --brief would
// reach the parser as different options. The two forms may still differ in their argument: -C
// requires one but --context may go without, so the code handling 'C' can meet a null optarg. One
// help row can speak for a family: the row at unchanged-group-format describes GTYPE, and the old,
// new and changed entries after it carry null.
const kelvo_option kelvo_options[] = {
    {0, false, "normal", no, NORMAL_OPTION,
     // TRANSLATORS: a help row.  Keep the option names and their arguments as they
     // are, and start the description in the same column; a long description may
     // go on in a second line indented like the first.
     N_("    --normal                  output a normal kelvo (the default)")},
    {'q', false, "brief", no, 'q',
     N_("-q, --brief                   report only when files differ")},
    {'s', false, "report-identical-files", no, 's',
     N_("-s, --report-identical-files  report when two files are the same")},
    {'c', false, nullptr, no, 'c',
     N_("-c, -C NUM, --context[=NUM]   output NUM (default 3) lines of copied context")},
    {'C', true, "context", opt, 'C', nullptr},
    {'u', false, nullptr, no, 'u',
     N_("-u, -U NUM, --unified[=NUM]   output NUM (default 3) lines of unified context")},
    {'U', true, "unified", opt, 'U', nullptr},
    {'e', false, "ed", no, 'e', N_("-e, --ed                      output an ed script")},
    {'n', false, "rcs", no, 'n', N_("-n, --rcs                     output an RCS format kelvo")},
    {'y', false, "side-by-side", no, 'y',
     N_("-y, --side-by-side            output in two columns")},
    {'W', true, "width", req, 'W',
     N_("-W, --width=NUM               output at most NUM (default 130) print columns\n"
        "                                (-y at a terminal: the terminal's width)")},
    {0, false, "left-column", no, LEFT_COLUMN_OPTION,
     N_("    --left-column             output only the left column of common lines")},
    {0, false, "suppress-common-lines", no, SUPPRESS_COMMON_LINES_OPTION,
     N_("    --suppress-common-lines   do not output common lines")},
    {0, false, nullptr, 0, 0, ""},
    {'p', false, "show-c-function", no, 'p',
     N_("-p, --show-c-function         show which C function each change is in")},
    {'F', true, "show-function-line", req, 'F',
     N_("-F, --show-function-line=RE   show the most recent line matching RE")},
    {'L', true, "label", req, 'L',
     N_("    --label LABEL             use LABEL instead of file name\n"
        "                                (can be repeated)")},
    {0, false, nullptr, 0, 0, ""},
    {'t', false, "expand-tabs", no, 't',
     N_("-t, --expand-tabs             expand tabs to spaces in output")},
    {'T', false, "initial-tab", no, 'T',
     N_("-T, --initial-tab             make tabs line up by prepending a tab")},
    {0, false, "tabsize", req, TABSIZE_OPTION,
     N_("    --tabsize=NUM             tab stops every NUM (default 8) print columns")},
    {0, false, "suppress-blank-empty", no, SUPPRESS_BLANK_EMPTY_OPTION,
     N_("    --suppress-blank-empty    suppress space or tab before empty output lines")},
    {'l', false, "paginate", no, 'l',
     N_("-l, --paginate                pass output through 'pr' to paginate it")},
    {0, false, "color", opt, COLOR_OPTION,
     N_("    --color[=WHEN]            color the output: WHEN is 'never' (default),\n"
        "                                'always', or 'auto' (bare --color: when the\n"
        "                                output is a terminal)")},
    {0, false, "palette", req, PALETTE_OPTION,
     N_("    --palette=PALETTE         colors KEY=SGR:..., overriding TESSARY_COLORS\n"
        "                                KEYs: hd header, hk hunk, de deleted, ad added,\n"
        "                                ch changed, cx context, fn function, dw and aw\n"
        "                                changed words (old, new), gu gutter, mo and mn\n"
        "                                moved lines (old, new), ao and an the alternate\n"
        "                                moved blocks, dm dimmed moved lines")},
    // The moved-line options share --color's value, so that "--col" and
    // "--colo" still abbreviate --color alone; the parser tells them
    // apart by name.
    {0, false, "color-moved", opt, COLOR_OPTION,
     N_("    --color-moved[=MODE]      color moved lines: MODE is 'no' (default),\n"
        "                                'plain', 'blocks', 'zebra' (bare --color-moved)\n"
        "                                or 'dimmed-zebra'")},
    {0, false, "color-moved-ws", opt, COLOR_OPTION,
     N_("    --color-moved-ws=WS       white space ignored when matching moved lines:\n"
        "                                ignore-all-space, ignore-space-change,\n"
        "                                allow-indentation-change (comma-separated)")},
    {0, false, nullptr, 0, 0, ""},
    {'r', false, "recursive", no, 'r',
     N_("-r, --recursive                 recursively compare any subdirectories found")},
    {0, false, "no-dereference", no, NO_DEREFERENCE_OPTION,
     N_("    --no-dereference            don't follow symbolic links")},
    {'N', false, "new-file", no, 'N',
     N_("-N, --new-file                  treat absent files as empty")},
    {'P', false, "unidirectional-new-file", no, 'P',
     N_("    --unidirectional-new-file   treat absent first files as empty")},
    {0, false, "ignore-file-name-case", no, IGNORE_FILE_NAME_CASE_OPTION,
     N_("    --ignore-file-name-case     ignore case when comparing file names")},
    {0, false, "no-ignore-file-name-case", no, NO_IGNORE_FILE_NAME_CASE_OPTION,
     N_("    --no-ignore-file-name-case  consider case when comparing file names")},
    {'x', true, "exclude", req, 'x',
     N_("-x, --exclude=PAT               exclude files that match PAT")},
    {'X', true, "exclude-from", req, 'X',
     N_("-X, --exclude-from=FILE         exclude files that match any pattern in FILE")},
    {'S', true, "starting-file", req, 'S',
     N_("-S, --starting-file=FILE        start with FILE when comparing directories")},
    {0, false, "from-file", req, FROM_FILE_OPTION,
     N_("    --from-file=FILE1           compare FILE1 to all operands;\n"
        "                                  FILE1 can be a directory")},
    {0, false, "to-file", req, TO_FILE_OPTION,
     N_("    --to-file=FILE2             compare all operands to FILE2;\n"
        "                                  FILE2 can be a directory")},
    {0, false, nullptr, 0, 0, ""},
    {'i', false, "ignore-case", no, 'i',
     N_("-i, --ignore-case               ignore case differences in file contents")},
    {'E', false, "ignore-tab-expansion", no, 'E',
     N_("-E, --ignore-tab-expansion      ignore changes due to tab expansion")},
    {'Z', false, "ignore-trailing-space", no, 'Z',
     N_("-Z, --ignore-trailing-space     ignore white space at line end")},
    {'b', false, "ignore-space-change", no, 'b',
     N_("-b, --ignore-space-change       ignore changes in the amount of white space")},
    {'w', false, "ignore-all-space", no, 'w',
     N_("-w, --ignore-all-space          ignore all white space")},
    {'B', false, "ignore-blank-lines", no, 'B',
     N_("-B, --ignore-blank-lines        ignore changes where lines are all blank")},
    {'I', true, "ignore-matching-lines", req, 'I',
     N_("-I, --ignore-matching-lines=RE  ignore changes where all lines match RE")},
    {0, false, nullptr, 0, 0, ""},
    {'a', false, "text", no, 'a', N_("-a, --text                      treat all files as text")},
    {0, false, "strip-trailing-cr", no, STRIP_TRAILING_CR_OPTION,
     N_("    --strip-trailing-cr         strip trailing carriage return on input")},
    {0, false, nullptr, 0, 0, ""},
    {'D', true, "ifdef", req, 'D',
     N_("-D, --ifdef=NAME                output merged file with '#ifdef NAME' kelvos")},
    {0, false, "unchanged-group-format", req, UNCHANGED_GROUP_FORMAT_OPTION,
     N_("    --GTYPE-group-format=GFMT   format GTYPE input groups with GFMT")},
    {0, false, "old-group-format", req, OLD_GROUP_FORMAT_OPTION, nullptr},
    {0, false, "new-group-format", req, NEW_GROUP_FORMAT_OPTION, nullptr},
    {0, false, "changed-group-format", req, CHANGED_GROUP_FORMAT_OPTION, nullptr},
    {0, false, "line-format", req, LINE_FORMAT_OPTION,
     N_("    --line-format=LFMT          format all input lines with LFMT")},
    {0, false, "unchanged-line-format", req, UNCHANGED_LINE_FORMAT_OPTION,
     N_("    --LTYPE-line-format=LFMT    format LTYPE input lines with LFMT")},
    {0, false, "old-line-format", req, OLD_LINE_FORMAT_OPTION, nullptr},
    {0, false, "new-line-format", req, NEW_LINE_FORMAT_OPTION, nullptr},
    {0, false, nullptr, 0, 0,
     N_("  These format options provide fine-grained control over the output\n"
        "    of kelvo, generalizing -D/--ifdef.")},
    {0, false, nullptr, 0, 0,
     N_("  LTYPE is 'old', 'new', or 'unchanged'.  GTYPE is LTYPE or 'changed'.")},
    {0, false, nullptr, 0, 0,
     // TRANSLATORS: keep the % directives and the letters F, L, N, E, M as they are.
     N_("  GFMT (only) may contain:\n"
        "    %<  lines from FILE1\n"
        "    %>  lines from FILE2\n"
        "    %=  lines common to FILE1 and FILE2\n"
        "    %[-][WIDTH][.[PREC]]{doxX}LETTER  printf-style spec for LETTER\n"
        "      LETTERs are as follows for new group, lower case for old group:\n"
        "        F  first line number\n"
        "        L  last line number\n"
        "        N  number of lines = L-F+1\n"
        "        E  F-1\n"
        "        M  L+1\n"
        "    %(A=B?T:E)  if A equals B then T else E")},
    {0, false, nullptr, 0, 0,
     // TRANSLATORS: keep the % directives as they are.
     N_("  LFMT (only) may contain:\n"
        "    %L  contents of line\n"
        "    %l  contents of line, excluding any trailing newline\n"
        "    %[-][WIDTH][.[PREC]]{doxX}n  printf-style spec for input line number")},
    {0, false, nullptr, 0, 0,
     // TRANSLATORS: keep the % directives and the C, 'C' and '\OOO' as they are.
     N_("  Both GFMT and LFMT may contain:\n"
        "    %%  %\n"
        "    %c'C'  the single character C\n"
        "    %c'\\OOO'  the character with octal code OOO\n"
        "    C    the character C (other characters represent themselves)")},
    {0, false, nullptr, 0, 0, ""},
    {'d', false, "minimal", no, 'd',
     N_("-d, --minimal            try hard to find a smaller set of changes")},
    {0, false, "algorithm", req, ALGORITHM_OPTION,
     N_("    --algorithm=ALG      search with ALG: 'default', 'minimal' (as -d),\n"
        "                           'patience' or 'histogram' (rare lines first)")},
    {0, false, "anchored", req, ANCHORED_OPTION,
     N_("    --anchored=TEXT      match first the lines that begin with TEXT and\n"
        "                           occur once in each file")},
    {0, false, "horizon-lines", req, HORIZON_LINES_OPTION,
     N_("    --horizon-lines=NUM  keep NUM lines of the common prefix and suffix")},
    {'H', false, "speed-large-files", no, 'H',
     N_("    --speed-large-files  assume large files and many scattered small changes")},
    {0, false, "indent-heuristic", no, INDENT_HEURISTIC_OPTION,
     N_("    --indent-heuristic   place blocks of changes where a reader expects them")},
    {0, false, "no-indent-heuristic", no, NO_INDENT_HEURISTIC_OPTION,
     N_("    --no-indent-heuristic\n"
        "                         place them as low as they go (the default)")},
    {0, false, nullptr, 0, 0, ""},
    {0, false, "help", no, HELP_OPTION, N_("    --help               display this help and exit")},
    {'v', false, "version", no, 'v',
     N_("-v, --version            output version information and exit")},
    {0, false, nullptr, 0, 0, ""},
    {0, false, nullptr, 0, 0,
     N_("FILES are 'FILE1 FILE2' or 'DIR1 DIR2' or 'DIR FILE...' or 'FILE... DIR'.")},
    {0, false, nullptr, 0, 0,
     N_("If --from-file or --to-file is given, there are no restrictions on FILE(s).")},
    {0, false, nullptr, 0, 0, N_("If a FILE is '-', read standard input.")},
    {0, false, nullptr, 0, 0,
     N_("Exit status is 0 if inputs are the same, 1 if different, 2 if trouble.")},
    {0, false, nullptr, 0, 0, ""},
    {0, false, nullptr, 0, 0,
     N_("For reading, 'kelvo -u --algorithm=histogram --indent-heuristic --color'")},
    {0, false, nullptr, 0, 0,
     N_("is usually best; the default listing is the stable one for scripts.")},

    // Accepted but not shown.
    {'0', false, nullptr, no, '0', nullptr},
    {'1', false, nullptr, no, '1', nullptr},
    {'2', false, nullptr, no, '2', nullptr},
    {'3', false, nullptr, no, '3', nullptr},
    {'4', false, nullptr, no, '4', nullptr},
    {'5', false, nullptr, no, '5', nullptr},
    {'6', false, nullptr, no, '6', nullptr},
    {'7', false, nullptr, no, '7', nullptr},
    {'8', false, nullptr, no, '8', nullptr},
    {'9', false, nullptr, no, '9', nullptr},
    {'h', false, nullptr, no, 'h', nullptr},
    {'f', false, "forward-ed", no, 'f', nullptr},
    {0, false, "binary", no, BINARY_OPTION, nullptr},
    {0, false, "inhibit-hunk-merge", no, INHIBIT_HUNK_MERGE_OPTION, nullptr},
    {0, false, "merjo-merge-assist", no, MERJO_MERGE_ASSIST_OPTION, nullptr},
};

// The header declares the array without a bound, so sizeof works only here, where the initializer
// is visible; other files need this count. It includes the rows that are help text only, so it is
// larger than the number of options.
const size_t kelvo_option_count = sizeof kelvo_options / sizeof kelvo_options[0];

namespace
{

// Every short option takes at most two characters of the string; every
// entry at most one long option.
constexpr size_t option_capacity = sizeof kelvo_options / sizeof kelvo_options[0];
// Two characters per entry, a letter and perhaps a colon, plus one for the final zero byte.
// Marking an optional short argument would take a second colon and so a third character per entry.
char short_options[2 * option_capacity + 1];
// One slot more than there are entries, so that the end marker fits even if each entry had a long
// name.
struct option long_options[option_capacity + 1];
// Guards both arrays together: once it is true, neither is written again and the pointers handed
// out keep showing the same contents.
bool tables_built;

// Fills both getopt arrays in one pass, in table order. The first entry, --normal, has no letter
// and adds only a long option; the entries after it, for q, s, c, C, u and U, make the string
// begin "qscC:uU:". The string thus starts with a plain letter, which matters because getopt gives
// a leading '+', '-' or ':' a special meaning.
void build_tables()
{
  // The next free places in the string and in the array. They advance separately, since an entry
  // may add to both, to one or, as a help-only row does, to neither.
  size_t s = 0, l = 0;
  for (const kelvo_option &o : kelvo_options) {
    if (o.short_name) {
      short_options[s++] = o.short_name;
      // A single colon tells getopt that the argument is required; it is then the rest of the word
      // or the next word. Only the short form is described here, so -U gets a colon although
      // --unified takes its argument optionally.
      if (o.short_takes_arg)
        short_options[s++] = ':';
    }
    // The null third field makes getopt_long return the value instead of storing it through a
    // pointer. The entry for -W gives {"width", required_argument, nullptr, 'W'}, so --width=80
    // and -W 80 both come back as 'W'.
    if (o.long_name)
      long_options[l++] = {o.long_name, o.long_arg, nullptr, o.value};
  }
  short_options[s] = '\0';
  // getopt_long is given no length and stops at this all-zero entry.
  long_options[l] = {nullptr, 0, nullptr, 0};
  // Set only after both end markers are in place, so the flag stands for two complete arrays.
  tables_built = true;
}

} // namespace

// Returns static storage that stays valid for the whole run; callers share it and must not free
// it.
const char *short_option_string()
{
  if (!tables_built)
    build_tables();
  return short_options;
}

// Returns the same static array each time, in table order. The names in it point to the table's
// string literals, so nothing needs releasing.
const struct option *long_option_array()
{
  if (!tables_built)
    build_tables();
  return long_options;
}

// Describes each real option once, with both its forms, for code that needs more than getopt's
// arrays hold: what kind of argument it takes and whether it is to be offered. The result is a new
// vector on each call, in table order.
std::vector<listed_option> program_options()
{
  std::vector<listed_option> list;
  for (const kelvo_option &o : kelvo_options) {
    // Blank lines and notes have neither name and would otherwise appear as nameless options.
    if (!o.short_name && !o.long_name)
      continue;
    // An argument on either form is enough, and an optional one counts too: --color gives word
    // although it may stand alone. Entries without a long name are judged by their short form
    // alone.
    option_argument kind = o.short_takes_arg || (o.long_name && o.long_arg != no_argument)
                               ? option_argument::word
                               : option_argument::none;
    // These four take the name of a file, which replaces the general kind set above. The test is
    // on the value, so it covers -X and --exclude-from alike; -x takes a pattern and stays a word.
    if (o.value == 'X' || o.value == 'S' || o.value == FROM_FILE_OPTION ||
        o.value == TO_FILE_OPTION)
      kind = option_argument::file;
    // The digit options and -h are obsolete; the merge-assist listing is
    // only for merjo.
    bool offered = !(o.short_name >= '0' && o.short_name <= '9') && o.short_name != 'h' &&
                   o.value != MERJO_MERGE_ASSIST_OPTION;
    // An entry that is not offered is still listed, only with the flag false. The flag does not
    // follow the help: --forward-ed and --binary have no help row but are offered. Without a long
    // name the long form's argument kind is given as no_argument.
    list.push_back({o.short_name, o.short_takes_arg, o.long_name,
                    o.long_name ? o.long_arg : no_argument, kind, offered});
  }
  return list;
}

// Collects the rows untranslated, in the order usage prints them. The test is for null, not for
// empty text, so the rows that stand for blank lines are included.
std::vector<const char *> program_help_rows()
{
  std::vector<const char *> rows;
  for (const kelvo_option &o : kelvo_options)
    if (o.help)
      rows.push_back(o.help);
  return rows;
}

// The table has no field for the words an option accepts, so the sets are named here by hand. An
// option added with its own fixed set of words has to be entered here as well.
std::vector<option_values> program_option_values()
{
  return {
      color_values,
      color_moved_values,
      color_moved_ws_values,
      algorithm_values,
  };
}

// Prints the help in table order. The table holds the rows only marked for translation; they are
// looked up here, at the time of printing, so the locale must be set before the call.
void usage()
{
  // A translation of this format must keep its one %s for the program name. The two sentences
  // after it are printed as plain data, so a percent sign in their translations would do no harm.
  printf(_("Usage: %s [OPTION]... FILES\n"), program_name);
  printf("%s\n\n", _("Compare FILES line by line."));
  fputs(_("Mandatory arguments to long options are mandatory for short options too.\n"), stdout);
  for (const kelvo_option &o : kelvo_options) {
    if (!o.help)
      continue;
    // The empty row is dealt with before the lookup because gettext answers an empty string with
    // the header of the message catalogue, which would then be printed.
    if (!*o.help) {
      putchar('\n');
      continue;
    }
    // A line of an option or an indented note (it starts with a blank or
    // a dash) gains two blanks; any other line is a sentence, printed at
    // the margin as written, however a translation breaks it.
    const char *line = _(o.help);
    // Prints every line of the row but the last, each with its own newline: the precision nl + 1 -
    // line counts the bytes up to and including it. The row on LFMT has three newlines, so the
    // loop prints three lines and leaves the fourth. The text goes through %s because rows such as
    // this one contain percent signs.
    for (const char *nl; (nl = strchr(line, '\n')); line = nl + 1)
      printf(*line == ' ' || *line == '-' ? "  %.*s" : "%.*s", static_cast<int>(nl + 1 - line),
             line);
    // The last or only line has no newline of its own, so the format adds it. A row ending in a
    // newline would leave an empty line here and print an extra blank one.
    printf(*line == ' ' || *line == '-' ? "  %s\n" : "%s\n", line);
  }
  emit_bug_reporting_address();
}

void print_version()
{
  // The team names are a variable argument list that ends at the null pointer, so a further name
  // goes before it. No parameter type converts such arguments, hence the cast to the pointer type
  // of the names.
  version_etc(stdout, "kelvo", package_label, package_version, "the tessary front-end team",
              "the tessary input team", "the tessary engine team", "the tessary output team",
              "the tessary listings team", static_cast<const char *>(nullptr));
}
