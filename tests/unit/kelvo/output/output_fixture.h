// Shared set-up of the output unit tests: settings back at their
// defaults, hand-built line tables in files[0] and files[1], and outfile
// captured in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "output/output.h"

// A file's text split into lines the way the line table records them:
// slot i is the start of line i, the last slot the end of the text.
struct test_side {
  std::string text;
  std::vector<const char *> starts;

  // A last line without a newline ends before the newline that reading
  // appends to it.
  void load(input_file &file, const std::string &contents, lin prefix_lines = 0)
  {
    bool incomplete = !contents.empty() && contents.back() != '\n';
    text = contents;
    if (incomplete)
      text += '\n';
    starts.clear();
    const char *p = text.data();
    const char *end = p + text.size() - incomplete;
    starts.push_back(p);
    while (p < end) {
      const char *nl = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
      p = nl ? nl + 1 : end;
      starts.push_back(p);
    }
    file = input_file{};
    file.lacks_final_newline = incomplete;
    file.contents = reinterpret_cast<word *>(text.data());
    file.contents_used = text.size();
    file.line_starts = starts.data();
    file.prefix_line_count = prefix_lines;
    file.known_line_count = static_cast<lin>(starts.size()) - 1;
  }
};

inline void reset_output_settings()
{
  output_style = style_normal;
  tabsize = 8;
  expand_tabs = false;
  initial_tab = false;
  suppress_blank_empty = false;
  ignore_blank_lines = false;
  ignore_white_space = ws_none;
  paginate = false;
  merjo_merge_assist = false;
  switch_string = nullptr;
  if (ignore_regexp.fastmap) {
    regfree(&ignore_regexp);
    ignore_regexp = re_pattern_buffer{};
  }
}

// Compiles an -I pattern the way the option parser does.
inline void set_ignore_pattern(const char *pattern)
{
  re_set_syntax(RE_SYNTAX_GREP | RE_NO_POSIX_BACKTRACKING);
  ignore_regexp = re_pattern_buffer{};
  ignore_regexp.fastmap = static_cast<char *>(malloc(256));
  const char *err = re_compile_pattern(pattern, strlen(pattern), &ignore_regexp);
  ASSERT_EQ(err, nullptr) << err;
}

// Sends outfile into memory; take() closes it and returns what was written.
struct captured_output {
  char *buffer = nullptr;
  size_t size = 0;

  captured_output()
  {
    outfile = open_memstream(&buffer, &size);
  }
  std::string take()
  {
    fclose(outfile);
    outfile = nullptr;
    std::string s(buffer, size);
    free(buffer);
    buffer = nullptr;
    return s;
  }
  ~captured_output()
  {
    if (buffer || outfile)
      take();
  }
};

// Links the given runs (a table of old_line, new_line, delete_count,
// insert_count) into a change list in table order.
struct run_spec {
  lin old_line, new_line, delete_count, insert_count;
};

inline std::vector<edit_run> make_runs(const std::vector<run_spec> &specs)
{
  std::vector<edit_run> runs;
  for (const run_spec &s : specs)
    runs.push_back(
        edit_run{nullptr, s.insert_count, s.delete_count, s.old_line, s.new_line, false});
  for (size_t i = 0; i + 1 < runs.size(); i++)
    runs[i].next = &runs[i + 1];
  return runs;
}
