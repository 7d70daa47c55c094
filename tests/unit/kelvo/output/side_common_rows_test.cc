// Common rows of the side-by-side listing, written a block at a time and
// rendered on threads, against the same rows built column by column with
// the general column writer (print_half_line and tab_from_to): generated
// lines of plain text, tabs at every column near the column edge,
// control characters, valid and invalid UTF-8, wide and zero-width
// characters, common rows of lines that differ, last lines lacking their
// newline; every width from 1 to 200, tabs kept and expanded, the C and
// a UTF-8 locale.  A reference that cuts columns one short must disagree,
// so that the comparison is known to catch a fault.
#include <clocale>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ifdef_fixture.h"
#include "output/side.h"

namespace
{

using listing_fixture::captured_output;
using listing_fixture::test_file;

// The column geometry that -W width sets.
void set_width(lin width, lin tab_size, bool expand)
{
  tabsize = tab_size;
  expand_tabs = expand;
  lin t = expand ? 1 : tab_size;
  lin offset = (width + t + 3) / (2 * t) * t;
  lin half = offset - 3 < width - offset ? offset - 3 : width - offset;
  merjo_half_width = half > 0 ? half : 0;
  merjo_column2_offset = merjo_half_width ? offset : width;
}

// The rows column by column, each column cut at bound.
std::string reference_rows(const test_file &old_file, const test_file &new_file, lin bound)
{
  captured_output out;
  bool unterminated = false;
  lin count = old_file.file.known_line_count;
  for (lin k = 0; k < count; k++) {
    const char *const *left = &old_file.file.line_starts[k];
    const char *const *right = &new_file.file.line_starts[k];
    if (unterminated)
      fputc('\n', outfile);
    bool left_newline = left[1][-1] == '\n' && left[1] != left[0];
    bool right_newline = right[1][-1] == '\n' && right[1] != right[0];
    lin col = print_half_line(left, 0, bound);
    if (*right[0] != '\n') {
      tab_from_to(col, merjo_column2_offset);
      print_half_line(right, merjo_column2_offset, bound);
    }
    if (left_newline || right_newline)
      fputc('\n', outfile);
    unterminated = !left_newline && !right_newline;
  }
  return out.text();
}

// The rows as the listing writes them, on threads when threads is above 1.
std::string listed_rows(const test_file &old_file, const test_file &new_file, int threads)
{
  // An empty listing first, so that no row before these lacks its newline.
  test_file empty("");
  files[0] = files[1] = empty.file;
  {
    captured_output none;
    print_merjo_script(nullptr);
  }
  files[0] = old_file.file;
  files[1] = new_file.file;
  captured_output out;
  print_common_rows(&old_file.file.line_starts[0], &new_file.file.line_starts[0],
                    old_file.file.known_line_count, threads);
  return out.text();
}

// Where two texts first differ, with the bytes around it, or "" when
// they are the same: long texts are not printed whole.
std::string difference(const std::string &got, const std::string &want)
{
  if (got == want)
    return "";
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i])
    i++;
  size_t from = i < 40 ? 0 : i - 40;
  return "at byte " + std::to_string(i) + ": got \"" + got.substr(from, 80) + "\" want \"" +
         want.substr(from, 80) + "\"";
}

const char *const pieces[] = {
    "a", "bc", "0123456789abcdef", "xyzxyzxyzxyzxyzxyzxyz", " ", "\t", "\t\t", "\r", "\b",
    "\v", "\f", "$", "@", "`", "~", "\177", "\001", "\033", "\303\251", "\344\270\255",
    "\344\270", "\377", "\314\201", "\360\237\230\200", "\342\200\213"};

