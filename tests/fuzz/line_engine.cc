// Fuzz target of kelvo's line path, from reading to the listings: two
// inputs cut from one fuzz buffer are compared in this process, once in
// the normal and once in the unified listing, and an applier of our own
// rebuilds the second input from the first and the listing.
//
// Invariant: the listing applies strictly (every old line it quotes is
// the old file's line at that place, every line number is where the
// changes so far put it) and the rebuilt text is the second input; under
// -b, -w, -i and -B it equals the second input up to the differences
// those options ignore.  Status 0 comes with an empty listing.  The pair
// is binary exactly when, without -a, a zero byte lies in the first
// buffer-full of either input: then equal inputs give status 0 and
// nothing, others exactly the "Binary files" line with status 2; text
// input never gets status 2 or that line.  Options drawn: -d, -H, -b, -w,
// -i, -B, -a, the searches (--algorithm, --anchored), --indent-heuristic
// and the unified context.
//
// With --strip-trailing-cr (a bit of the context byte) the inputs are
// taken as that option reads them.  Two more bits of the context byte
// choose the search: the default one, --algorithm=patience,
// --algorithm=histogram, or patience with lines beginning with "a" or a
// blank anchored.
//
// Buffer: an option byte, a context byte, two bytes of first-input
// length, then both inputs; one option bit maps every input byte onto a
// few letters, blanks and newlines so that lines often repeat.
#include <cctype>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include <sys/stat.h>

#include "block_read.h"
#include "front/front.h"
#include "fuzz_support.h"

namespace
{

int memfds[2] = {-1, -1};
std::string fd_names[2];

struct text_line {
  std::string text; // without the newline
  bool newline;
};

std::vector<text_line> split_lines(std::string_view s)
{
  std::vector<text_line> lines;
  size_t p = 0;
  while (p < s.size()) {
    size_t nl = s.find('\n', p);
    if (nl == std::string_view::npos) {
      lines.push_back({std::string(s.substr(p)), false});
      break;
    }
    lines.push_back({std::string(s.substr(p, nl - p)), true});
    p = nl + 1;
  }
  return lines;
}

std::string join_lines(const std::vector<text_line> &lines)
{
  std::string s;
  for (const text_line &l : lines) {
    s += l.text;
    if (l.newline)
      s += '\n';
  }
  return s;
}

// Reads a listing line by line; every line of a listing ends with a
// newline.
struct listing_reader {
  std::string_view text;
  size_t pos = 0;
  bool at_end() const
  {
    return pos >= text.size();
  }
  std::string_view peek() const
  {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos)
      fuzz_fail("listing line without newline", text);
    return text.substr(pos, nl - pos);
  }
  std::string_view next()
  {
    std::string_view l = peek();
    pos += l.size() + 1;
    return l;
  }
  // A listed line after its prefix of prefix_length bytes, with the
  // missing-newline marker that may follow it.
  text_line listed(size_t prefix_length)
  {
    std::string_view l = next();
    text_line t{std::string(l.substr(prefix_length)), true};
    if (!at_end() && peek() == "\\ No newline at end of file") {
      next();
      t.newline = false;
    }
    return t;
  }
};

bool same_line(const text_line &a, const text_line &b)
{
  return a.text == b.text && a.newline == b.newline;
}

bool same_lines(const std::vector<text_line> &a, const std::vector<text_line> &b)
{
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); i++)
    if (!same_line(a[i], b[i]))
      return false;
  return true;
}

long read_number(std::string_view s, size_t *p)
{
  if (*p >= s.size() || !isdigit(static_cast<unsigned char>(s[*p])))
    fuzz_fail("number expected in control line", s);
  long v = 0;
  while (*p < s.size() && isdigit(static_cast<unsigned char>(s[*p])))
    v = v * 10 + (s[(*p)++] - '0');
  return v;
}

// "N" or "N,M" as first..last.
void read_range(std::string_view s, size_t *p, long *first, long *last)
{
  *first = *last = read_number(s, p);
  if (*p < s.size() && s[*p] == ',') {
    ++*p;
    *last = read_number(s, p);
    if (*last <= *first)
      fuzz_fail("range not increasing", s);
  }
}

// The lines of old up to (not including) index `upto` that are not yet
// copied go to the rebuilt text.
void copy_old(const std::vector<text_line> &old, size_t *done, long upto,
              std::vector<text_line> *rebuilt, std::string_view listing)
{
  if (upto < static_cast<long>(*done) || upto > static_cast<long>(old.size()))
    fuzz_fail("hunk out of order or beyond the old file", listing);
  while (*done < static_cast<size_t>(upto))
    rebuilt->push_back(old[(*done)++]);
}

