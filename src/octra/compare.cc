// The comparison loop of octra.
//
// Both inputs are read in equal blocks into word-aligned buffers that have
// a spare word after buf_size bytes.  A sentinel planted after the data of
// each block makes the buffers differ at the latest at the shorter count,
// so the word-wise scans need no length test.  Newlines are counted, for
// the line number of the first-difference report only, inside the same
// word pass.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "block_read.h"
#include "diag.h"
#include "i18n.h"
#include "octra.h"

namespace
{

constexpr word ones = 0x0101010101010101ULL;
constexpr word newlines = 0x0a * ones;
constexpr word low7 = 0x7f * ones;
constexpr word high1 = 0x80 * ones;

// The number of zero bytes in w.
inline int zero_bytes(word w)
{
  word nonzero = (((w & low7) + low7) | w) & high1;
  return 8 - __builtin_popcountll(nonzero);
}

unsigned char byte_at(const word *p, size_t i)
{
  return reinterpret_cast<const unsigned char *>(p)[i];
}

[[noreturn]] void read_failed(int f)
{
  error(2, errno, "%s", file[f]);
  abort();
}

void skip_unseekable_input(int f)
{
  int64_t left = ignore_initial[f];
  char *scratch = reinterpret_cast<char *>(buffer[0]);
  while (left > 0) {
    size_t want = static_cast<uint64_t>(left) < buf_size ? static_cast<size_t>(left) : buf_size;
    size_t n = block_read(file_desc[f], scratch, want);
    if (n == SIZE_MAX)
      read_failed(f);
    left -= static_cast<int64_t>(n);
    if (n < want)
      break;
  }
}

int decimal_width(int64_t m)
{
  int width = 1;
  for (; m <= -10 || 10 <= m; m /= 10)
    width++;
  return width;
}

void report_first_mismatch(int64_t byte_number, int64_t line_number, unsigned char c0,
                           unsigned char c1)
{
  char byte_text[24], line_text[24];
  offtostr(byte_number, byte_text);
  offtostr(line_number, line_text);
  if (opt_print_bytes) {
    char s0[5], s1[5];
    sprintc(s0, c0);
    sprintc(s1, c1);
    // TRANSLATORS: the file names, the byte and line numbers, then each file's
    // byte in octal and as printed (e.g. "M-^A").
    printf(_("%s %s differ: byte %s, line %s is %3o %s %3o %s\n"), file[0], file[1], byte_text,
           line_text, c0, s0, c1, s1);
    return;
  }
  static const char byte_format[] = N_("%s %s differ: byte %s, line %s\n");
  const char *format = _(byte_format);
  if (format == byte_format && !hard_locale(LC_MESSAGES))
    format = "%s %s differ: char %s, line %s\n";
  printf(format, file[0], file[1], byte_text, line_text);
}

void report_mismatch_line(int width, int64_t byte_number, unsigned char c0, unsigned char c1)
{
  char byte_text[24];
  offtostr(byte_number, byte_text);
  if (opt_print_bytes) {
    char s0[5], s1[5];
    sprintc(s0, c0);
    sprintc(s1, c1);
    printf("%*s %3o %-4s %3o %s\n", width, byte_text, c0, s0, c1, s1);
  } else {
    printf("%*s %3o %3o\n", width, byte_text, c0, c1);
  }
}

} // namespace

size_t block_compare(const word *p0, const word *p1)
{
  const word *w0 = p0, *w1 = p1;
  while (*w0 == *w1) {
    w0++;
    w1++;
  }
  const unsigned char *c0 = reinterpret_cast<const unsigned char *>(w0);
  const unsigned char *c1 = reinterpret_cast<const unsigned char *>(w1);
  while (*c0 == *c1) {
    c0++;
    c1++;
  }
  return static_cast<size_t>(c0 - reinterpret_cast<const unsigned char *>(p0));
}

