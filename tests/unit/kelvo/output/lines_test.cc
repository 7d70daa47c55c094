// The line writer and the range printer: prefixes, tab expansion,
// carriage returns, backspaces and the missing-newline marker.
#include "output_fixture.h"

namespace
{

// One row of the table below. The name becomes the suffix of the test's name, so it must be unique
// and made of letters, digits or underscores. A null flag and an empty one are different cases: an
// incomplete line gets the marker after the first but not after the second.
struct line_case {
  const char *name;
  const char *flag; // null for no flag
  bool initial_tab, suppress_blank_empty, expand_tabs;
  lin tabsize;
  std::string line;
  std::string expected;
};

// Starts with a newline because it also has to end the incomplete line it follows.
const std::string marker = "\n\\ No newline at end of file\n";

class OutputLine : public testing::TestWithParam<line_case>
{
};

TEST_P(OutputLine, Writes)
{
  const line_case &c = GetParam();
  // Covers the settings that a row does not carry, so that nothing set by an earlier test leaks
  // in.
  reset_output_settings();
  initial_tab = c.initial_tab;
  suppress_blank_empty = c.suppress_blank_empty;
  expand_tabs = c.expand_tabs;
  tabsize = c.tabsize;
  // Reading stores a newline after an incomplete last line.
  std::string data = c.line;
  input_file file{};
  // Must be worked out before the newline is added; the empty() test comes first because back() on
  // an empty string is undefined.
  file.lacks_final_newline = data.empty() || data.back() != '\n';
  if (file.lacks_final_newline)
    data += '\n';
  // Taken only after the append above, which may move the string's storage.
  file.contents = reinterpret_cast<word *>(data.data());
  file.contents_used = data.size();
  // The end slot uses the length of the original line, not of data. For "abc" data holds 4 bytes
  // but the slot points at offset 3, leaving the added newline outside the line; for "abc\n" both
  // are 4.
  const char *slots[2] = {data.data(), data.data() + c.line.size()};
  file.line_starts = slots;
  file.known_line_count = 1;
  files[0] = file;
  captured_output out;
  print_1_line(c.flag, slots);
  EXPECT_EQ(out.take(), c.expected);
  // The copy in files[0] points into data and slots, which are gone once this test returns.
  files[0] = input_file{};
}

// Columns count from the start of the text, not from the flag. With tabsize 4, "ab\tc\td" gets 2
// blanks to reach column 4, then 3 after "c" to reach 8. In "ab\b\tx" the backspace returns to
// column 1, so the tab becomes 7 blanks. A carriage return restarts at column 0 and repeats the
// flag, unless the line ends there.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputLine,
    testing::Values(
        line_case{"Plain", "<", false, false, false, 8, "abc\n", "< abc\n"},
        line_case{"InitialTab", ">", true, false, false, 8, "abc\n", ">\tabc\n"},
        line_case{"EmptySuppressed", "<", false, true, false, 8, "\n", "<\n"},
        line_case{"EmptySuppressedTabFlag", "<", true, true, false, 8, "\n", "<\n"},
        line_case{"EmptyBlankFlagSuppressed", " ", false, true, false, 8, "\n", "\n"},
        line_case{"EmptyMarkFlagSuppressed", "+", false, true, false, 8, "\n", "+\n"},
        line_case{"EmptyNotSuppressed", "<", false, false, false, 8, "\n", "< \n"},
        line_case{"NonEmptySuppressed", "<", false, true, false, 8, " \n", "<  \n"},
        line_case{"NoNewline", "<", false, false, false, 8, "abc", "< abc" + marker},
        line_case{"NoNewlineNoFlag", nullptr, false, false, false, 8, "abc", "abc" + marker},
        line_case{"NoNewlineEmptyFlag", "", false, false, false, 8, "abc", "abc"},
        // A last line that was a lone carriage return, stripped.
        line_case{"EmptyNoNewline", "<", false, false, false, 8, "", "< " + marker},
        line_case{"EmptyFlagNoPrefix", "", true, false, false, 8, "x\ty\n", "x\ty\n"},
        line_case{"TabsKeptUnexpanded", "<", false, false, false, 8, "a\tb\r\n", "< a\tb\r\n"},
        line_case{"ExpandTab", "<", false, false, true, 8, "a\tb\n", "< a       b\n"},
        line_case{"ExpandTabSize4", "<", false, false, true, 4, "ab\tc\td\n", "< ab  c   d\n"},
        line_case{"ExpandTabAtStop", "<", false, false, true, 4, "abcd\tx\n", "< abcd    x\n"},
        line_case{"BackspaceAtColumn0Dropped", "<", false, false, true, 8, "\b\tx\n",
                  "<         x\n"},
        line_case{"BackspaceStepsBack", "<", false, false, true, 8, "ab\b\tx\n",
                  "< ab\b       x\n"},
        line_case{"CarriageReturnReflags", "<", false, false, true, 8, "ab\rc\td\n",
                  "< ab\r< c       d\n"},
        line_case{"CarriageReturnReflagsWithTab", ">", true, false, true, 8, "ab\rc\n",
                  ">\tab\r>\tc\n"},
        line_case{"CarriageReturnBeforeNewline", "<", false, false, true, 8, "ab\r\n", "< ab\r\n"},
        line_case{"CarriageReturnAtEnd", "<", false, false, true, 8, "ab\r", "< ab\r" + marker},
        line_case{"CarriageReturnNoFlag", nullptr, false, false, true, 8, "ab\rc\n", "ab\rc\n"},
        line_case{"UnprintableTakesNoColumn", "<", false, false, true, 8, "\x01\tx\n",
                  "< \x01        x\n"},
        line_case{"HighByteTakesNoColumnInC", "<", false, false, true, 8, "\xe9\tx\n",
                  "< \xe9        x\n"},
        line_case{"ExpandNoNewline", "<", false, false, true, 8, "\t", "<         " + marker}),
    [](const testing::TestParamInfo<line_case> &info) { return std::string(info.param.name); });

