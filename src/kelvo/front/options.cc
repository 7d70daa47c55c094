// The effect of each of kelvo's options on the settings, and the checks
// of option values with their messages.
//
// getopt_long reads argv over the table of option_table.cc; each option
// it returns lands here once.  Conflicts between options are usage errors
// (try_help, status 2) except the few the table of messages makes fatal.
// Parsing is linear in the number of words.
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config.h"
#include "diag.h"
#include "exclude.h"
#include "front.h"
#include "i18n.h"
#include "output/moved_lines.h"
#include "xalloc.h"

parse_state parse = {-1, -1, false, false, nullptr, nullptr};

namespace
{

// Reads text as a whole unsigned decimal number, as strtoumax does in base
// 10 (leading blanks allowed, saturating at the largest value).  Text
// without any digit is not a number.
bool read_number(const char *text, uintmax_t *value)
{
  char *end;
  errno = 0;
  uintmax_t v = strtoumax(text, &end, 10);
  if (end == text || *end)
    return false;
  *value = v;
  return true;
}

lin limited(uintmax_t value, lin limit)
{
  return value > static_cast<uintmax_t>(limit) ? limit : static_cast<lin>(value);
}

// Widths and tab sizes enter the side-by-side geometry, which adds and
// doubles them; values past this bound act as an unbounded width anyway.
constexpr lin geometry_limit = LIN_MAX / 4;

// The width and tab size as given, so that two different values conflict
// even when both lie past the bound.  Read only while width or tabsize is
// set (nonzero).
uintmax_t width_given, tabsize_given;

void specify_context(const char *arg)
{
  lin value = 3;
  if (arg) {
    uintmax_t v;
    if (!read_number(arg, &v))
      try_help(N_("invalid context length '%s'"), arg);
    value = limited(v, LIN_MAX);
  }
  if (context < value)
    context = value;
  parse.explicit_context = true;
}

void specify_ifdef(const char *name)
{
  size_t len = strlen(name);
  size_t size = 7 * len + 97;
  char *b = xcharalloc(size);
  ifdef_format_blocks.push_back(b);
  snprintf(b, size,
           "%%=%c#ifndef %s\n%%<#endif /* ! %s */\n%c#ifdef %s\n%%>#endif /* %s */\n%c#ifndef "
           "%s\n%%<#else /* %s */\n%%>#endif /* %s */\n",
           0, name, name, 0, name, name, 0, name, name, name);
  // The zero bytes cut the buffer into the four group formats.
  const char *p = b;
  for (int i = 0; i < 4; i++) {
    specify_value(&group_format[i], p, "-D");
    p += strlen(p) + 1;
  }
}

const char *const line_format_option[3] = {"--unchanged-line-format", "--old-line-format",
                                           "--new-line-format"};
const char *const group_format_option[4] = {"--unchanged-group-format", "--old-group-format",
                                            "--new-group-format", "--changed-group-format"};

void handle_option(int c, const char *arg)
{
  switch (c) {
  case '0':
  case '1':
  case '2':
  case '3':
  case '4':
  case '5':
  case '6':
  case '7':
  case '8':
  case '9': {
    lin digit = c - '0';
    if (parse.prev_option < '0' || parse.prev_option > '9')
      parse.obsolete_context = digit;
    else if (parse.obsolete_context > (LIN_MAX - digit) / 10)
      parse.obsolete_context = LIN_MAX;
    else
      parse.obsolete_context = 10 * parse.obsolete_context + digit;
    break;
  }
  case 'a':
    text = true;
    break;
  case 'b':
    if (ignore_white_space < ws_space_change)
      ignore_white_space = ws_space_change;
    break;
  case 'B':
    ignore_blank_lines = true;
    break;
  case 'c':
  case 'u':
    specify_style(c == 'c' ? style_context : style_unified);
    if (context < 3)
      context = 3;
    break;
  case 'C':
  case 'U':
    specify_style(c == 'C' ? style_context : style_unified);
    specify_context(arg);
    break;
  case 'd':
    minimal = true;
    break;
  case 'D':
    specify_style(style_ifdef);
    specify_ifdef(arg);
    break;
  case 'e':
    specify_style(style_ed);
    break;
  case 'E':
  case 'Z':
    if (ignore_white_space < ws_space_change)
      ignore_white_space =
          static_cast<ws_mode_t>(ignore_white_space | (c == 'E' ? ws_tab_expansion : ws_trailing));
    break;
  case 'f':
    specify_style(style_forward_ed);
    break;
  case 'F':
    add_regexp(&function_regexp_list, arg);
    break;
  case 'h':
  case BINARY_OPTION:
  case INHIBIT_HUNK_MERGE_OPTION:
    break;
  case 'H':
    speed_large_files = true;
    break;
  case INDENT_HEURISTIC_OPTION:
  case NO_INDENT_HEURISTIC_OPTION:
    indent_heuristic = c == INDENT_HEURISTIC_OPTION;
    break;
  case 'i':
    ignore_case = true;
    break;
  case 'I':
    add_regexp(&ignore_regexp_list, arg);
    break;
  case 'l':
    if (!*PR_PROGRAM)
      try_help(N_("pagination not supported on this host"), nullptr);
    paginate = true;
    // pr is waited for, which an ignored SIGCHLD would prevent.
    signal(SIGCHLD, SIG_DFL);
    break;
  case 'L':
    if (!file_label[0])
      file_label[0] = arg;
    else if (!file_label[1])
      file_label[1] = arg;
    else
      fatal(N_("too many file label options"));
    break;
  case 'n':
    specify_style(style_rcs);
    break;
  case 'N':
    new_file = true;
    break;
  case 'p':
    parse.show_c_function = true;
    add_regexp(&function_regexp_list, "^[[:alpha:]$_]");
    break;
  case 'P':
    unidirectional_new_file = true;
    break;
  case 'q':
    brief = true;
    break;
  case 'r':
    recursive = true;
    break;
  case 's':
    report_identical_files = true;
    break;
  case 'S':
    specify_value(&starting_file, arg, "-S");
    break;
  case 't':
    expand_tabs = true;
    break;
  case 'T':
    initial_tab = true;
    break;
  case 'v':
    print_version();
    check_stdout();
    exit(0);
  case 'w':
    ignore_white_space = ws_all;
    break;
  case 'W': {
    uintmax_t v;
    if (!read_number(arg, &v) || v == 0)
      try_help(N_("invalid width '%s'"), arg);
    if (width && width_given != v)
      fatal(N_("conflicting width options"));
    width_given = v;
    width = limited(v, geometry_limit);
    break;
  }
  case 'x':
    add_exclude(excluded, arg, exclude_options());
    break;
  case 'X':
    if (add_exclude_file(add_exclude, excluded, arg, exclude_options(), '\n') != 0)
      pfatal_with_name(arg);
    break;
  case 'y':
    specify_style(style_side_by_side);
    break;
  case FROM_FILE_OPTION:
    specify_value(&parse.from_file, arg, "--from-file");
    break;
  case TO_FILE_OPTION:
    specify_value(&parse.to_file, arg, "--to-file");
    break;
  case HELP_OPTION:
    usage();
    check_stdout();
    exit(0);
  case HORIZON_LINES_OPTION: {
    uintmax_t v;
    if (!read_number(arg, &v))
      try_help(N_("invalid horizon length '%s'"), arg);
    lin h = limited(v, LIN_MAX);
    if (horizon_lines < h)
      horizon_lines = h;
    break;
  }
  case IGNORE_FILE_NAME_CASE_OPTION:
    ignore_file_name_case = true;
    break;
  case NO_IGNORE_FILE_NAME_CASE_OPTION:
    ignore_file_name_case = false;
    break;
  case LEFT_COLUMN_OPTION:
    left_column = true;
    break;
  case LINE_FORMAT_OPTION:
    specify_style(style_ifdef);
    for (const char *&f : line_format)
      specify_value(&f, arg, "--line-format");
    break;
  case NO_DEREFERENCE_OPTION:
    no_dereference_symlinks = true;
    break;
  case NORMAL_OPTION:
    specify_style(style_normal);
    break;
  case MERJO_MERGE_ASSIST_OPTION:
    specify_style(style_side_by_side);
    merjo_merge_assist = true;
    break;
  case STRIP_TRAILING_CR_OPTION:
    strip_trailing_cr = true;
    break;
  case SUPPRESS_BLANK_EMPTY_OPTION:
    suppress_blank_empty = true;
    break;
  case SUPPRESS_COMMON_LINES_OPTION:
    suppress_common_lines = true;
    break;
  case TABSIZE_OPTION: {
    uintmax_t v;
    if (!read_number(arg, &v) || v == 0)
      try_help(N_("invalid tabsize '%s'"), arg);
    if (tabsize && tabsize_given != v)
      fatal(N_("conflicting tabsize options"));
    tabsize_given = v;
    tabsize = limited(v, geometry_limit);
    break;
  }
  case UNCHANGED_LINE_FORMAT_OPTION:
  case OLD_LINE_FORMAT_OPTION:
  case NEW_LINE_FORMAT_OPTION:
    specify_style(style_ifdef);
    specify_value(&line_format[c - UNCHANGED_LINE_FORMAT_OPTION], arg,
                  line_format_option[c - UNCHANGED_LINE_FORMAT_OPTION]);
    break;
  case UNCHANGED_GROUP_FORMAT_OPTION:
  case OLD_GROUP_FORMAT_OPTION:
  case NEW_GROUP_FORMAT_OPTION:
  case CHANGED_GROUP_FORMAT_OPTION:
    specify_style(style_ifdef);
    specify_value(&group_format[c - UNCHANGED_GROUP_FORMAT_OPTION], arg,
                  group_format_option[c - UNCHANGED_GROUP_FORMAT_OPTION]);
    break;
  case COLOR_OPTION:
    if (!arg || strcmp(arg, "auto") == 0)
      parse.color = color_when::automatic;
    else if (strcmp(arg, "always") == 0)
      parse.color = color_when::always;
    else if (strcmp(arg, "never") == 0)
      parse.color = color_when::never;
    else
      try_help(N_("invalid argument '%s' for '--color'"), arg);
    break;
  case PALETTE_OPTION:
    parse.palette = arg;
    break;
  case ALGORITHM_OPTION:
    if (strcmp(arg, "default") == 0 || strcmp(arg, "minimal") == 0) {
      algorithm = search_algorithm::standard;
      minimal = arg[0] == 'm';
    } else if (strcmp(arg, "patience") == 0) {
      algorithm = search_algorithm::patience;
    } else if (strcmp(arg, "histogram") == 0) {
      algorithm = search_algorithm::histogram;
    } else {
      try_help(N_("invalid argument '%s' for '--algorithm'"), arg);
    }
    break;
  case ANCHORED_OPTION:
    anchored_texts.push_back(arg);
    break;
  default:
    try_help(nullptr, nullptr);
  }
}

} // namespace

