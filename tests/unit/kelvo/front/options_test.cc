// kelvo's command line: what each option combination leaves in the
// settings after completion, the option table, and the usage errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "diag.h"
#include "front/exclude.h"
#include "front/front.h"

namespace
{

// Parses and completes one command line (program name added in front).
void run_line(std::vector<std::string> args)
{
  // The settings keep pointers into these strings, such as file_label and starting_file, so both
  // containers are static. Each call replaces them, which means a test must read the settings of
  // one command line before it runs the next.
  static std::vector<std::string> keep; // argv must outlive the settings
  keep = std::move(args);
  keep.insert(keep.begin(), "kelvo");
  static std::vector<char *> argv;
  argv.clear();
  // The pointers are taken only after the program name is in place. Inserting at the front moves
  // the strings, and a short string holds its characters inside the object, so pointers taken
  // earlier would no longer fit their words.
  for (std::string &a : keep)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  program_name = "kelvo";
  // The settings are globals and one process runs many command lines, so each one starts from the
  // defaults here. Without this an option from one table row would still be in force in the next.
  reset_settings();
  prepare_options();
  int first = parse_options(static_cast<int>(keep.size()), argv.data());
  // The first operand's index bounds the words handed over: they start after the program name and
  // stop before the operands. For a -u b the parser moves the option to the front and returns 2,
  // so one word, -u, is passed on.
  complete_settings(argv.data() + 1, first - 1);
}

// The settings expected after completion, not as typed: the horizon is never below the context, so
// -U 5 with --horizon-lines=2 gives 5 for both, while --horizon-lines=9 with -u leaves 3 and 9.
struct ContextRow {
  std::vector<std::string> args;
  output_style_t style;
  lin context;
  lin horizon;
};

class ContextTable : public testing::TestWithParam<ContextRow>
{
};

TEST_P(ContextTable, StyleAndContext)
{
  run_line(GetParam().args);
  EXPECT_EQ(output_style, GetParam().style);
  EXPECT_EQ(context, GetParam().context);
  EXPECT_EQ(horizon_lines, GetParam().horizon);
}

// Several lengths do not simply override each other. The larger of -C 1 and the 3 lines of a bare
// -c wins, whatever the order. A digit option can lower the bare default (-c -1 gives 1) but only
// raise an explicit length: -C 7 -5 stays 7, -C 2 -5 becomes 5. Digits in adjacent words join, so
// -1 -2 is 12, and another option between them starts the number afresh. Digits alone select no
// style and leave the context at 0. Numbers too large for lin settle at LIN_MAX.
INSTANTIATE_TEST_SUITE_P(
    Options, ContextTable,
    testing::Values(ContextRow{{}, style_normal, 0, 0}, ContextRow{{"-c"}, style_context, 3, 3},
                    ContextRow{{"-c", "-C", "5"}, style_context, 5, 5},
                    ContextRow{{"-C", "1", "-c"}, style_context, 3, 3},
                    ContextRow{{"-c", "-1"}, style_context, 1, 1},
                    ContextRow{{"-C", "7", "-5"}, style_context, 7, 7},
                    ContextRow{{"-C", "2", "-5"}, style_context, 5, 5},
                    ContextRow{{"-u", "-1", "-2"}, style_unified, 12, 12},
                    ContextRow{{"-u", "-12"}, style_unified, 12, 12},
                    ContextRow{{"-u", "-1", "-a", "-2"}, style_unified, 2, 2},
                    ContextRow{{"-5"}, style_normal, 0, 0}, ContextRow{{"-p"}, style_context, 3, 3},
                    ContextRow{{"-p", "-1"}, style_context, 1, 1},
                    ContextRow{{"-p", "-u"}, style_unified, 3, 3},
                    ContextRow{{"-U", "0"}, style_unified, 0, 0},
                    ContextRow{{"--context"}, style_context, 3, 3},
                    ContextRow{{"--unified=7"}, style_unified, 7, 7},
                    ContextRow{{"-c", "-c"}, style_context, 3, 3},
                    ContextRow{{"-C", "99999999999999999999999"}, style_context, LIN_MAX, LIN_MAX},
                    ContextRow{{"-c", "-99999999999999999999"}, style_context, LIN_MAX, LIN_MAX},
                    ContextRow{{"-U", "5", "--horizon-lines=2"}, style_unified, 5, 5},
                    ContextRow{{"--horizon-lines=9", "-u"}, style_unified, 3, 9},
                    ContextRow{{"-e"}, style_ed, 0, 0}, ContextRow{{"-f"}, style_forward_ed, 0, 0},
                    ContextRow{{"-n"}, style_rcs, 0, 0},
                    ContextRow{{"--normal", "--normal"}, style_normal, 0, 0},
                    ContextRow{{"-y"}, style_side_by_side, 0, 0}));

// The modes are ranked instead of the last one winning. -E and -Z combine into a mode of their
// own, -b replaces either or both of them, and -w replaces everything, in whatever order they are
// given.
TEST(Options, WhiteSpaceModes)
{
  struct {
    std::vector<std::string> args;
    ws_mode_t want;
  } rows[] = {
      {{}, ws_none},
      {{"-E"}, ws_tab_expansion},
      {{"-Z"}, ws_trailing},
      {{"-E", "-Z"}, ws_tab_and_trailing},
      {{"-b"}, ws_space_change},
      {{"-b", "-E"}, ws_space_change},
      {{"-E", "-b", "-Z"}, ws_space_change},
      {{"-w", "-b"}, ws_all},
      {{"-b", "-w"}, ws_all},
      {{"-w", "-E"}, ws_all},
  };
  for (auto &r : rows) {
    run_line(r.args);
    EXPECT_EQ(ignore_white_space, r.want) << testing::PrintToString(r.args);
  }
}

// Without -t the second column starts on a tab stop: 64 with tabs of 8, 68 with tabs of 4. With -t
// any column will do, hence 67. The half width is the smaller of that column less 3 and the width
// left after it: for 130 columns min(61, 66) = 61, and with -t min(64, 63) = 63. When no room is
// left, as with width 4, the half is 0 and the second column falls back to the width. Repeating
// the same width is no conflict.
TEST(Options, SideBySideGeometry)
{
  struct {
    std::vector<std::string> args;
    lin half, column2;
  } rows[] = {
      {{"-y"}, 61, 64},
      {{"-y", "-t"}, 63, 67},
      {{"--tabsize=4", "-y"}, 62, 68},
      {{"-W", "4", "-y"}, 0, 4},
      {{"-W", "80", "-W", "80"}, 37, 40},
      {{"-W", "99999999999999999999999", "--tabsize=99999999999999999999"}, 0, LIN_MAX / 4},
  };
  for (auto &r : rows) {
    run_line(r.args);
    EXPECT_EQ(merjo_half_width, r.half) << testing::PrintToString(r.args);
    EXPECT_EQ(merjo_column2_offset, r.column2) << testing::PrintToString(r.args);
  }
  // The last row left very large values behind, so finding the defaults here also shows that a run
  // takes nothing over from the one before it.
  run_line({});
  EXPECT_EQ(tabsize, 8);
  EXPECT_EQ(width, 130);
}

// Formats that were not given are derived from those that were. An unset changed-group format is
// the old format followed by the new one, so --old-group-format=X yields X%>. A changed-group
// format given alone also serves for the old and new groups. Any of these options selects the
// ifdef style without -D.
TEST(Options, IfdefFormats)
{
  struct {
    std::vector<std::string> args;
    // In the order unchanged, old, new, changed.
    const char *group[4];
    // In the order unchanged, old, new; a changed group has no line format of its own because it
    // is written from old and new lines.
    const char *line[3];
  } rows[] = {
      {{"-D", "FOO"},
       {"%=", "#ifndef FOO\n%<#endif /* ! FOO */\n", "#ifdef FOO\n%>#endif /* FOO */\n",
        "#ifndef FOO\n%<#else /* FOO */\n%>#endif /* FOO */\n"},
       {"%l\n", "%l\n", "%l\n"}},
      {{"-D", "FOO", "-D", "FOO"},
       {"%=", "#ifndef FOO\n%<#endif /* ! FOO */\n", "#ifdef FOO\n%>#endif /* FOO */\n",
        "#ifndef FOO\n%<#else /* FOO */\n%>#endif /* FOO */\n"},
       {"%l\n", "%l\n", "%l\n"}},
      {{"--changed-group-format=C"}, {"%=", "C", "C", "C"}, {"%l\n", "%l\n", "%l\n"}},
      {{"--old-group-format=X"}, {"%=", "X", "%>", "X%>"}, {"%l\n", "%l\n", "%l\n"}},
      {{"--new-group-format=Y", "--unchanged-group-format="},
       {"", "%<", "Y", "%<Y"},
       {"%l\n", "%l\n", "%l\n"}},
      {{"--line-format=L", "--old-line-format=L"}, {"%=", "%<", "%>", "%<%>"}, {"L", "L", "L"}},
      {{"--unchanged-line-format=U", "--new-line-format=N"},
       {"%=", "%<", "%>", "%<%>"},
       {"U", "%l\n", "N"}},
  };
  for (auto &r : rows) {
    run_line(r.args);
    ASSERT_EQ(output_style, style_ifdef);
    for (int i = 0; i < 4; i++)
      EXPECT_STREQ(group_format[i], r.group[i]) << testing::PrintToString(r.args) << i;
    for (int i = 0; i < 3; i++)
      EXPECT_STREQ(line_format[i], r.line[i]) << testing::PrintToString(r.args) << i;
  }
}

// The first flag holds when equal input would print nothing: not for -y or -D, unless common lines
// are suppressed or an unchanged format is empty. The second needs -q and no option that
// disregards some difference, since with one of those, files with different bytes may still count
// as equal. Options such as -a, -t and -F do not affect it.
TEST(Options, DerivedFlags)
{
  struct {
    std::vector<std::string> args;
    bool no_output, binary;
  } rows[] = {
      {{}, true, false},
      {{"-u"}, true, false},
      {{"-y"}, false, false},
      {{"-y", "--suppress-common-lines"}, true, false},
      {{"-D", "X"}, false, false},
      {{"--unchanged-group-format="}, true, false},
      {{"-D", "X", "--unchanged-line-format="}, true, false},
      {{"--unchanged-group-format=%=", "--unchanged-line-format=x"}, false, false},
      {{"-q"}, true, true},
      {{"-q", "-B"}, true, false},
      {{"-q", "-i"}, true, false},
      {{"-q", "-w"}, true, false},
      {{"-q", "-E"}, true, false},
      {{"-q", "--strip-trailing-cr"}, true, false},
      {{"-q", "-I", "x"}, true, false},
      {{"-q", "-I", "a\\("}, true, true}, // a rejected pattern is not in force
      {{"-q", "-a", "-t", "-F", "x"}, true, true},
  };
  for (auto &r : rows) {
    run_line(r.args);
    EXPECT_EQ(no_kelvo_means_no_output, r.no_output) << testing::PrintToString(r.args);
    EXPECT_EQ(files_can_be_treated_as_binary, r.binary) << testing::PrintToString(r.args);
  }
}

// The traditional date is used only for context style while LC_TIME is C or POSIX. Every other
// style or locale tried here gets the ISO form with a fraction and a zone.
TEST(Options, TimeFormatInTheCLocale)
{
  run_line({"-c"});
  EXPECT_STREQ(time_format, "%a %b %e %T %Y");
  run_line({"-u"});
  EXPECT_STREQ(time_format, "%Y-%m-%d %H:%M:%S.%N %z");
  run_line({});
  EXPECT_STREQ(time_format, "%Y-%m-%d %H:%M:%S.%N %z");
  setlocale(LC_TIME, "POSIX");
  run_line({"-c"});
  EXPECT_STREQ(time_format, "%a %b %e %T %Y");
  // The result is kept because the system may lack this locale; setlocale then returns null and
  // leaves the old one in force, which would make the last expectation meaningless.
  bool named = setlocale(LC_TIME, "C.UTF-8") != nullptr;
  run_line({"-c"});
  // The locale belongs to the whole process, so it is put back before the skip below can leave the
  // test. The format was already chosen during the run above, so it can still be checked
  // afterwards.
  setlocale(LC_TIME, "C");
  if (!named)
    GTEST_SKIP() << "no C.UTF-8 locale";
  EXPECT_STREQ(time_format, "%Y-%m-%d %H:%M:%S.%N %z");
}

// Only the option words are kept, each with a space in front, and operands are left out; a word
// after -- is an operand even if it looks like an option. An empty argument becomes '' so that it
// is not lost, and a quote inside a word closes the quoting, is escaped and reopens it: it's
// becomes 'it'\''s'. The characters ~ and # matter only at the start of a word and { only on its
// own, so a{b#~ stays bare.
TEST(Options, SwitchStringQuotesForTheShell)
{
  struct {
    std::vector<std::string> args;
    const char *want;
  } rows[] = {
      {{"a", "b"}, ""},
      {{"-r", "--width=80", "a", "b"}, " -r '--width=80'"},
      {{"a", "-u", "b"}, " -u"},
      {{"-L", "it's", "-L", "", "a", "b"}, " -L 'it'\\''s' -L ''"},
      {{"-L", "~x", "-L", "#y", "a"}, " -L '~x' -L '#y'"},
      {{"-S", "{", "-x", "a{b#~", "a"}, " -S '{' -x a{b#~"},
      {{"-I", "a b", "-F", "x\ty", "--", "-a"}, " -I 'a b' -F 'x\ty' --"},
      {{"-x", "*.o", "-x", "$HOME", "-x", "a|b", "-x", "q?", "-x", "[x]"},
       " -x '*.o' -x '$HOME' -x 'a|b' -x 'q?' -x '[x]'"},
      {{"-x", "a%b+c,d.e/f:g@h_i]"}, " -x a%b+c,d.e/f:g@h_i]"},
  };
  for (auto &r : rows) {
    run_line(r.args);
    EXPECT_STREQ(switch_string, r.want) << testing::PrintToString(r.args);
  }
}

// True if the pattern is found anywhere in the line. re_search returns the offset of the match and
// a negative value for no match or an error, so a match at offset 0 counts too. It wants a
// non-const buffer, hence the copy; the copy shares the compiled pattern with the original and
// must not be freed.
bool matches(const re_pattern_buffer &re, const char *line)
{
  re_pattern_buffer copy = re;
  return re_search(&copy, line, static_cast<regoff_t>(strlen(line)), 0,
                   static_cast<regoff_t>(strlen(line)), nullptr) >= 0;
}

TEST(Options, PatternListsKeepTheAcceptedPatterns)
{
  // The rejected first pattern leaves no trace: b stands alone, without a leading \|, and does not
  // count as one of several.
  run_line({"-I", "a\\(", "-I", "b"});
  EXPECT_STREQ(ignore_regexp_list.pattern_text, "b");
  EXPECT_FALSE(ignore_regexp_list.has_several);
  ASSERT_TRUE(regexp_active(ignore_regexp));
  EXPECT_TRUE(matches(ignore_regexp, "xbx"));

  run_line({"-I", "a", "-I", "b\\("});
  EXPECT_STREQ(ignore_regexp_list.pattern_text, "a");
  ASSERT_TRUE(regexp_active(ignore_regexp));
  EXPECT_TRUE(matches(ignore_regexp, "a"));
  EXPECT_FALSE(matches(ignore_regexp, "b"));

  // Accepted patterns are joined with \| into one alternation: 1 + 2 + 1 + 2 + 4 = 10 characters,
  // which fit the 16 allocated with their terminating null.
  run_line({"-I", "a", "-I", "b", "-I", "c\\+d"});
  EXPECT_STREQ(ignore_regexp_list.pattern_text, "a\\|b\\|c\\+d");
  EXPECT_EQ(ignore_regexp_list.text_length, strlen("a\\|b\\|c\\+d"));
  EXPECT_EQ(ignore_regexp_list.text_allocated, 16u);
  EXPECT_TRUE(ignore_regexp_list.has_several);
  EXPECT_TRUE(matches(ignore_regexp, "b"));
  EXPECT_TRUE(matches(ignore_regexp, "xccccd"));
  EXPECT_FALSE(matches(ignore_regexp, "xd"));
  // The -F patterns are a separate list, so -I alone leaves it inactive.
  EXPECT_FALSE(regexp_active(function_regexp));

  // -p brings a function pattern of its own, which accepts a line starting with a letter or $ but
  // not an indented one. The ignore patterns of the previous run must be gone as well.
  run_line({"-p"});
  ASSERT_TRUE(regexp_active(function_regexp));
  EXPECT_TRUE(matches(function_regexp, "main()"));
  EXPECT_TRUE(matches(function_regexp, "$x"));
  EXPECT_FALSE(matches(function_regexp, " indented"));
  EXPECT_FALSE(regexp_active(ignore_regexp));

  // Case stays significant with -i; [^x] never matches a newline.
  run_line({"-i", "-F", "Abc", "-I", "^[^x]$"});
  EXPECT_FALSE(matches(function_regexp, "abc"));
  EXPECT_FALSE(matches(ignore_regexp, "\n"));
  EXPECT_TRUE(matches(ignore_regexp, "y"));
}

TEST(Options, OtherSettings)
{
  run_line({"-L",
            "x",
            "-a",
            "-N",
            "-P",
            "-r",
            "-s",
            "-d",
            "-H",
            "--no-dereference",
            "-T",
            "--ignore-file-name-case",
            "--left-column",
            "--suppress-blank-empty",
            "-S",
            "s",
            "--from-file=F",
            "--strip-trailing-cr",
            "-h",
            "--binary",
            "--inhibit-hunk-merge"});
  EXPECT_STREQ(file_label[0], "x");
  EXPECT_EQ(file_label[1], nullptr);
  EXPECT_TRUE(text && new_file && unidirectional_new_file && recursive && report_identical_files);
  EXPECT_TRUE(minimal && speed_large_files && no_dereference_symlinks && initial_tab);
  EXPECT_TRUE(ignore_file_name_case && left_column && suppress_blank_empty && strip_trailing_cr);
  EXPECT_STREQ(starting_file, "s");
  EXPECT_STREQ(parse.from_file, "F");
  EXPECT_EQ(parse.to_file, nullptr);
  // The case option for file names also carries over to exclusion patterns by adding FNM_CASEFOLD;
  // the run below turns it off again and expects the plain wildcard flags.
  EXPECT_EQ(exclude_options(), EXCLUDE_WILDCARDS | FNM_CASEFOLD);

  // The later of two opposite options wins, the merge assist selects side by side without -y, and
  // labels fill their slots in order, whether spelled long or short.
  run_line({"--ignore-file-name-case", "--no-ignore-file-name-case", "--merjo-merge-assist",
            "--label=a", "-Lb"});
  EXPECT_FALSE(ignore_file_name_case);
  EXPECT_EQ(exclude_options(), EXCLUDE_WILDCARDS);
  EXPECT_EQ(output_style, style_side_by_side);
  EXPECT_TRUE(merjo_merge_assist);
  EXPECT_STREQ(file_label[0], "a");
  EXPECT_STREQ(file_label[1], "b");
}

TEST(OptionTable, FeedsTheParser)
{
  // The short options, in any order.
  std::string shorts = short_option_string();
  std::string want = "0123456789abBcC:dD:eEfF:hHiI:lL:nNpPqrsS:tTuU:vwW:x:X:yZ";
  // Each option letter with its ':' when it takes an argument, sorted.
  auto letters = [](const std::string &s) {
    std::vector<std::string> v;
    for (size_t i = 0; i < s.size(); i++) {
      bool takes_arg = i + 1 < s.size() && s[i + 1] == ':';
      // The colon stays with its letter, so sorting cannot separate them: bC:d gives b, C: and d.
      // The step below then skips the colon. A doubled colon would leave an entry of its own and
      // fail the comparison.
      v.push_back(s.substr(i, takes_arg ? 2 : 1));
      i += takes_arg;
    }
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(letters(shorts), letters(want));

  // Long options without a short form have values from 128 up, clear of the ASCII letters; the
  // others return the letter of their short form. --context and --unified may omit the length
  // although -C and -U require one.
  struct {
    const char *name;
    int has_arg, value;
  } rows[] = {
      {"binary", no_argument, 128},
      {"from-file", required_argument, 129},
      {"help", no_argument, 130},
      {"horizon-lines", required_argument, 131},
      {"ignore-file-name-case", no_argument, 132},
      {"inhibit-hunk-merge", no_argument, 133},
      {"left-column", no_argument, 134},
      {"line-format", required_argument, 135},
      {"no-dereference", no_argument, 136},
      {"no-ignore-file-name-case", no_argument, 137},
      {"normal", no_argument, 138},
      {"merjo-merge-assist", no_argument, 139},
      {"strip-trailing-cr", no_argument, 140},
      {"suppress-blank-empty", no_argument, 141},
      {"suppress-common-lines", no_argument, 142},
      {"tabsize", required_argument, 143},
      {"to-file", required_argument, 144},
      {"unchanged-line-format", required_argument, 145},
      {"old-line-format", required_argument, 146},
      {"new-line-format", required_argument, 147},
      {"unchanged-group-format", required_argument, 148},
      {"old-group-format", required_argument, 149},
      {"new-group-format", required_argument, 150},
      {"changed-group-format", required_argument, 151},
      {"color", optional_argument, 152},
      {"palette", required_argument, 153},
      {"indent-heuristic", no_argument, 154},
      {"no-indent-heuristic", no_argument, 155},
      {"context", optional_argument, 'C'},
      {"unified", optional_argument, 'U'},
      {"label", required_argument, 'L'},
      {"speed-large-files", no_argument, 'H'},
      {"unidirectional-new-file", no_argument, 'P'},
      {"forward-ed", no_argument, 'f'},
      {"version", no_argument, 'v'},
      {"exclude-from", required_argument, 'X'},
  };
  size_t count = 0;
  for (const struct option *o = long_option_array(); o->name; o++)
    count++;
  // The rows name only part of the table, so the total catches an entry added or lost among the
  // rest.
  EXPECT_EQ(count, 61u);
  for (auto &r : rows) {
    const struct option *o = long_option_array();
    // The search also stops at the entry with a null name that ends the table, so an absent option
    // fails the assertion below before its other fields are compared.
    while (o->name && strcmp(o->name, r.name) != 0)
      o++;
    ASSERT_NE(o->name, nullptr) << r.name;
    EXPECT_EQ(o->has_arg, r.has_arg) << r.name;
    EXPECT_EQ(o->val, r.value) << r.name;
  }
}

struct ErrorRow {
  std::vector<std::string> args;
  const char *message; // start of the first diagnostic, after "kelvo: "
};

class UsageErrors : public testing::TestWithParam<ErrorRow>
{
};

// EXPECT_EXIT runs the command line in a child process, so the exit does not end the test program
// and the parent's settings are untouched.
TEST_P(UsageErrors, EndWithStatus2)
{
  std::string pattern = std::string("kelvo: ") + GetParam().message;
  // Regex metacharacters of the messages are matched literally.
  std::string quoted;
  for (char c : pattern) {
    if (strchr("\\^$.|?*+()[]{}", c))
      quoted += '\\';
    quoted += c;
  }
  EXPECT_EXIT(run_line(GetParam().args), testing::ExitedWithCode(2), quoted);
}

// A repeated option conflicts only when its value differs, so -W 80 -W 90 fails where 80 twice was
// accepted. -D sets the group formats itself and therefore clashes with a later, different
// --old-group-format. An empty length in --unified= is an error and not the default of 3, and a
// width or tab size must be at least 1 although a context of 0 is valid.
INSTANTIATE_TEST_SUITE_P(
    Options, UsageErrors,
    testing::Values(ErrorRow{{"-c", "-u"}, "conflicting output style options"},
                    ErrorRow{{"-y", "--normal"}, "conflicting output style options"},
                    ErrorRow{{"-D", "X", "-e"}, "conflicting output style options"},
                    ErrorRow{{"-C", "3x"}, "invalid context length '3x'"},
                    ErrorRow{{"--unified="}, "invalid context length ''"},
                    ErrorRow{{"-W", "0"}, "invalid width '0'"},
                    ErrorRow{{"-W", "8x"}, "invalid width '8x'"},
                    ErrorRow{{"-W", "80", "-W", "90"}, "conflicting width options"},
                    ErrorRow{{"--tabsize=0"}, "invalid tabsize '0'"},
                    ErrorRow{{"--tabsize=4", "--tabsize=5"}, "conflicting tabsize options"},
                    ErrorRow{{"--horizon-lines=x"}, "invalid horizon length 'x'"},
                    ErrorRow{{"-D", "FOO", "-D", "BAR"},
                             "conflicting -D option value '#ifndef BAR\n%<#endif /* ! BAR"},
                    ErrorRow{{"-D", "FOO", "--old-group-format=X"},
                             "conflicting --old-group-format option value 'X'"},
                    ErrorRow{{"--line-format=L", "--old-line-format=M"},
                             "conflicting --old-line-format option value 'M'"},
                    ErrorRow{{"-S", "a", "-S", "b"}, "conflicting -S option value 'b'"},
                    ErrorRow{{"--to-file=a", "--to-file=b"},
                             "conflicting --to-file option value 'b'"},
                    ErrorRow{{"-L", "x", "-L", "y", "-L", "z"}, "too many file label options"},
                    ErrorRow{{"--bogus"}, "unrecognized option '--bogus'"},
                    ErrorRow{{"-C"}, "option requires an argument -- 'C'"}));

// Slashes where the two parts meet shrink to exactly one: a/b/ and //x give a/b/x. An empty
// directory adds none, since x would otherwise become the absolute /x, while an empty name still
// leaves the slash, as in a/.
TEST(FileNames, Concat)
{
  struct {
    const char *dir, *name, *want;
  } rows[] = {
      {"a", "x", "a/x"}, {"a//", "x", "a/x"}, {"a", "/x", "a/x"},       {"/", "x", "/x"},
      {"", "x", "x"},    {"//", "x", "/x"},   {"a/b/", "//x", "a/b/x"}, {"a", "", "a/"},
  };
  for (auto &r : rows) {
    char *got = file_name_concat(r.dir, r.name);
    EXPECT_STREQ(got, r.want) << r.dir << " + " << r.name;
    // The joined name is allocated for the caller, who has to free it.
    free(got);
  }
}

} // namespace