// Lines for one width: mostly plain text (the bulk of real listings),
// some with any piece, and a tab at every column near the column edge.
std::vector<std::string> make_lines(std::mt19937 &rng, lin half)
{
  std::vector<std::string> lines;
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  int piece_count = int(sizeof pieces / sizeof pieces[0]);
  for (int i = 0; i < 120; i++) {
    std::string line;
    bool plain = pick(3) != 0;
    for (int n = pick(25); 0 < n; n--)
      line += pieces[pick(plain ? 5 : piece_count)];
    lines.push_back(line);
  }
  for (lin j = half < 10 ? 0 : half - 10; j <= half + 2; j++) {
    lines.push_back(std::string(size_t(j), 'x') + "\tyz");
    lines.push_back(std::string(size_t(j), 'x') + "\344\270\255q");
  }
  std::shuffle(lines.begin(), lines.end(), rng);
  return lines;
}

void check_widths(const char *locale_name)
{
  std::mt19937 rng(2718);
  const lin tab_sizes[] = {8, 1, 3, 8, 4, 16};
  int checked = 0;
  for (lin width = 1; width <= 200; width++) {
    lin tab_size = tab_sizes[width % 6];
    bool expand = width % 4 == 1;
    set_width(width, tab_size, expand);
    std::vector<std::string> lines = make_lines(rng, merjo_half_width);
    std::string old_text, new_text;
    for (size_t i = 0; i < lines.size(); i++) {
      // Some common rows pair lines that differ, as under -i.
      std::string other = lines[i];
      if (i % 7 == 3 && !other.empty())
        other[0] = other[0] == 'a' ? 'A' : 'a';
      old_text += lines[i] + "\n";
      new_text += other + "\n";
    }
    // Every third width, last lines lacking their newline.
    if (width % 3 == 0)
      old_text += "tail", new_text += "tail";
    if (width % 3 == 1)
      old_text += "left\n", new_text += "right";
    test_file old_file(old_text), new_file(new_text);
    std::string want = reference_rows(old_file, new_file, merjo_half_width);
    for (int threads : {1, 3}) {
      std::string got = listed_rows(old_file, new_file, threads);
      ASSERT_EQ(difference(got, want), "")
          << locale_name << " width " << width << " threads " << threads;
      checked++;
    }
    if (0 < merjo_half_width) {
      EXPECT_NE(listed_rows(old_file, new_file, 1),
                reference_rows(old_file, new_file, merjo_half_width - 1))
          << "width " << width;
    }
  }
  EXPECT_EQ(checked, 400);
}

struct locale_scope {
  std::string saved;
  locale_scope()
  {
    const char *name = setlocale(LC_CTYPE, nullptr);
    saved = name ? name : "C";
  }
  ~locale_scope()
  {
    setlocale(LC_CTYPE, saved.c_str());
    reset_settings();
  }
  static void reset_settings()
  {
    tabsize = 8;
    expand_tabs = false;
    merjo_half_width = 61;
    merjo_column2_offset = 64;
  }
};

TEST(SideCommonRows, MatchTheColumnWriterInTheCLocale)
{
  locale_scope scope;
  setlocale(LC_CTYPE, "C");
  check_widths("C");
}

TEST(SideCommonRows, MatchTheColumnWriterInAUtf8Locale)
{
  locale_scope scope;
  if (!setlocale(LC_CTYPE, "C.UTF-8") && !setlocale(LC_CTYPE, "en_US.UTF-8"))
    GTEST_SKIP() << "no UTF-8 locale";
  check_widths("UTF-8");
}

// Long runs: blocks fill and are written more than once, and threads
// render many parts in several rounds.
TEST(SideCommonRows, LongRunsOnThreads)
{
  locale_scope scope;
  setlocale(LC_CTYPE, "C");
  set_width(130, 8, false);
  std::mt19937 rng(31);
  std::string text;
  for (int i = 0; i < 200000; i++) {
    int kind = int(rng() % 1000);
    if (kind == 0)
      text += "\ttabbed line " + std::to_string(i) + "\n";
    else
      text += std::string(rng() % 90, char('a' + i % 26)) + " line " + std::to_string(i) + "\n";
  }
  test_file old_file(text), new_file(text);
  std::string want = reference_rows(old_file, new_file, merjo_half_width);
  EXPECT_EQ(difference(listed_rows(old_file, new_file, 1), want), "");
  EXPECT_EQ(difference(listed_rows(old_file, new_file, 5), want), "");
}

} // namespace
