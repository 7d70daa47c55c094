// Hand-built input files and an in-memory output stream for the tests of
// the if-then-else and side-by-side listings.  A test_file holds its text
// the way reading leaves it: a newline appended to an incomplete last
// line, whose recorded end stays before that newline.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kelvo.h"

// A namespace of its own: other test files define fixtures of the same
// names, and inline members would clash across translation units.
namespace listing_fixture
{

struct test_file {
  std::string data;
  std::vector<const char *> starts;
  input_file file{};

  // prefix lines get the indexes -prefix .. -1.
  explicit test_file(const std::string &text, lin prefix = 0) : data(text)
  {
    bool incomplete = !data.empty() && data.back() != '\n';
    if (incomplete)
      data += '\n';
    data += std::string(8, '\0');
    size_t used = text.size() + incomplete;
    const char *base = data.data();
    starts.push_back(base);
    for (size_t i = 0; i < used; i++)
      if (base[i] == '\n')
        starts.push_back(base + i + 1);
    if (incomplete)
      starts.back()--;
    lin count = lin(starts.size()) - 1;
    file.line_starts = starts.data() + prefix;
    file.line_starts_origin = -prefix;
    file.prefix_line_count = prefix;
    file.known_line_count = count - prefix;
    file.lacks_final_newline = incomplete;
    file.contents = reinterpret_cast<word *>(data.data());
    file.contents_used = used;
  }
};

// Captures everything written to outfile while it lives.
struct captured_output {
  char *buffer = nullptr;
  size_t size = 0;
  FILE *saved;
  FILE *stream;
  captured_output() : saved(outfile), stream(open_memstream(&buffer, &size))
  {
    outfile = stream;
  }
  std::string text()
  {
    fflush(stream);
    return std::string(buffer, size);
  }
  ~captured_output()
  {
    fclose(stream);
    free(buffer);
    outfile = saved;
  }
};

} // namespace listing_fixture

using listing_fixture::captured_output;
using listing_fixture::test_file;
