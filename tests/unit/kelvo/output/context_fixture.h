// Hand-built pairs for the listing tests: line tables over test-owned
// text, change lists from rows of (old_line, new_line, delete_count,
// insert_count), and the sink captured in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kelvo.h"

struct listing_side {
  std::string text;
  std::vector<const char *> starts;
};

struct run_row {
  lin old_line, new_line, delete_count, insert_count;
};

// Resets every setting the listings read, so each test states its own,
// and puts the previous values back afterwards for the other suites.
class listing_test : public ::testing::Test
{
protected:
  listing_side sides[2];
  std::vector<edit_run> runs;

  struct saved_settings {
    lin context;
    output_style_t output_style;
    bool ignore_blank_lines, initial_tab, suppress_blank_empty, expand_tabs;
    const char *file_label[2];
    const char *time_format;
    re_pattern_buffer function_regexp, ignore_regexp;
    input_file files[2];
  } saved;

  void SetUp() override
  {
    saved = {context,
             output_style,
             ignore_blank_lines,
             initial_tab,
             suppress_blank_empty,
             expand_tabs,
             {file_label[0], file_label[1]},
             time_format,
             function_regexp,
             ignore_regexp,
             {files[0], files[1]}};
    context = 3;
    output_style = style_unified;
    ignore_blank_lines = false;
    initial_tab = false;
    suppress_blank_empty = false;
    expand_tabs = false;
    file_label[0] = file_label[1] = nullptr;
    time_format = "%Y-%m-%d %H:%M:%S.%N %z";
    function_regexp.fastmap = nullptr;
    ignore_regexp.fastmap = nullptr;
    outfile = nullptr;
  }

  void TearDown() override
  {
    if (function_regexp.fastmap) {
      free(function_regexp.fastmap);
      function_regexp.fastmap = nullptr;
      regfree(&function_regexp);
    }
    context = saved.context;
    output_style = saved.output_style;
    ignore_blank_lines = saved.ignore_blank_lines;
    initial_tab = saved.initial_tab;
    suppress_blank_empty = saved.suppress_blank_empty;
    expand_tabs = saved.expand_tabs;
    file_label[0] = saved.file_label[0];
    file_label[1] = saved.file_label[1];
    time_format = saved.time_format;
    function_regexp = saved.function_regexp;
    ignore_regexp = saved.ignore_regexp;
    files[0] = saved.files[0];
    files[1] = saved.files[1];
  }

  // Side `side` holds `text` split after each newline (a last line without
  // one ends before the newline that reading appends to it); its first
  // `prefix` lines sit at negative indexes as an identical prefix would.
  void set_side(int side, std::string text, lin prefix = 0)
  {
    listing_side &s = sides[side];
    bool incomplete = !text.empty() && text.back() != '\n';
    s.text = std::move(text);
    if (incomplete)
      s.text += '\n';
    s.starts.clear();
    const char *p = s.text.data(), *end = p + s.text.size() - incomplete;
    while (p < end) {
      s.starts.push_back(p);
      while (p < end && *p++ != '\n') {
      }
    }
    s.starts.push_back(end);
    input_file f{};
    f.lacks_final_newline = incomplete;
    f.contents = reinterpret_cast<word *>(s.text.data());
    f.contents_used = s.text.size();
    f.line_starts = s.starts.data() + prefix;
    f.line_starts_origin = -prefix;
    f.prefix_line_count = prefix;
    f.known_line_count = static_cast<lin>(s.starts.size()) - 1 - prefix;
    f.compared_line_count = f.known_line_count;
    files[side] = f;
  }

  void set_pair(std::string old_text, std::string new_text, lin prefix = 0)
  {
    set_side(0, std::move(old_text), prefix);
    set_side(1, std::move(new_text), prefix);
  }

  // The change list of the rows, linked in the order given.
  edit_run *script(const std::vector<run_row> &rows)
  {
    runs.assign(rows.size(), edit_run{});
    for (size_t k = 0; k < rows.size(); k++) {
      runs[k] = {k + 1 < rows.size() ? &runs[k + 1] : nullptr,
                 rows[k].insert_count,
                 rows[k].delete_count,
                 rows[k].old_line,
                 rows[k].new_line,
                 false};
    }
    return runs.empty() ? nullptr : &runs[0];
  }

  void set_function_regexp(const char *pattern)
  {
    re_set_syntax(RE_SYNTAX_GREP | RE_NO_EMPTY_RANGES);
    function_regexp = {};
    function_regexp.fastmap = static_cast<char *>(malloc(256));
    ASSERT_EQ(re_compile_pattern(pattern, strlen(pattern), &function_regexp), nullptr);
  }

  // Runs a printer with the sink in memory and returns what it wrote.
  template <typename F> std::string capture(F print)
  {
    char *buffer = nullptr;
    size_t size = 0;
    outfile = open_memstream(&buffer, &size);
    print();
    fclose(outfile);
    outfile = nullptr;
    std::string result(buffer, size);
    free(buffer);
    return result;
  }
};

// "1\n2\n...\nN\n".
inline std::string numbered_lines(int n)
{
  std::string s;
  for (int k = 1; k <= n; k++)
    s += std::to_string(k) + "\n";
  return s;
}
