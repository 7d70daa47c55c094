// Trimming the identical ends of a pair.  find_identical_ends reads both
// sides whole, finds the longest common byte prefix and suffix cut back
// to whole lines (less horizon_lines lines each), records the starts of
// the prefix lines the output may show at negative line indexes, and
// sizes both line tables by estimate (guess_lines).
//
// The prefix scan compares a word at a time with no length test: a
// sentinel planted just past the shorter side's data, in the zero word
// prepare_text leaves there, guarantees the scan stops inside both
// buffers; the pages it has passed are given back every few megabytes.
// The suffix scan is byte-wise and stops at the prefix.
//
// When only the last context prefix lines can be shown, the prefix lines
// are counted with a bulk newline count and only the last ones are
// located, walking back from prefix_stop; the table gets exactly the
// slots a ring of the last lines would have left.  For large identical
// files that need no output only the last lines are read into memory at
// all; the lines before them are counted in prefix_line_count.
#include <algorithm>
#include <cstring>

#include "input.h"
#include "newlines.h"
#include "threads.h"
#include "xalloc.h"

namespace
{

char *bytes_of(const input_file &file)
{
  return reinterpret_cast<char *>(file.contents);
}

const char *past_newline(const char *p, const char *end)
{
  return static_cast<const char *>(memchr(p, '\n', end - p)) + 1;
}

// The prefix scan gives back the pages behind it every this many words
// (every page under the setting that sends small inputs through the
// large-input code).
size_t prefix_stretch_words()
{
  static const size_t words =
      (threads_forced_on_small_inputs() ? 4096 : size_t{8} << 20) / sizeof(word);
  return words;
}

const char **new_line_table(lin slots)
{
  return static_cast<const char **>(xnmalloc(static_cast<size_t>(slots), sizeof(const char *)));
}

} // namespace

lin guess_lines(lin lines, lin bytes, lin size)
{
  uint64_t per_line =
      lines < 10 ? 32 : static_cast<uint64_t>(bytes) / static_cast<uint64_t>(lines - 1);
  if (per_line == 0)
    per_line = 1;
  uint64_t guess = static_cast<uint64_t>(size) / per_line;
  guess = std::max<uint64_t>(guess, 1);
  guess = std::min<uint64_t>(guess, static_cast<uint64_t>(INT64_MAX) / 17 - 5);
  return static_cast<lin>(guess + 5);
}