void prepare_options()
{
  // Basic syntax with \+ \? operators, [:classes:], intervals, newline as
  // an alternative, and negated lists that never match a newline.
  constexpr reg_syntax_t syntax = RE_BK_PLUS_QM | RE_CHAR_CLASSES | RE_HAT_LISTS_NOT_NEWLINE |
                                  RE_INTERVALS | RE_NEWLINE_ALT | RE_NO_POSIX_BACKTRACKING;
  static_assert(syntax == 0x40b06);
  re_set_syntax(syntax);
  if (!excluded)
    excluded = new_exclude();
}

namespace
{

// The moved-line options, which getopt reports as --color (see the
// option table): --color-moved[=MODE], and --color-moved-ws, whose
// argument may also be the next word.  Returns false for --color itself.
bool handle_moved_option(const char *name, int argc, char **argv)
{
  if (strcmp(name, "color-moved") == 0) {
    if (!parse_color_moved(optarg))
      try_help(N_("invalid argument '%s' for '--color-moved'"), optarg);
    return true;
  }
  if (strcmp(name, "color-moved-ws") != 0)
    return false;
  const char *arg = optarg;
  if (!arg) {
    if (optind >= argc)
      try_help(N_("option '%s' requires an argument"), "--color-moved-ws");
    arg = argv[optind++];
    parse.presentation_words.push_back(argv[optind - 2]);
  }
  if (!parse_color_moved_ws(arg))
    try_help(N_("invalid argument '%s' for '--color-moved-ws'"), arg);
  return true;
}

} // namespace

