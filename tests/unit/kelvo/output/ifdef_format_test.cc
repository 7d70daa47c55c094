// The if-then-else format language on hand-built groups: group
// directives, conditionals, printf specs, character literals, malformed
// directives, line formats and their block-write paths.
#include <clocale>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "ifdef_fixture.h"
#include "output/ifdef.h"

namespace
{

struct format_case {
  const char *format;
  lin begin0, end0, begin1, end1;
  std::string expected;
};

class IfdefFormat : public ::testing::TestWithParam<format_case>
{
};

// Old file: 300 prefix lines, then a b c; new file likewise, then x y z w.
// Line index i is line number i + 301.
std::string run_group(const char *format, lin b0, lin e0, lin b1, lin e1)
{
  static test_file old_file(std::string(300, '\n') + "a\nb\nc\n", 300);
  static test_file new_file(std::string(300, '\n') + "x\ny\nz\nw\n", 300);
  line_format[unchanged_class] = "=%l\n";
  line_format[old_class] = "<%l\n";
  line_format[new_class] = ">%l\n";
  expand_tabs = false;
  captured_output out;
  const line_group groups[2] = {{&old_file.file, b0, e0}, {&new_file.file, b1, e1}};
  const char *end = format_group(outfile, format, '\0', groups);
  EXPECT_EQ(end, format + strlen(format));
  return out.text();
}

TEST_P(IfdefFormat, WritesGroups)
{
  const format_case &c = GetParam();
  EXPECT_EQ(run_group(c.format, c.begin0, c.end0, c.begin1, c.end1), c.expected) << c.format;
}

INSTANTIATE_TEST_SUITE_P(
    Directives, IfdefFormat,
    ::testing::Values(
        // Lines through the line formats; ordinary text around them.
        format_case{"[%<|%>|%=]", 0, 2, 1, 4, "[<a\n<b\n|>y\n>z\n>w\n|=a\n=b\n]"},
        format_case{"%%%%<", 0, 1, 0, 0, "%%<"}, format_case{"\\n", 0, 0, 0, 0, "\\n"},
        // Group letters, lower case old, upper case new; empty groups.
        format_case{"%de %df %dl %dm %dn", 1, 3, 0, 0, "301 302 303 304 2"},
        format_case{"%dE %dF %dL %dM %dN", 0, 0, 0, 4, "300 301 304 305 4"},
        format_case{"%dF %dL %dN", 0, 0, 2, 2, "303 302 0"},
        format_case{"%de %dn", -300, -300, 0, 0, "0 0"},
        // Flags, width, precision and conversions.
        format_case{"[%5dF][%-5dF][%05dF][%.4dF][%8.4dF]", 0, 0, 0, 0,
                    "[  301][301  ][00301][0301][    0301]"},
        format_case{"[%-3xf][%X][%XF][%oF][%'dF][%-0'5dF][%.dn]", 0, 0, 0, 0,
                    "[12d][%X][12D][455][301][301  ][]"},
        // Conditionals, nested ones, and parts left open at the end.
        format_case{"%(N=0?none:%dN added)", 0, 0, 1, 1, "none"},
        format_case{"%(N=0?none:%dN added)", 0, 0, 1, 4, "3 added"},
        format_case{"%(n=N?same:diff)!", 0, 2, 0, 2, "same!"},
        format_case{"%(2=n?%(N=1?one:%(N=2?two:many)):no)", 0, 2, 0, 3, "many"},
        format_case{"%(2=n?%(N=1?one:%(N=2?two:many)):no)", 0, 2, 0, 2, "two"},
        format_case{"%(1=n?%(N=1?one:two):no)", 0, 2, 0, 1, "no"},
        format_case{"%(0=0?yes", 0, 0, 0, 0, "yes"}, format_case{"%(0=1?yes:no", 0, 0, 0, 0, "no"},
        format_case{"%(0=0?a%c':'b:c%c')'d)e", 0, 0, 0, 0, "a:be"},
        format_case{"%(0=1?a%c':'b:c%c')'d)e", 0, 0, 0, 0, "c)de"},
        format_case{"%(007=7?%<:%>)", 0, 1, 0, 1, "<a\n"},
        // Character literals.
        format_case{"%c'\\101'%c'x'%c'%'%c'\\7'", 0, 0, 0, 0, "Ax%\a"},
        format_case{"%c'\\0'|", 0, 0, 0, 0, std::string("\0|", 2)},
        // Flags, width and precision do not apply to a character.
        format_case{"%-5c'x'%05.2c'\\101'", 0, 0, 0, 0, "xA"},
        format_case{"%c'\\777'", 0, 0, 0, 0, "\xff"},
        // Malformed directives: the "%" and the rest come out as text.
        format_case{"%c'\\1234'", 0, 0, 0, 0, "%c'\\1234'"},
        format_case{"%c''", 0, 0, 0, 0, "%c''"}, format_case{"%c'\\'", 0, 0, 0, 0, "%c'\\'"},
        format_case{"%c'\\8'", 0, 0, 0, 0, "%c'\\8'"}, format_case{"%c'ab'", 0, 0, 0, 0, "%c'ab'"},
        format_case{"%cx", 0, 0, 0, 0, "%cx"}, format_case{"%c'", 0, 0, 0, 0, "%c'"},
        format_case{"%c'\\1", 0, 0, 0, 0, "%c'\\1"},
        format_case{"%dq %dZ %5.2s %q", 0, 0, 0, 0, "%dq %dZ %5.2s %q"},
        format_case{"%(X=0?a:b)", 0, 0, 0, 0, "%(X=0?a:b)"},
        format_case{"%(0-0?a:b)", 0, 0, 0, 0, "%(0-0?a:b)"},
        format_case{"%(0=0:a:b)", 0, 0, 0, 0, "%(0=0:a:b)"},
        format_case{"%(99999999999999999999=0?a:b)", 0, 0, 0, 0, "%(99999999999999999999=0?a:b)"},
        format_case{"%(9223372036854775807=9223372036854775807?max:no)", 0, 0, 0, 0, "max"},
        format_case{"%(", 0, 0, 0, 0, "%("}, format_case{"end %", 0, 0, 0, 0, "end %"},
        format_case{"%5", 0, 0, 0, 0, "%5"}, format_case{"%d", 0, 0, 0, 0, "%d"}));

TEST(IfdefFormat, StopsAtTheStopCharacterOrTheEnd)
{
  static test_file f("a\n");
  const line_group groups[2] = {{&f.file, 0, 0}, {&f.file, 0, 0}};
  const char *text = "ab:cd";
  EXPECT_EQ(format_group(nullptr, text, ':', groups), text + 2);
  EXPECT_EQ(format_group(nullptr, text, ')', groups), text + 5);
  // A colon inside a nested conditional does not end the outer part.
  const char *nested = "%(0=0?x:y):z";
  EXPECT_EQ(format_group(nullptr, nested, ':', groups), nested + 10);
}

TEST(IfdefFormat, ThousandsSeparatorFollowsTheLocale)
{
  if (!setlocale(LC_NUMERIC, "en_US.UTF-8"))
    GTEST_SKIP() << "en_US.UTF-8 is not installed";
  static test_file f(std::string(1234566, '\n') + "a\n", 1234566);
  const line_group groups[2] = {{&f.file, 0, 1}, {&f.file, 0, 1}};
  captured_output out;
  format_group(outfile, "%'dF|%'10dL|%dl", '\0', groups);
  setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(out.text(), "1,234,567| 1,234,567|1234567");
}

struct literal_case {
  const char *text; // after the opening quote
  int length;       // consumed, -1 when malformed
  char value;
};

TEST(IfdefFormat, ScansCharacterLiterals)
{
  const literal_case cases[] = {
      {"a'", 2, 'a'},    {"''", -1, 0},       {"", -1, 0},        {"\\101'x", 5, 'A'},
      {"\\0'", 3, '\0'}, {"\\12'", 4, '\n'},  {"\\1234'", -1, 0}, {"\\'", -1, 0},
      {"\\9'", -1, 0},   {"\\400'", 5, '\0'}, {"ab'", -1, 0},     {"\\", -1, 0},
      {"\\17", -1, 0},   {"'", -1, 0},        {"\\\\'", -1, 0},   {"\\''", -1, 0},
  };
  for (const literal_case &c : cases) {
    char value = 'z';
    const char *end = scan_char_literal(c.text, &value);
    if (c.length < 0) {
      EXPECT_EQ(end, nullptr) << c.text;
    } else {
      EXPECT_EQ(end, c.text + c.length) << c.text;
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

struct line_case {
  const char *format;
  const char *text;
  lin begin, end;
  std::string expected;
};

TEST(IfdefFormat, InterpretsLineFormats)
{
  const line_case cases[] = {
      // The block paths, and an incomplete last line under each.
      {"%l\n", "a\nb\nc", 1, 3, "b\nc\n"},
      {"%L", "a\nb\nc", 1, 3, "b\nc"},
      {"%l\n", "a\nb\nc", 1, 1, ""},
      {"%L", "a\nb\nc", 0, 0, ""},
      // Interpreted formats.
      {"%l", "a\nb\nc", 0, 3, "abc"},
      {"-%l\n", "a\n\nc", 0, 3, "-a\n-\n-c\n"},
      {"%dn:%L", "a\nb\nc", 0, 3, "1:a\n2:b\n3:c"},
      {"[%3dn|%-3xn|%.2on]", "a\n", 0, 1, "[  1|1  |01]"},
      {"%dN %dl %c'\\101' %% %q %\n", "a\n", 0, 1, "%dN %dl A % %q %\n"},
      {"%l\\n", "a\nb\n", 0, 2, "a\\nb\\n"},
      {"%l\n%", "a\nb\n", 0, 2, "a\n%b\n%"},
      {"", "a\nb\n", 0, 2, ""},
  };
  expand_tabs = false;
  for (const line_case &c : cases) {
    test_file f(c.text);
    const line_group group{&f.file, c.begin, c.end};
    captured_output out;
    print_ifdef_lines(outfile, c.format, &group);
    EXPECT_EQ(out.text(), c.expected) << c.format;
  }
}

TEST(IfdefFormat, LineFormatsUseNumbersOfTheirOwnFile)
{
  test_file f(std::string(41, '\n') + "a\nb\n", 41);
  const line_group group{&f.file, 0, 2};
  captured_output out;
  print_ifdef_lines(outfile, "%dn%c':'%l;", &group);
  EXPECT_EQ(out.text(), "42:a;43:b;");
}

} // namespace

namespace
{

// Random formats built from pieces of directives: the scanner stays
// inside the text (checked by the sanitizer build), stops at its end, and
// parsing without output ends where writing ends, also inside
// conditionals.
TEST(IfdefFormat, RandomFormatsStayInsideTheText)
{
  static const char *const pieces[] = {
      "%", "%%", "%(", "n=", "N=",   "0?", "2?", "1",    "=",      "?",      ":",     ")",
      "(", "%c", "'",  "\\", "101'", "7",  "%d", "%-3x", "%'05",   ".2",     "X",     "f",
      "L", "e",  "M",  "%<", "%>",   "%=", "a",  "b",    "%(n=N?", "%(N=0?", "%c':'", "%c')'"};
  constexpr size_t piece_count = sizeof pieces / sizeof pieces[0];
  static test_file old_file("a\nb\nc\n"), new_file("x\ny\n");
  const line_group groups[2] = {{&old_file.file, 0, 2}, {&new_file.file, 1, 2}};
  line_format[unchanged_class] = line_format[old_class] = line_format[new_class] = "%dn%l\n";
  expand_tabs = false;
  unsigned state = 12345;
  for (int round = 0; round < 20000; round++) {
    std::string format;
    for (int i = round % 12; 0 < i; i--) {
      state = state * 1103515245 + 12345;
      format += pieces[(state >> 16) % piece_count];
    }
    // A heap copy, so that reading past the end is caught.
    std::unique_ptr<char[]> text(new char[format.size() + 1]);
    memcpy(text.get(), format.c_str(), format.size() + 1);
    captured_output out;
    const char *end = text.get() + format.size();
    ASSERT_EQ(format_group(outfile, text.get(), '\0', groups), end) << format;
    ASSERT_EQ(format_group(nullptr, text.get(), '\0', groups), end) << format;
    for (char stop : {':', ')'}) {
      const char *written = format_group(outfile, text.get(), stop, groups);
      ASSERT_EQ(format_group(nullptr, text.get(), stop, groups), written) << format;
    }
  }
}

} // namespace

namespace
{

// With an empty line format the lines of the identical prefix need not be
// in the line table: nothing may be read for them.
TEST(IfdefFormat, EmptyLineFormatReadsNoLine)
{
  std::vector<const char *> starts{"a\n", nullptr}; // on the heap, watched by the sanitizer
  input_file file{};
  file.line_starts = starts.data(); // no slots for the prefix lines
  file.prefix_line_count = 1000;
  file.known_line_count = 0;
  const line_group group{&file, -1000, 0};
  captured_output out;
  print_ifdef_lines(outfile, "", &group);
  EXPECT_EQ(out.text(), "");
}

} // namespace
