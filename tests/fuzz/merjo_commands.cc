// Fuzz target of merjo's interactive merge: the walk over a merge-assist
// listing and the reading of the user's commands, on random listings,
// files and answers.
//
// Invariants: the merged output is what a plain model of the walk gives
// (each "i" run copies its FILE1 lines, each "c" hunk the side the first
// valid command names, a line without newline ended before more text,
// "s" and "v" switching the display only, "q" or the end of the answers
// stopping); the walk stops at the same point with the same verdict; a
// malformed command line ends in status 2 with the line as diagnostic.
// The "e" commands, which run an editor, are turned into unknown commands
// (help, then the prompt again).
//
// Buffer: a settings byte (left column), then the listing, FILE1, FILE2
// and the answers, separated by zero bytes.
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "fuzz_support.h"
#include "merjo.h"

namespace
{

enum { listing_fd, left_fd, right_fd, answers_fd, input_count };
int fds[input_count];
FILE *streams[input_count];

void load(int i, std::string_view text)
{
  if (ftruncate(fds[i], 0) != 0 ||
      pwrite(fds[i], text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()) ||
      lseek(fds[i], 0, SEEK_SET) != 0)
    fuzz_fail("cannot prepare input");
}

// Reads lines of a text front to back.
struct model_reader {
  std::string text;
  size_t pos = 0;
  // Copies n lines (fewer at the end) to out when it is not null.
  void pass(long long n, std::string *out, bool *unterminated)
  {
    size_t start = pos;
    for (; n > 0 && pos < text.size(); n--) {
      size_t nl = text.find('\n', pos);
      pos = nl == std::string::npos ? text.size() : nl + 1;
    }
    if (out && pos > start) {
      if (*unterminated)
        *out += '\n';
      out->append(text, start, pos - start);
      *unterminated = text[pos - 1] != '\n';
    }
  }
};

struct model_result {
  std::string merged;
  bool verdict;  // interact's return value
  bool fatal;    // a malformed command line
  std::string diagnostic;
};

// The user's answers as read_command reads them.
struct model_answers {
  std::string text;
  size_t pos = 0;
  int get()
  {
    return pos < text.size() ? static_cast<unsigned char>(text[pos++]) : EOF;
  }
  int skip_white()
  {
    int c;
    while ((c = get()) == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r')
      continue;
    return c;
  }
  void flush_line()
  {
    int c;
    while ((c = get()) != '\n' && c != EOF)
      continue;
  }
  // 'q' at the end of the answers.
  int command()
  {
    for (;;) {
      int c = skip_white();
      if (c == EOF)
        return 'q';
      if (c == '\n')
        continue;
      if (!strchr("12lrsvqe", c)) {
        flush_line();
        continue;
      }
      int next = skip_white();
      if (c == 'e' && next > 0 && strchr("12bdlr", next))
        next = skip_white();
      if (next == EOF)
        return 'q';
      if (next != '\n') {
        flush_line();
        continue;
      }
      return c;
    }
  }
};

bool parse_counts(const std::string &s, long long *l, long long *r)
{
  size_t p = 1;
  long long *counts[2] = {l, r};
  for (int i = 0; i < 2; i++) {
    if (p >= s.size() || s[p] < '0' || s[p] > '9')
      return false;
    long long v = 0;
    for (; p < s.size() && s[p] >= '0' && s[p] <= '9'; p++)
      if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, s[p] - '0', &v))
        return false;
    *counts[i] = v;
    char want = i == 0 ? ',' : '\0';
    char got = p < s.size() ? s[p] : '\0';
    if (got != want)
      return false;
    p++;
  }
  return p >= s.size() + 1;
}

