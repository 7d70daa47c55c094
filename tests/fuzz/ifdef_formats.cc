// Fuzz target of the if-then-else format interpreters: random group and
// line formats (directives, printf specs, character literals,
// conditionals, malformed pieces) over lines of two small files.
//
// The file texts and the formats sit in heap blocks of exactly their
// size, so a read outside a line or past a format's end is caught by the
// sanitizers.  Invariants: parsing a group format without output stops
// where writing it stops; a line format over a group writes what it
// writes over each line of the group in turn; the block paths of "%L"
// and "%l\n" write the lines' bytes, each line ending with a newline for
// "%l\n".
//
// Buffer: a settings byte (tab expansion, tab size, an empty last line
// lacking its newline in either file), two group-range bytes per file, then the group
// format, the three line formats and the two file texts, separated by
// zero bytes.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "output/ifdef.h"
#include "output/output.h"

namespace
{

// A file as reading leaves it: a newline stored after an incomplete last
// line, whose recorded end stays before it; no byte beyond the data.
struct exact_file {
  std::unique_ptr<char[]> data;
  std::vector<const char *> starts;
  input_file file{};

  // With empty_last, the text is followed by an empty last line lacking its
  // newline, as --strip-trailing-cr leaves a last line of a lone carriage
  // return.
  exact_file(std::string_view text, bool empty_last)
  {
    if (!text.empty() && text.back() != '\n')
      empty_last = false;
    bool incomplete = empty_last || (!text.empty() && text.back() != '\n');
    size_t used = text.size() + incomplete;
    data.reset(new char[used ? used : 1]);
    memcpy(data.get(), text.data(), text.size());
    if (incomplete)
      data[text.size()] = '\n';
    const char *base = data.get();
    starts.push_back(base);
    for (size_t i = 0; i < used; i++)
      if (base[i] == '\n')
        starts.push_back(base + i + 1);
    if (incomplete)
      starts.back()--;
    file.contents = reinterpret_cast<word *>(data.get());
    file.contents_used = used;
    file.lacks_final_newline = incomplete;
    file.line_starts = starts.data();
    file.known_line_count = static_cast<lin>(starts.size()) - 1;
  }
  lin lines() const
  {
    return file.known_line_count;
  }
};

// A C string in a block of exactly its size.  Runs of more than four
// digits are cut to four: a printf width of millions writes that many
// blanks, as asked, which only costs the fuzzer time and memory.
std::unique_ptr<char[]> exact_string(std::string_view text)
{
  std::string s;
  size_t digits = 0;
  for (char c : text) {
    digits = '0' <= c && c <= '9' ? digits + 1 : 0;
    if (digits <= 4)
      s += c;
  }
  std::unique_ptr<char[]> p(new char[s.size() + 1]);
  memcpy(p.get(), s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

std::string lines_output(const char *format, const line_group &group)
{
  captured_stream out(&outfile);
  print_ifdef_lines(outfile, format, &group);
  return out.text();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  fuzz_start("kelvo");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  fuzz_input in{data, size};
  uint8_t settings = in.byte();
  uint8_t ranges[4] = {in.byte(), in.byte(), in.byte(), in.byte()};
  auto group_format_text = exact_string(next_piece(&in));
  std::unique_ptr<char[]> line_formats[3];
  for (auto &f : line_formats)
    f = exact_string(next_piece(&in));
  exact_file f0(next_piece(&in), settings & 32);
  exact_file f1(next_piece(&in), settings & 64);

  expand_tabs = settings & 1;
  tabsize = 1 + (settings >> 1) % 8;
  for (int i = 0; i < 3; i++)
    line_format[i] = line_formats[i].get();

  line_group groups[2];
  const exact_file *fs[2] = {&f0, &f1};
  for (int g = 0; g < 2; g++) {
    lin n = fs[g]->lines();
    lin begin = ranges[2 * g] % (n + 1);
    lin end = begin + ranges[2 * g + 1] % (n - begin + 1);
    groups[g] = {&fs[g]->file, begin, end};
  }

  // A group format: parsing alone ends where writing ends.
  const char *format = group_format_text.get();
  const char *parsed = format_group(nullptr, format, '\0', groups);
  const char *written;
  {
    captured_stream out(&outfile);
    written = format_group(outfile, format, '\0', groups);
  }
  if (parsed != written)
    fuzz_fail("parse-only scan ends elsewhere than the writing scan", format);

  // A line format over a group writes what it writes line by line.
  for (int g = 0; g < 2; g++) {
    const line_group &group = groups[g];
    for (int i = 0; i < 3; i++) {
      std::string whole = lines_output(line_format[i], group);
      std::string pieces;
      for (lin k = group.begin; k < group.end; k++)
        pieces += lines_output(line_format[i], line_group{group.file, k, k + 1});
      if (whole != pieces)
        fuzz_fail("group of lines differs from its lines one by one", line_format[i]);
    }
    // The block paths.
    const char *const *starts = group.file->line_starts;
    std::string raw(starts[group.begin], starts[group.end]);
    std::string with_newlines;
    for (lin k = group.begin; k < group.end; k++) {
      with_newlines.append(starts[k], starts[k + 1]);
      if (lacks_newline(*group.file, &starts[k]))
        with_newlines += '\n';
    }
    if (!expand_tabs) {
      if (lines_output("%L", group) != raw)
        fuzz_fail("%L differs from the lines' bytes");
      if (lines_output("%l\n", group) != with_newlines)
        fuzz_fail("%l\\n differs from the lines ended by newlines");
    }
  }
  return 0;
}