void take_old(const std::vector<text_line> &old, size_t *done, const text_line &quoted,
              std::string_view listing)
{
  if (*done >= old.size() || !same_line(old[*done], quoted))
    fuzz_fail("quoted old line differs from the old file", listing);
  ++*done;
}

// Hidden hunks of the ignore options leave the rebuilt text out of step
// with the new file's line numbers; they are checked only without them.
bool check_new_numbers;

std::vector<text_line> apply_normal(const std::vector<text_line> &old, std::string_view listing)
{
  std::vector<text_line> rebuilt;
  size_t done = 0;
  listing_reader r{listing};
  while (!r.at_end()) {
    std::string_view control = r.next();
    size_t p = 0;
    long f0, l0, f1, l1;
    read_range(control, &p, &f0, &l0);
    if (p >= control.size())
      fuzz_fail("control line without letter", control);
    char letter = control[p++];
    read_range(control, &p, &f1, &l1);
    if (p != control.size() || (letter != 'a' && letter != 'd' && letter != 'c'))
      fuzz_fail("malformed control line", control);
    if (letter == 'a') {
      if (f0 != l0)
        fuzz_fail("add after a range", control);
      copy_old(old, &done, f0, &rebuilt, listing);
    } else {
      copy_old(old, &done, f0 - 1, &rebuilt, listing);
      for (long i = f0; i <= l0; i++)
        take_old(old, &done, r.listed(2), listing);
    }
    if (letter == 'c' && r.next() != "---")
      fuzz_fail("change without separator", listing);
    if (letter == 'd') {
      if (f1 != l1 || (check_new_numbers && f1 != static_cast<long>(rebuilt.size())))
        fuzz_fail("delete names the wrong new line", control);
    } else {
      if (check_new_numbers && f1 != static_cast<long>(rebuilt.size()) + 1)
        fuzz_fail("new line number out of step", control);
      for (long i = f1; i <= l1; i++) {
        std::string_view l = r.peek();
        if (l.substr(0, 2) != "> ")
          fuzz_fail("new line without its prefix", listing);
        rebuilt.push_back(r.listed(2));
      }
    }
    if (letter == 'a' || letter == 'c')
      if (!r.at_end() && r.peek().substr(0, 1) == ">")
        fuzz_fail("more new lines than the range", listing);
  }
  copy_old(old, &done, static_cast<long>(old.size()), &rebuilt, listing);
  return rebuilt;
}

// "-a,b" or "+a,b" in a unified hunk header; a missing count is 1.
void read_unified_range(std::string_view s, size_t *p, char sign, long *start, long *count)
{
  if (*p >= s.size() || s[*p] != sign)
    fuzz_fail("unified range sign", s);
  ++*p;
  *start = read_number(s, p);
  *count = 1;
  if (*p < s.size() && s[*p] == ',') {
    ++*p;
    *count = read_number(s, p);
  }
}

std::vector<text_line> apply_unified(const std::vector<text_line> &old, std::string_view listing)
{
  std::vector<text_line> rebuilt;
  size_t done = 0;
  listing_reader r{listing};
  if (r.at_end())
    return old;
  if (r.next().substr(0, 4) != "--- " || r.at_end() || r.next().substr(0, 4) != "+++ ")
    fuzz_fail("unified headers", listing);
  while (!r.at_end()) {
    std::string_view header = r.next();
    if (header.substr(0, 3) != "@@ ")
      fuzz_fail("hunk header expected", header);
    size_t p = 3;
    long s0, c0, s1, c1;
    read_unified_range(header, &p, '-', &s0, &c0);
    if (p >= header.size() || header[p++] != ' ')
      fuzz_fail("hunk header", header);
    read_unified_range(header, &p, '+', &s1, &c1);
    if (header.substr(p) != " @@")
      fuzz_fail("hunk header end", header);
    copy_old(old, &done, c0 ? s0 - 1 : s0, &rebuilt, listing);
    if (check_new_numbers && s1 != static_cast<long>(rebuilt.size()) + (c1 ? 1 : 0))
      fuzz_fail("new start out of step", header);
    long seen0 = 0, seen1 = 0;
    while (seen0 < c0 || seen1 < c1) {
      if (r.at_end())
        fuzz_fail("hunk shorter than its header", listing);
      char kind = r.peek().substr(0, 1).empty() ? '?' : r.peek()[0];
      if (kind == ' ') {
        text_line t = r.listed(1);
        take_old(old, &done, t, listing);
        rebuilt.push_back(t);
        seen0++, seen1++;
      } else if (kind == '-') {
        take_old(old, &done, r.listed(1), listing);
        seen0++;
      } else if (kind == '+') {
        rebuilt.push_back(r.listed(1));
        seen1++;
      } else {
        fuzz_fail("unexpected hunk line", listing);
      }
    }
    if (seen0 != c0 || seen1 != c1)
      fuzz_fail("hunk longer than its header", listing);
  }
  copy_old(old, &done, static_cast<long>(old.size()), &rebuilt, listing);
  return rebuilt;
}