size_t block_compare_and_count(const word *p0, const word *p1, int64_t *count)
{
  int64_t found = 0;
  const word *w0 = p0, *w1 = p1;
  while (*w0 == *w1) {
    found += zero_bytes(*w0 ^ newlines);
    w0++;
    w1++;
  }
  const unsigned char *c0 = reinterpret_cast<const unsigned char *>(w0);
  const unsigned char *c1 = reinterpret_cast<const unsigned char *>(w1);
  while (*c0 == *c1) {
    found += *c0 == '\n';
    c0++;
    c1++;
  }
  *count += found;
  return static_cast<size_t>(c0 - reinterpret_cast<const unsigned char *>(p0));
}

int octra()
{
  int64_t byte_number = 1;
  int64_t line_number = 1;
  uint64_t remaining = bytes;
  int outcome = 0;
  int offset_width = 0;

  if (comparison_type == every_mismatch) {
    int64_t m = bytes > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(bytes);
    for (int f = 0; f < 2; f++) {
      if (S_ISREG(stat_buf[f].st_mode)) {
        int64_t r = stat_buf[f].st_size - file_position(f);
        if (r < m)
          m = r;
      }
    }
    offset_width = decimal_width(m);
  }

  for (int f = 0; f < 2; f++)
    if (ignore_initial[f] != 0 && file_position(f) == -1)
      skip_unseekable_input(f);

  int64_t equal = skip_equal_mapped_chunks(remaining, &line_number);
  byte_number += equal;
  if (remaining != UINT64_MAX)
    remaining -= static_cast<uint64_t>(equal);

  char *b0 = reinterpret_cast<char *>(buffer[0]);
  char *b1 = reinterpret_cast<char *>(buffer[1]);
  for (;;) {
    size_t read_size = buf_size;
    if (remaining != UINT64_MAX) {
      if (remaining < read_size)
        read_size = static_cast<size_t>(remaining);
      remaining -= read_size;
    }

    size_t n0 = block_read(file_desc[0], b0, read_size);
    if (n0 == SIZE_MAX)
      read_failed(0);
    size_t n1 = block_read(file_desc[1], b1, read_size);
    if (n1 == SIZE_MAX)
      read_failed(1);

    b0[n0] = static_cast<char>(~b1[n0]);
    b1[n1] = static_cast<char>(~b0[n1]);

    // Equal blocks are the common case: the library's vectorised memcmp
    // settles them faster than the word loop when no newlines need counting.
    size_t i;
    if (comparison_type == first_mismatch)
      i = block_compare_and_count(buffer[0], buffer[1], &line_number);
    else if (n0 == n1 && memcmp(b0, b1, n0) == 0)
      i = n0;
    else
      i = block_compare(buffer[0], buffer[1]);
    byte_number += static_cast<int64_t>(i);
    size_t smaller = n0 < n1 ? n0 : n1;

    if (i < smaller) {
      switch (comparison_type) {
      case first_mismatch:
        report_first_mismatch(byte_number, line_number, byte_at(buffer[0], i),
                              byte_at(buffer[1], i));
        return 1;
      case every_mismatch:
        for (size_t k = i; k < smaller; k++, byte_number++) {
          unsigned char c0 = byte_at(buffer[0], k), c1 = byte_at(buffer[1], k);
          if (c0 != c1)
            report_mismatch_line(offset_width, byte_number, c0, c1);
        }
        outcome = -1;
        break;
      case output_discarded:
        outcome = 1;
        break;
      case status_only:
        return 1;
      }
    }

    if (n0 != n1) {
      if (outcome != 1 && comparison_type != status_only) {
        fflush(stdout);
        // TRANSLATORS: %s is the file that ended first.
        fprintf(stderr, _("octra: EOF on %s\n"), file[n0 < n1 ? 0 : 1]);
      }
      return 1;
    }
    if (outcome == 1 || n0 < buf_size)
      return outcome != 0;
  }
}