model_result model(const std::string &listing, const std::string &left, const std::string &right,
                   const std::string &answers, bool left_col)
{
  model_result res{"", true, false, ""};
  model_reader lst{listing}, l{left}, r{right};
  model_answers ans{answers};
  bool unterminated = false;
  long long lline = 1, rline = 1;
  for (;;) {
    if (lst.pos >= listing.size()) {
      res.verdict = true;
      break;
    }
    size_t nl = listing.find('\n', lst.pos);
    size_t len = (nl == std::string::npos ? listing.size() : nl) - lst.pos;
    // Lines of 255 bytes or more, and a cut-off last line, end the walk.
    if (len + 1 >= 256 || nl == std::string::npos) {
      res.verdict = false;
      break;
    }
    std::string line = listing.substr(lst.pos, len);
    lst.pos = nl + 1;
    // An embedded zero byte ends the line as the reader's C string does.
    line = line.substr(0, strlen(line.c_str()));
    if (!line.empty() && line[0] == ' ')
      continue;
    long long lc, rc, ln, rn;
    if (line.empty() || (line[0] != 'c' && line[0] != 'i') || !parse_counts(line, &lc, &rc) ||
        __builtin_add_overflow(lline, lc, &ln) || __builtin_add_overflow(rline, rc, &rn)) {
      res.fatal = true;
      res.diagnostic = "merjo: " + line + "\n";
      break;
    }
    long long rows = lc < rc ? rc : lc;
    if (line[0] == 'c') {
      lst.pass(rows, nullptr, &unterminated);
      int cmd;
      while ((cmd = ans.command()) == 's' || cmd == 'v')
        continue;
      if (cmd == 'q') {
        res.verdict = false;
        break;
      }
      if (cmd == '1' || cmd == 'l') {
        l.pass(lc, &res.merged, &unterminated);
        r.pass(rc, nullptr, &unterminated);
      } else {
        l.pass(lc, nullptr, &unterminated);
        r.pass(rc, &res.merged, &unterminated);
      }
    } else {
      if (left_col)
        rows = lc;
      lst.pass(rows, nullptr, &unterminated);
      l.pass(lc, &res.merged, &unterminated);
      r.pass(rc, nullptr, &unterminated);
    }
    lline = ln;
    rline = rn;
  }
  return res;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  fuzz_start("merjo");
  const char *names[input_count] = {"listing", "left", "right", "answers"};
  for (int i = 0; i < input_count; i++) {
    fds[i] = memfd_create(names[i], 0);
    if (fds[i] < 0)
      fuzz_fail("memfd_create");
    streams[i] = fdopen(fds[i], "r");
  }
  if (dup2(fds[answers_fd], STDIN_FILENO) < 0)
    fuzz_fail("dup2");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  fuzz_input in{data, size};
  uint8_t settings = in.byte();
  std::string listing(next_piece(&in));
  std::string left(next_piece(&in));
  std::string right(next_piece(&in));
  std::string answers(next_piece(&in));
  for (char &c : answers)
    if (c == 'e')
      c = 'E';
  bool left_col = settings & 1;

  load(listing_fd, listing);
  load(left_fd, left);
  load(right_fd, right);
  load(answers_fd, answers);
  forget_stdin();
  left_column = left_col;
  suppress_common_lines = settings & 2;

  model_result want = model(listing, left, right, answers, left_col);

  line_reader readers[3];
  for (int i = 0; i < 3; i++)
    lf_init(&readers[i], streams[i]);
  char *merged_buffer = nullptr;
  size_t merged_size = 0;
  FILE *out = open_memstream(&merged_buffer, &merged_size);
  bool verdict = false;
  int status = 0;
  std::string diagnostic;
  {
    captured_stream shown(&stdout);
    captured_stream err(&stderr);
    try {
      verdict = interact(&readers[0], &readers[1], "left", &readers[2], "right", out);
    } catch (const fatal_exit &e) {
      status = e.status;
    }
    diagnostic = err.text();
    forget_unterminated(stdout);
  }
  forget_unterminated(out);
  fclose(out);
  std::string merged(merged_buffer, merged_size);
  free(merged_buffer);
  for (line_reader &r : readers)
    lf_free(&r);

  if (want.fatal) {
    // Help texts for unknown answers may come before it.
    if (status != 2 || diagnostic.size() < want.diagnostic.size() ||
        diagnostic.compare(diagnostic.size() - want.diagnostic.size(), std::string::npos,
                           want.diagnostic) != 0)
      fuzz_fail("malformed command line not refused with its diagnostic", diagnostic);
    return 0;
  }
  if (status != 0)
    fuzz_fail("fatal path on a walk the model completes", diagnostic);
  if (verdict != want.verdict)
    fuzz_fail("walk ends with another verdict", listing);
  if (merged != want.merged)
    fuzz_fail("merged output differs from the model", merged + "\n----\n" + want.merged);
  return 0;
}