struct ignores {
  bool space_change, all_space, fold_case, blank_lines;
};

bool is_space(char c)
{
  return isspace(static_cast<unsigned char>(c)) != 0;
}

// A line as the ignore options see it; the newline counts only when no
// white space is ignored.
std::string normalized(const text_line &l, const ignores &ig)
{
  std::string s;
  if (ig.all_space) {
    for (char c : l.text)
      if (!is_space(c))
        s += c;
  } else if (ig.space_change) {
    for (size_t i = 0; i < l.text.size();) {
      if (is_space(l.text[i])) {
        while (i < l.text.size() && is_space(l.text[i]))
          i++;
        if (i < l.text.size())
          s += ' ';
      } else {
        s += l.text[i++];
      }
    }
  } else {
    s = l.text;
    s += l.newline ? '\n' : '\0';
  }
  if (ig.fold_case)
    for (char &c : s)
      c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

bool is_blank(const text_line &l, const ignores &ig)
{
  if (l.text.empty())
    return true;
  if (!ig.space_change && !ig.all_space)
    return false;
  for (char c : l.text)
    if (!is_space(c))
      return false;
  return true;
}

bool equal_up_to_ignored(const std::vector<text_line> &a, const std::vector<text_line> &b,
                         const ignores &ig)
{
  std::vector<std::string> na, nb;
  for (const text_line &l : a)
    if (!(ig.blank_lines && is_blank(l, ig)))
      na.push_back(normalized(l, ig));
  for (const text_line &l : b)
    if (!(ig.blank_lines && is_blank(l, ig)))
      nb.push_back(normalized(l, ig));
  return na == nb;
}

void load(int f, std::string_view text)
{
  if (ftruncate(memfds[f], 0) != 0 || pwrite(memfds[f], text.data(), text.size(), 0) !=
                                          static_cast<ssize_t>(text.size()))
    fuzz_fail("cannot prepare input");
}

// Whether the input has a zero byte within the first buffer-full that
// the binary test reads: the size chosen from its preferred block size.
bool looks_binary(int f, std::string_view text)
{
  struct stat st;
  if (fstat(memfds[f], &st) != 0)
    fuzz_fail("cannot examine input");
  size_t block = st.st_blksize > 0 ? static_cast<size_t>(st.st_blksize) : 0;
  size_t first = buffer_lcm(8, block, static_cast<size_t>(INT64_MAX) - 16);
  return text.substr(0, first).find('\0') != std::string_view::npos;
}

// Runs kelvo's front end and comparison on the two inputs; returns the
// status and the listing.
int run_kelvo(std::vector<const char *> args, std::string *listing)
{
  args.insert(args.begin(), "kelvo");
  args.push_back(fd_names[0].c_str());
  args.push_back(fd_names[1].c_str());
  args.push_back(nullptr);
  int argc = static_cast<int>(args.size()) - 1;
  char **argv = const_cast<char **>(args.data());
  reset_settings();
  prepare_options();
  int status;
  captured_stream out(&stdout);
  try {
    int first = parse_options(argc, argv);
    complete_settings(argv + 1, first - 1);
    status = compare_files(nullptr, argv[first], argv[first + 1]);
  } catch (const fatal_exit &e) {
    fuzz_fail("fatal path taken on plain input");
  }
  *listing = out.text();
  return status;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  fuzz_start("kelvo");
  for (int f = 0; f < 2; f++) {
    memfds[f] = memfd_create(f ? "new" : "old", 0);
    if (memfds[f] < 0)
      fuzz_fail("memfd_create");
    fd_names[f] = "/proc/self/fd/" + std::to_string(memfds[f]);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  fuzz_input in{data, size};
  uint8_t options = in.byte();
  uint8_t context_byte = in.byte();
  size_t first_length = in.byte();
  first_length = first_length << 8 | in.byte();
  std::string texts[2];
  texts[0] = in.take(first_length % (in.size + 1));
  texts[1] = in.rest();
  if (options & 64) {
    static const char alphabet[] = "aAb \t\n\n\n";
    for (std::string &t : texts)
      for (char &c : t)
        c = alphabet[static_cast<unsigned char>(c) % 8];
  }
  load(0, texts[0]);
  load(1, texts[1]);

  // With --strip-trailing-cr the listing shows both inputs without the
  // carriage return before each newline (and at the end of an incomplete
  // last line), and rebuilds the second one so.
  bool strip = context_byte & 4;
  std::string seen[2] = {texts[0], texts[1]};
  if (strip)
    for (std::string &t : seen) {
      std::string kept;
      for (size_t i = 0; i < t.size(); i++)
        if (!(t[i] == '\r' && (i + 1 == t.size() || t[i + 1] == '\n')))
          kept += t[i];
      t = kept;
    }

  std::vector<const char *> common;
  ignores ig{};
  if (options & 1)
    common.push_back("-d");
  if (options & 2)
    common.push_back("-H");
  if (options & 4)
    common.push_back("-b"), ig.space_change = true;
  if (options & 8)
    common.push_back("-w"), ig.all_space = true;
  if (options & 16)
    common.push_back("-i"), ig.fold_case = true;
  if (options & 32)
    common.push_back("-B"), ig.blank_lines = true;
  if (options & 128)
    common.push_back("-a");
  if (strip)
    common.push_back("--strip-trailing-cr");
  switch (context_byte & 3) {
  case 1:
    common.push_back("--algorithm=patience");
    break;
  case 2:
    common.push_back("--algorithm=histogram");
    break;
  case 3:
    common.insert(common.end(), {"--algorithm=patience", "--anchored=a", "--anchored= "});
    break;
  }
  if (in.byte() & 1)
    common.push_back("--indent-heuristic");
  bool ignoring = options & (4 | 8 | 16 | 32);
  check_new_numbers = !ignoring;

  // The binary test looks at the bytes as read, before any stripping.
  const bool binary = !(options & 128) && (looks_binary(0, texts[0]) || looks_binary(1, texts[1]));
  const std::string binary_report =
      "Binary files " + fd_names[0] + " and " + fd_names[1] + " differ\n";

  static const char *const contexts[] = {"0", "1", "2", "3", "7"};
  std::vector<text_line> lines_of[2];
  for (int f = 0; f < 2; f++) {
    lines_of[f] = split_lines(seen[f]);
    // A last line of a lone carriage return is an empty last line that
    // lacks its newline.
    bool lacked = !texts[f].empty() && texts[f].back() != '\n';
    if (strip && lacked && (seen[f].empty() || seen[f].back() == '\n'))
      lines_of[f].push_back({"", false});
  }
  const std::vector<text_line> &old_lines = lines_of[0];
  const std::vector<text_line> &new_lines = lines_of[1];
  for (int unified = 0; unified < 2; unified++) {
    std::vector<const char *> args = common;
    if (unified) {
      args.push_back("-U");
      args.push_back(contexts[(context_byte >> 3) % 5]);
    }
    std::string listing;
    int status = run_kelvo(args, &listing);
    if (binary) {
      if (texts[0] == texts[1] ? status != 0 || !listing.empty()
                               : status != 2 || listing != binary_report)
        fuzz_fail(texts[0] == texts[1] ? "equal binary inputs reported"
                                       : "binary inputs not reported as binary",
                  std::to_string(status) + ": " + listing);
      continue;
    }
    if (status == 2 || listing.substr(0, 13) == "Binary files ")
      fuzz_fail("text input reported as binary", std::to_string(status) + ": " + listing);
    if (status == 0 && !listing.empty())
      fuzz_fail("status 0 with a listing", listing);
    if (status != 0 && status != 1)
      fuzz_fail("unexpected status");
    std::vector<text_line> rebuilt =
        unified ? apply_unified(old_lines, listing) : apply_normal(old_lines, listing);
    if (!ignoring) {
      if (join_lines(rebuilt) != seen[1] || !same_lines(rebuilt, new_lines))
        fuzz_fail("rebuilt text differs from the new input", listing);
      if ((status == 0) != same_lines(old_lines, new_lines))
        fuzz_fail("status disagrees with the inputs");
    } else if (!equal_up_to_ignored(rebuilt, new_lines, ig)) {
      fuzz_fail("rebuilt text differs beyond the ignored differences", listing);
    }
  }
  return 0;
}
