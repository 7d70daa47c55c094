// Fuzz target of the suffix-aware number parser and of octra's skip and
// limit arguments.
//
// Invariants: xstrtoumax agrees with a plain reference reading of the same
// rules (blanks, sign, base prefixes, saturation, one- to three-letter
// suffixes, a lone suffix letter) on the outcome, the value and the stop
// position, with and without a suffix list; octra's -i SKIP1:SKIP2 and -n
// LIMIT keep exactly the values the reference accepts and refuse the rest
// with their usage diagnostic and status 2.  The text sits in a block of
// exactly its size.
//
// Buffer: a selector byte, then the text (up to a zero byte), then for
// octra the limit text.
#include <cctype>
#include <cstring>
#include <getopt.h>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "octra.h"
#include "xstrtoumax.h"

namespace
{

struct parsed {
  strtol_error outcome;
  uintmax_t value;
  size_t stop; // offset of the end position
};

int digit_value(char c)
{
  if ('0' <= c && c <= '9')
    return c - '0';
  if ('a' <= c && c <= 'f')
    return c - 'a' + 10;
  if ('A' <= c && c <= 'F')
    return c - 'A' + 10;
  return 99;
}

int power_of(char c)
{
  const char *letters = "KMGTPEZY";
  if (c == 'k')
    return 1;
  const char *p = c ? strchr(letters, c) : nullptr;
  return p ? static_cast<int>(p - letters) + 1 : 0;
}

parsed reference(const std::string &s, const char *suffixes)
{
  size_t p = 0;
  while (p < s.size() && isspace(static_cast<unsigned char>(s[p])))
    p++;
  if (p < s.size() && s[p] == '-')
    return {LONGINT_INVALID, 0, 0};
  size_t q = p;
  if (q < s.size() && s[q] == '+')
    q++;
  unsigned base = 10;
  if (q + 2 <= s.size() && s[q] == '0' && (s[q + 1] == 'x' || s[q + 1] == 'X') &&
      q + 2 < s.size() && digit_value(s[q + 2]) < 16) {
    base = 16;
    q += 2;
  } else if (q < s.size() && s[q] == '0') {
    base = 8;
  }
  size_t digits_start = q;
  uintmax_t n = 0;
  bool overflow = false;
  while (q < s.size() && digit_value(s[q]) < static_cast<int>(base)) {
    uintmax_t next;
    if (__builtin_mul_overflow(n, base, &next) ||
        __builtin_add_overflow(next, static_cast<uintmax_t>(digit_value(s[q])), &next))
      overflow = true;
    n = next;
    q++;
  }
  strtol_error outcome = LONGINT_OK;
  size_t stop = q;
  if (q == digits_start) {
    if (suffixes && p < s.size() && strchr(suffixes, s[p]) && s[p] != '0') {
      n = 1;
      stop = p;
    } else {
      return {LONGINT_INVALID, 0, 0};
    }
  } else if (overflow) {
    n = UINTMAX_MAX;
    outcome = LONGINT_OVERFLOW;
  }
  if (stop == s.size())
    return {outcome, n, stop};
  char c = s[stop];
  if (!suffixes || c == '0' || !strchr(suffixes, c))
    return {LONGINT_INVALID_SUFFIX_CHAR, n, stop};
  unsigned scale = 1024;
  size_t length = 1;
  if (strchr(suffixes, '0')) {
    char c1 = stop + 1 < s.size() ? s[stop + 1] : '\0';
    char c2 = stop + 2 < s.size() ? s[stop + 2] : '\0';
    if (c1 == 'B' || c1 == 'D')
      scale = 1000, length = 2;
    else if (c1 == 'i' && c2 == 'B')
      length = 3;
  }
  for (int i = 0; i < power_of(c); i++)
    if (__builtin_mul_overflow(n, scale, &n)) {
      n = UINTMAX_MAX;
      outcome = LONGINT_OVERFLOW;
    }
  stop += length;
  if (stop != s.size())
    return {LONGINT_INVALID_SUFFIX_CHAR, n, stop};
  return {outcome, n, stop};
}

void check_parser(const std::string &text, const char *suffixes)
{
  std::unique_ptr<char[]> exact(new char[text.size() + 1]);
  memcpy(exact.get(), text.c_str(), text.size() + 1);
  uintmax_t value = 12345;
  char *end = nullptr;
  strtol_error got = xstrtoumax(exact.get(), &end, &value, suffixes);
  parsed want = reference(text, suffixes);
  if (got != want.outcome)
    fuzz_fail("outcome differs from the reference", text);
  if (end != exact.get() + want.stop)
    fuzz_fail("stop position differs from the reference", text);
  if (got != LONGINT_INVALID && value != want.value)
    fuzz_fail("value differs from the reference", text);
  uintmax_t again = 0;
  if (xstrtoumax(exact.get(), nullptr, &again, suffixes) != got ||
      (got != LONGINT_INVALID && again != value))
    fuzz_fail("result depends on the end pointer", text);
}

// Runs octra's option parser on "-i skip -n limit"; returns the status of a
// fatal path or 0, with standard error in *diagnostic.
int run_octra(const std::string &skip, const std::string &limit, std::string *diagnostic)
{
  ignore_initial[0] = ignore_initial[1] = 0;
  bytes = UINT64_MAX;
  comparison_type = first_mismatch;
  std::string words[] = {"octra", "-i", skip, "-n", limit};
  char *argv[6];
  for (int i = 0; i < 5; i++)
    argv[i] = words[i].data();
  argv[5] = nullptr;
  optind = 0;
  opterr = 1;
  captured_stream err(&stderr);
  int status = 0;
  try {
    parse_options(5, argv);
  } catch (const fatal_exit &e) {
    status = e.status;
  }
  *diagnostic = err.text();
  return status;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  fuzz_start("octra");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  fuzz_input in{data, size};
  uint8_t selector = in.byte();
  std::string text(next_piece(&in));
  std::string limit(next_piece(&in));
  static const char *const suffix_lists[] = {"kKMGTPEZY0", "kKMGTPEZY", "bkM", nullptr};
  check_parser(text, suffix_lists[selector % 4]);
  check_parser(limit, "kKMGTPEZY0");

  // octra: SKIP1[:SKIP2] and LIMIT.
  const char *suffixes = "kKMGTPEZY0";
  size_t colon = text.find(':');
  std::string skip1 = text.substr(0, colon);
  parsed first = reference(skip1, suffixes);
  parsed second = first; // without a colon SKIP2 is SKIP1
  bool second_ok = true;
  if (colon != std::string::npos) {
    second = reference(text.substr(colon + 1), suffixes);
    second_ok = second.outcome == LONGINT_OK && second.value <= INT64_MAX;
  }
  // The parser reads SKIP1 up to the colon, where it stops as at a bad
  // suffix; the text before the colon must be a whole valid number.
  bool first_ok = first.outcome == LONGINT_OK && first.value <= INT64_MAX;
  parsed lim = reference(limit, suffixes);
  bool limit_ok = lim.outcome == LONGINT_OK;

  std::string diagnostic;
  int status = run_octra(text, limit, &diagnostic);
  if (first_ok && second_ok && limit_ok) {
    if (status != 0)
      fuzz_fail("valid arguments refused", diagnostic);
    if (ignore_initial[0] != static_cast<int64_t>(first.value) ||
        ignore_initial[1] != static_cast<int64_t>(second.value))
      fuzz_fail("skips differ from the reference", text);
    if (bytes != lim.value)
      fuzz_fail("limit differs from the reference", limit);
  } else {
    if (status != 2)
      fuzz_fail("invalid argument accepted", text + " / " + limit);
    std::string want = !(first_ok && second_ok)
                           ? "octra: invalid --ignore-initial value '" +
                                 (first_ok ? text.substr(colon + 1) : text) + "'\n"
                           : "octra: invalid --bytes value '" + limit + "'\n";
    want += "octra: Try 'octra --help' for more information.\n";
    if (diagnostic != want)
      fuzz_fail("refusal without its diagnostic", diagnostic);
  }
  return 0;
}
