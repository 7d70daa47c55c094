// Line readers: the comparer's listing, FILE1 and FILE2 read in blocks of
// 65536 bytes, with lines located by a newline search that a sentinel
// newline stored after the valid bytes always stops.
//
// Runs of lines are written in whole spans (one write per block at most),
// never line by line, so copying the common text of two large files costs
// little more than reading it.  A read of a pipe or terminal first waits
// at a signal safe point; every refill is followed by checksigs.
#include "merjo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "i18n.h"
#include "xalloc.h"

void lf_init(line_reader *lf, FILE *stream)
{
  lf->stream = stream;
  lf->block = xcharalloc(lf_block_size + 1);
  lf->cursor = lf->end = lf->block;
  *lf->end = '\n';
  struct stat st;
  lf->may_block = !(fstat(fileno(stream), &st) == 0 && S_ISREG(st.st_mode));
}

void lf_free(line_reader *lf)
{
  free(lf->block);
  lf->block = lf->cursor = lf->end = nullptr;
}

size_t lf_refill(line_reader *lf)
{
  // The stream is only ever read here, straight into the block.
  int fd = fileno(lf->stream);
  ssize_t n;
  for (;;) {
    if (lf->may_block)
      wait_readable(fd);
    n = read(fd, lf->block, lf_block_size);
    if (n >= 0)
      break;
    if (errno != EINTR)
      perror_fatal(_("read failed"));
    checksigs();
  }
  lf->cursor = lf->block;
  lf->end = lf->block + n;
  *lf->end = '\n';
  checksigs();
  return static_cast<size_t>(n);
}

// The streams whose text so far ends without a newline, each on its own:
// the merge output, standard output and the editor's file can all be
// pending at once, and one must not make the others forget theirs.
static FILE *unterminated[4];

void end_unterminated_line(FILE *out)
{
  for (FILE *&f : unterminated)
    if (f == out) {
      f = nullptr;
      ck_fwrite("\n", 1, out);
      return;
    }
}

void note_last_byte(FILE *out, char last)
{
  if (last == '\n')
    return;
  for (FILE *f : unterminated)
    if (f == out)
      return;
  for (FILE *&f : unterminated)
    if (!f) {
      f = out;
      return;
    }
}

void forget_unterminated(FILE *out)
{
  for (FILE *&f : unterminated)
    if (f == out)
      f = nullptr;
}

// Moves the cursor past n lines, writing them to out when it is not null.
static void lf_pass(line_reader *lf, lin n, FILE *out)
{
  // A span may end at a block edge inside a line, so only the last byte
  // of the whole copy tells whether its last line lacks a newline.
  char last = '\n';
  while (n > 0) {
    char *start = lf->cursor;
    char *p = start;
    while (n > 0) {
      p = static_cast<char *>(rawmemchr(p, '\n'));
      if (p == lf->end)
        break;
      p++;
      n--;
    }
    if (out && p != start) {
      if (last == '\n')
        end_unterminated_line(out);
      ck_fwrite(start, static_cast<size_t>(p - start), out);
      last = p[-1];
    }
    lf->cursor = p;
    if (n > 0 && lf_refill(lf) == 0)
      break;
  }
  if (out)
    note_last_byte(out, last);
}

void lf_copy(line_reader *lf, lin n, FILE *out)
{
  lf_pass(lf, n, out);
}

void lf_skip(line_reader *lf, lin n)
{
  lf_pass(lf, n, nullptr);
}

int lf_snarf(line_reader *lf, char *buffer, size_t size)
{
  size_t copied = 0;
  for (;;) {
    char *start = lf->cursor;
    char *next = static_cast<char *>(rawmemchr(start, '\n'));
    size_t s = static_cast<size_t>(next - start);
    if (size <= copied + s + 1)
      return 0;
    memcpy(buffer + copied, start, s);
    copied += s;
    if (next < lf->end) {
      buffer[copied] = '\0';
      lf->cursor = next + 1;
      return 1;
    }
    lf->cursor = next;
    if (lf_refill(lf) == 0)
      return copied ? 0 : -1;
  }
}