int parse_options(int argc, char **argv)
{
  const char *shorts = short_option_string();
  const struct option *longs = long_option_array();
  int index = -1;
  for (int c; (c = getopt_long(argc, argv, shorts, longs, &index)) != -1; index = -1) {
    if (!(c == COLOR_OPTION && index >= 0 && handle_moved_option(longs[index].name, argc, argv)))
      handle_option(c, optarg);
    parse.prev_option = c;
    if (c == COLOR_OPTION || c == PALETTE_OPTION) {
      // The option's words are the last one read and, for a separate
      // argument, the one before.
      parse.presentation_words.push_back(argv[optind - 1]);
      if (optarg && optarg == argv[optind - 1] && optind >= 2)
        parse.presentation_words.push_back(argv[optind - 2]);
    }
  }
  return optind;
}

void specify_style(output_style_t style)
{
  if (output_style != style && output_style != style_unset)
    try_help(N_("conflicting output style options"), nullptr);
  output_style = style;
}

void specify_value(const char **slot, const char *value, const char *option)
{
  if (*slot && strcmp(*slot, value) != 0) {
    // TRANSLATORS: an option name such as "--old-line-format", then its value.
    error(0, 0, _("conflicting %s option value '%s'"), option, value);
    try_help(nullptr, nullptr);
  }
  *slot = value;
}

int exclude_options()
{
  return EXCLUDE_WILDCARDS | (ignore_file_name_case ? FNM_CASEFOLD : 0);
}