struct range_case {
  const char *name;
  char separator;
  // Here a and b are zero-based indexes counted from the end of the prefix, so negative ones lie
  // inside it. An empty range has b equal to a - 1.
  lin prefix_lines, a, b;
  const char *expected;
};

class OutputRange : public testing::TestWithParam<range_case>
{
};

TEST_P(OutputRange, Prints)
{
  const range_case &c = GetParam();
  input_file file{};
  file.prefix_line_count = c.prefix_lines;
  captured_output out;
  print_number_range(c.separator, &file, c.a, c.b);
  EXPECT_EQ(out.take(), c.expected);
}

// Each index is printed as prefix + index + 1: with prefix 10, index -2 gives 9. An empty range
// prints just the number of the line before it, so 7,6 gives "7". The last row needs numbers wider
// than 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputRange,
    testing::Values(range_case{"Several", ',', 0, 2, 4, "3,5"},
                    range_case{"One", ',', 0, 2, 2, "3"},
                    range_case{"EmptyAfter7", ',', 0, 7, 6, "7"},
                    range_case{"EmptyAtTop", ',', 0, 0, -1, "0"},
                    range_case{"AfterPrefix", ',', 10, 0, 1, "11,12"},
                    range_case{"PrefixLineNegativeIndex", ',', 10, -2, -1, "9,10"},
                    range_case{"BlankSeparator", ' ', 0, 2, 4, "3 5"},
                    range_case{"Large", ',', 4000000000, 0, 1, "4000000001,4000000002"}),
    [](const testing::TestParamInfo<range_case> &info) { return std::string(info.param.name); });

TEST(OutputRange, TranslatesIndexes)
{
  input_file file{};
  file.prefix_line_count = 4;
  EXPECT_EQ(translate_line_number(&file, 0), 5);
  lin ta, tb;
  // An empty range stays empty once translated: 4 + 3 + 1 = 8 and 4 + 2 + 1 = 7.
  translate_range(&file, 3, 2, &ta, &tb);
  EXPECT_EQ(ta, 8);
  EXPECT_EQ(tb, 7);
}

} // namespace

namespace
{

// Counts the writes that reach an unbuffered stream.
ssize_t count_write(void *cookie, const char *, size_t size)
{
  ++*static_cast<int *>(cookie);
  // Reports every byte as accepted; a smaller count would be taken as a write error.
  return static_cast<ssize_t>(size);
}

TEST(OutputLine, UnexpandedLineIsOneWrite)
{
  // Needed for expand_tabs above all, which the table tests may leave on.
  reset_output_settings();
  int writes = 0;
  cookie_io_functions_t io{};
  io.write = count_write;
  outfile = fopencookie(&writes, "w", io);
  // Has to come before any output. With a buffer, stdio could merge several small writes and hide
  // them from the count.
  setvbuf(outfile, nullptr, _IONBF, 0);
  std::string line(100000, 'x');
  // The tabs sit inside the line so that a writer stopping at each one would show up as extra
  // writes.
  line += "\ta\tb\n";
  output_1_line(line.data(), line.data() + line.size(), nullptr, nullptr);
  EXPECT_EQ(writes, 1);
  fclose(outfile);
  // Leaves no pointer to the closed stream for later tests.
  outfile = nullptr;
}

} // namespace