void find_identical_ends(input_file sides[2])
{
  input_file &f0 = sides[0];
  input_file &f1 = sides[1];
  // Identical large files that need no output are compared as they are
  // read; only the last lines that may still be looked at are kept.
  lin hidden_lines = 0;
  lin tail_lines;
  bool tail_only = no_kelvo_means_no_output && !regexp_active(function_regexp) &&
                   !__builtin_add_overflow(context, horizon_lines, &tail_lines) &&
                   tail_lines < INT64_MAX &&
                   read_tail_if_identical(&f0, &f1, tail_lines + 1, &hidden_lines);
  if (!tail_only)
    slurp(&f0);
  prepare_text(&f0);
  size_t equal_bytes = 0;
  if (tail_only || f1.fd == f0.fd || read_if_identical(&f0, &f1, &equal_bytes)) {
    f1.contents = f0.contents;
    f1.contents_allocated = f0.contents_allocated;
    f1.contents_used = f0.contents_used;
    f1.lacks_final_newline = f0.lacks_final_newline;
    f1.clean_below = f0.clean_below;
    f1.pinned = f0.pinned;
    f1.pinned_at = f0.pinned_at;
  } else {
    slurp(&f1);
    prepare_text(&f1);
  }
  char *const b0 = bytes_of(f0);
  char *const b1 = bytes_of(f1);
  const size_t L0 = f0.contents_used;
  const size_t L1 = f1.contents_used;
  const bool ed_like = ed_like_style();

  // Common prefix.
  const char *p0;
  const char *p1;
  if (f0.contents == f1.contents) {
    p0 = b0 + L0;
    p1 = b1 + L1;
  } else {
    // The byte the sentinel is made from is pinned first: in a mapped
    // file it could otherwise change after the sentinel was planted.
    if (L0 < L1) {
      pin_byte(&f1, b1 + L0);
      b0[L0] = static_cast<char>(~b1[L0]);
    } else {
      pin_byte(&f0, b0 + L1);
      b1[L1] = static_cast<char>(~b0[L1]);
    }
    // Stretch by stretch, giving back the pages behind: a long identical
    // prefix is not kept resident.
    const size_t skip = std::min(equal_bytes, std::min(L0, L1)) / sizeof(word);
    const word *w0 = f0.contents + skip;
    const word *w1 = f1.contents + skip;
    for (;;) {
      size_t left = prefix_stretch_words();
      while (left && *w0 == *w1)
        w0++, w1++, left--;
      if (left)
        break;
      drop_clean_pages(f0, b0, reinterpret_cast<const char *>(w0));
      drop_clean_pages(f1, b1, reinterpret_cast<const char *>(w1));
    }
    p0 = b0 + (w0 - f0.contents) * sizeof(word);
    p1 = b1 + (w1 - f1.contents) * sizeof(word);
    while (*p0 == *p1)
      p0++, p1++;
    // An appended newline never matches a newline that was read.
    if (!ed_like) {
      bool through0 = f0.lacks_final_newline && p0 == b0 + L0;
      bool through1 = f1.lacks_final_newline && p1 == b1 + L1;
      if (through0 != through1)
        p0--, p1--;
    }
  }

  // Back to a line start, then back by horizon_lines whole lines.
  lin horizon = horizon_lines;
  while (p0 != b0 && (p0[-1] != '\n' || horizon-- > 0))
    p0--, p1--;
  f0.prefix_stop = p0;
  f1.prefix_stop = p1;

  // Common suffix, which needs both sides to end alike.
  p0 = b0 + L0;
  p1 = b1 + L1;
  if (ed_like || f0.lacks_final_newline == f1.lacks_final_newline) {
    const char *end0 = p0;
    const char *beg0 = f0.prefix_stop + (L0 > L1 ? L0 - L1 : 0);
    while (p0 != beg0) {
      --p0, --p1;
      if (*p0 != *p1) {
        ++p0, ++p1;
        break;
      }
    }
    beg0 = p0;
    bool at_starts = (p0 == b0 || p0[-1] == '\n') && (p1 == b1 || p1[-1] == '\n');
    uint64_t skip = static_cast<uint64_t>(horizon_lines) + (at_starts ? 0 : 1);
    while (skip-- > 0 && p0 != end0)
      p0 = past_newline(p0, end0);
    p1 += p0 - beg0;
  }
  f0.suffix_start = p0;
  f1.suffix_start = p1;

  // Line table of side 0 and the number of prefix lines it keeps.
  const lin middle0 = f0.suffix_start - f0.prefix_stop;
  const lin suffix0 = b0 + L0 - f0.suffix_start;
  const lin middle1 = f1.suffix_start - f1.prefix_stop;
  const lin suffix1 = b1 + L1 - f1.suffix_start;
  const bool ring = no_kelvo_means_no_output && !regexp_active(function_regexp) &&
                    context < INT64_MAX / 4 && static_cast<uint64_t>(context) < L0;
  lin alloc0;
  if (ring) {
    lin prefix_count = 1;
    while (prefix_count <= context)
      prefix_count *= 2;
    alloc0 =
        prefix_count + guess_lines(0, 0, middle0) + std::min(context, guess_lines(0, 0, suffix0));
  } else {
    alloc0 = guess_lines(0, 0, L0);
  }
  const char **table0 = new_line_table(alloc0);

  lin lines;
  lin kept;
  if (ring) {
    lines = 0;
    for (const char *p = b0; p != f0.prefix_stop;) {
      const size_t n = std::min(prefix_stretch_words() * sizeof(word),
                                static_cast<size_t>(f0.prefix_stop - p));
      lines += static_cast<lin>(count_newlines(p, n));
      p += n;
      drop_clean_pages(f0, b0, p);
    }
    kept = std::min(context, lines);
    // The last kept line starts, found walking back from prefix_stop.
    const char *p = f0.prefix_stop;
    for (lin i = kept; i > 0; i--) {
      const char *q = p - 1;
      while (q != b0 && q[-1] != '\n')
        q--;
      table0[i - 1] = q;
      p = q;
    }
  } else {
    lines = 0;
    for (const char *p = b0; p != f0.prefix_stop; p = past_newline(p, f0.prefix_stop)) {
      if (lines == alloc0) {
        if (alloc0 >= INT64_MAX / 16)
          xalloc_die();
        alloc0 *= 2;
        table0 = static_cast<const char **>(xnrealloc(table0, alloc0, sizeof *table0));
      }
      table0[lines++] = p;
    }
    kept = lines;
  }

  // Side 1's table, estimated from the prefix's average line length.
  const lin prefix_bytes = f0.prefix_stop - b0;
  lin alloc1 = static_cast<lin>(
      static_cast<uint64_t>(kept) +
      static_cast<uint64_t>(guess_lines(lines, prefix_bytes, middle1)) +
      static_cast<uint64_t>(std::min(context, guess_lines(lines, prefix_bytes, suffix1))));
  if (alloc1 < kept || alloc1 >= INT64_MAX / 8)
    xalloc_die();
  const char **table1 = new_line_table(alloc1);
  for (lin i = 0; i < kept; i++)
    table1[i] = b1 + (table0[i] - b0);

  f0.line_starts = table0 + kept;
  f1.line_starts = table1 + kept;
  f0.line_starts_origin = f1.line_starts_origin = -kept;
  f0.line_starts_allocated = alloc0 - kept;
  f1.line_starts_allocated = alloc1 - kept;
  f0.prefix_line_count = f1.prefix_line_count = hidden_lines + lines;
}
