// The walk over the comparer's merge-assist listing, and the reading of
// the user's commands from standard input.
//
// The listing is a sequence of command lines "iL,R" (a common run) and
// "cL,R" (a hunk), each followed by display rows that are copied or
// skipped by count, never parsed, and message lines that start with a
// blank.  Each command consumes exactly L lines of FILE1 and R of FILE2,
// which keeps the three readers aligned.  Common runs go to the output
// unasked; each hunk is shown and resolved by edit.
#include "merjo.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "i18n.h"

namespace
{

// Standard input, read in blocks through a safe point, so an interrupt at
// the prompt is acted on at once.
char in_buf[4096];
size_t in_pos;
size_t in_len;
bool in_eof;

int read_char()
{
  if (in_pos < in_len)
    return static_cast<unsigned char>(in_buf[in_pos++]);
  if (in_eof)
    return EOF;
  for (;;) {
    wait_readable(STDIN_FILENO);
    ssize_t n = read(STDIN_FILENO, in_buf, sizeof in_buf);
    if (n > 0) {
      in_len = static_cast<size_t>(n);
      in_pos = 1;
      return static_cast<unsigned char>(in_buf[0]);
    }
    if (n == 0) {
      in_eof = true;
      return EOF;
    }
    if (errno != EINTR)
      perror_fatal(_("read failed"));
    checksigs();
  }
}

// Parses "L,R" to the end of the text: decimal digits only, no sign.
bool parse_counts(const char *p, lin *l, lin *r)
{
  lin *counts[2] = {l, r};
  for (int i = 0; i < 2; i++) {
    if (!('0' <= *p && *p <= '9'))
      return false;
    lin v = 0;
    for (; '0' <= *p && *p <= '9'; p++)
      if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, *p - '0', &v))
        return false;
    *counts[i] = v;
    if (*p++ != (i == 0 ? ',' : '\0'))
      return false;
  }
  return true;
}

} // namespace

bool stdin_read_ahead()
{
  return in_pos < in_len;
}

void forget_stdin()
{
  in_pos = in_len = 0;
  in_eof = false;
}

void give_back_stdin()
{
  if (in_pos < in_len && lseek(STDIN_FILENO, -static_cast<off_t>(in_len - in_pos), SEEK_CUR) >= 0)
    in_pos = in_len = 0;
}

int skip_white()
{
  int c;
  while ((c = read_char()) == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r')
    checksigs();
  return c;
}

void flush_line()
{
  int c;
  while ((c = read_char()) != '\n' && c != EOF)
    continue;
}

void give_help()
{
  // The prompts before the help come first on a shared terminal.
  ck_fflush(stdout);
  fprintf(stderr, "%s",
          // TRANSLATORS: the commands (before each colon) are typed as shown; keep them.
          _("ed:\tEdit then use both versions, each decorated with a header.\n"
            "eb:\tEdit then use both versions.\n"
            "el or e1:\tEdit then use the left version.\n"
            "er or e2:\tEdit then use the right version.\n"
            "e:\tDiscard both versions then edit a new one.\n"
            "l or 1:\tUse the left version.\n"
            "r or 2:\tUse the right version.\n"
            "s:\tSilently include common lines.\n"
            "v:\tVerbosely include common lines.\n"
            "q:\tQuit.\n"));
}

bool interact(line_reader *listing, line_reader *left, const char *lname, line_reader *right,
              const char *rname, FILE *out)
{
  lin lline = 1;
  lin rline = 1;
  char line[256];
  for (;;) {
    lin lline_next, rline_next;
    int got = lf_snarf(listing, line, sizeof line);
    if (got < 0)
      return true;
    if (got == 0)
      return false;
    checksigs();

    if (line[0] == ' ') {
      ck_fwrite(line + 1, strlen(line + 1), stdout);
      ck_fwrite("\n", 1, stdout);
      continue;
    }
    lin l, r;
    if ((line[0] != 'c' && line[0] != 'i') || !parse_counts(line + 1, &l, &r) ||
        __builtin_add_overflow(lline, l, &lline_next) ||
        __builtin_add_overflow(rline, r, &rline_next))
      fatal(line);
    lin rows = l < r ? r : l;
    if (line[0] == 'c') {
      lf_copy(listing, rows, stdout);
      if (!edit(left, lname, lline, l, right, rname, rline, r, out))
        return false;
    } else {
      // With --left-column the comparer shows a common run once, by its
      // FILE1 lines, whatever the count of FILE2 lines.
      if (left_column)
        rows = l;
      if (suppress_common_lines)
        lf_skip(listing, rows);
      else
        lf_copy(listing, rows, stdout);
      lf_copy(left, l, out);
      lf_skip(right, r);
    }
    lline = lline_next;
    rline = rline_next;
  }
}
