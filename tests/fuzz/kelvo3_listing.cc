// Fuzz target of kelvo3's reader of normal listings, on random text and
// on listings built from hunks and then mutated.
//
// Invariants: a reference reading of the format (control line, '<' lines,
// "---", '>' lines, "\ " marker lines) and the parser agree on every
// listing: an accepted one gives the same hunks with the same line texts
// and sizes; a refused one ends with status 2 and exactly its diagnostic
// ("kelvo failed: " with the rest of the bad control line, or one of the
// "invalid kelvo format" messages) on standard error.  The listing sits in
// a block of exactly its size, so a read outside it is caught by the
// sanitizers.  Records are released after each input.
//
// Buffer: a mode byte; in build mode a sequence of hunk descriptions that
// are written as a well-formed listing and then lightly damaged, else the
// listing itself.  A final newline is added when missing, as kelvo3
// refuses a listing without one before parsing.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kelvo3.h"

namespace
{

struct ref_block {
  lin first[2], last[2];
  std::vector<std::string> lines[2]; // texts as recorded (size included)
};

bool is_digit(char c)
{
  return '0' <= c && c <= '9';
}

// The reference reading; returns the diagnostic for a refused listing
// (empty when accepted).
std::string reference(const std::string &s, std::vector<ref_block> *blocks)
{
  const lin max_line = INT64_MAX / 8;
  size_t p = 0;
  const size_t end = s.size();
  auto white = [&](size_t q) {
    while (s[q] == ' ' || s[q] == '\t')
      q++;
    return q;
  };
  auto number = [&](size_t *q, lin *n) {
    if (!is_digit(s[*q]))
      return false;
    lin v = 0;
    for (; is_digit(s[*q]); ++*q) {
      int d = s[*q] - '0';
      if (v > (max_line - d) / 10)
        return false;
      v = v * 10 + d;
    }
    *n = v;
    return true;
  };
  auto range = [&](size_t *q, lin *first, lin *last, bool *comma) {
    *q = white(*q);
    if (!number(q, first))
      return false;
    *q = white(*q);
    *comma = s[*q] == ',';
    if (*comma) {
      ++*q;
      if (!number(q, last) || *last < *first)
        return false;
    } else {
      *last = *first;
    }
    return true;
  };
  auto rest_of_line = [&](size_t q) { return s.substr(q, s.find('\n', q) + 1 - q); };
  const std::string failed = "kelvo3: kelvo failed: ";
  const std::string leading = "kelvo3: invalid kelvo format; incorrect leading line chars\n";

  while (p < end) {
    ref_block b{};
    size_t q = p;
    bool comma0, comma1;
    char kind = 0;
    if (range(&q, &b.first[0], &b.last[0], &comma0)) {
      q = white(q);
      if (s[q] == 'a' || s[q] == 'c' || s[q] == 'd') {
        kind = s[q];
        q++;
        if (!range(&q, &b.first[1], &b.last[1], &comma1) || (kind == 'a' && comma0) ||
            (kind == 'd' && comma1))
          kind = 0;
      } else {
        kind = 0;
      }
    }
    if (!kind)
      return failed + rest_of_line(p);
    q = white(q);
    if (s[q] != '\n')
      return failed + rest_of_line(q);
    p = q + 1;
    if (kind == 'a')
      b.first[0]++;
    if (kind == 'd')
      b.first[1]++;
    auto scan = [&](int side, char lead) {
      for (lin i = b.first[side]; i <= b.last[side]; i++) {
        if (end - p < 2 || s[p] != lead || s[p + 1] != ' ')
          return false;
        size_t nl = s.find('\n', p + 2);
        std::string text = s.substr(p + 2, nl + 1 - (p + 2));
        p = nl + 1;
        if (p < end && s[p] == '\\') {
          p = s.find('\n', p) + 1;
          text.pop_back();
        }
        b.lines[side].push_back(text);
      }
      return true;
    };
    if (kind != 'a' && !scan(0, '<'))
      return leading;
    if (kind == 'c') {
      if (end - p < 4 || s.compare(p, 4, "---\n") != 0)
        return "kelvo3: invalid kelvo format; invalid change separator\n";
      p += 4;
    }
    if (kind != 'd' && !scan(1, '>'))
      return leading;
    blocks->push_back(std::move(b));
  }
  return "";
}

// A well-formed listing from hunk descriptions, then a few damaged bytes.
std::string build_listing(fuzz_input *in)
{
  std::string s;
  lin line = 1;
  int hunks = 1 + in->byte() % 6;
  for (int h = 0; h < hunks && in->size; h++) {
    uint8_t d = in->byte();
    char kind = "acd"[d % 3];
    lin n0 = kind == 'a' ? 0 : 1 + (d >> 2) % 3;
    lin n1 = kind == 'd' ? 0 : 1 + (d >> 4) % 3;
    line += in->byte() % 5;
    auto range = [](lin first, lin count) {
      return count <= 1 ? std::to_string(first)
                        : std::to_string(first) + "," + std::to_string(first + count - 1);
    };
    s += kind == 'a' ? std::to_string(line) : range(line, n0);
    s += kind;
    s += kind == 'd' ? std::to_string(line) : range(line + 1, n1);
    s += '\n';
    for (lin i = 0; i < n0; i++) {
      s += "< " + std::string(in->take(in->byte() % 4)) + "\n";
      if (in->byte() % 8 == 0)
        s += "\\ No newline at end of file\n";
    }
    if (kind == 'c')
      s += "---\n";
    for (lin i = 0; i < n1; i++) {
      s += "> " + std::string(in->take(in->byte() % 4)) + "\n";
      if (in->byte() % 8 == 0)
        s += "\\ No newline at end of file\n";
    }
    line += n0;
  }
  // Damage: a few bytes replaced, each at a drawn place.
  for (int k = in->byte() % 3; k > 0 && !s.empty(); k--) {
    size_t at = in->below(s.size());
    s[at] = static_cast<char>(in->byte());
  }
  return s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  fuzz_start("kelvo3");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  fuzz_input in{data, size};
  uint8_t mode = in.byte();
  std::string listing = mode & 1 ? build_listing(&in) : std::string(in.rest());
  if (listing.empty() || listing.back() != '\n')
    listing += '\n';

  std::unique_ptr<char[]> exact(new char[listing.size()]);
  memcpy(exact.get(), listing.data(), listing.size());
  const char *begin = exact.get(), *end = begin + listing.size();

  edscript = false;
  std::vector<ref_block> want;
  std::string want_error = reference(listing, &want);

  two_way_block *got = nullptr;
  int status = 0;
  std::string diagnostic;
  {
    captured_stream err(&stderr);
    try {
      got = parse_kelvo_listing(begin, end);
    } catch (const fatal_exit &e) {
      status = e.status;
    }
    diagnostic = err.text();
  }

  if (!want_error.empty()) {
    if (status != 2 || diagnostic != want_error)
      fuzz_fail("malformed listing not refused with its diagnostic", listing + "\n" + diagnostic);
  } else {
    if (status != 0)
      fuzz_fail("well-formed listing refused", listing + "\n" + diagnostic);
    size_t k = 0;
    for (two_way_block *b = got; b; b = b->next, k++) {
      if (k >= want.size())
        fuzz_fail("more hunks than the listing holds", listing);
      const ref_block &r = want[k];
      for (int side = 0; side < 2; side++) {
        if (b->span[side].first != r.first[side] || b->span[side].last != r.last[side])
          fuzz_fail("hunk span differs", listing);
        for (size_t i = 0; i < r.lines[side].size(); i++) {
          std::string text(b->line_text[side][i], b->line_size[side][i]);
          if (text != r.lines[side][i])
            fuzz_fail("line text differs", listing);
        }
      }
    }
    if (k != want.size())
      fuzz_fail("fewer hunks than the listing holds", listing);
  }
  release_records();
  return 0;
}
