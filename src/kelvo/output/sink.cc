// The output sink of one file pair, pagination through the pager and the
// queue of report lines held back while paginating.
//
// The sink opens lazily: the first hunk printer with something to show
// calls begin_output, which sends the pair's listing to standard output
// (after the pair's header line in a directory walk) or into a pipe to a
// pager child started with "-h" and that header line.  finish_output
// closes the pipe and waits for the pager, so at most one pager runs and
// the pages of successive pairs never mix.  Report lines ("Only in ...",
// "Files ... differ") are queued while paginating and printed after the
// last listing; each queued message is one heap block.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "child.h"
#include "config.h"
#include "i18n.h"
#include "output/color.h"
#include "output/output.h"
#include "xalloc.h"

FILE *outfile;
const char *current_name0;
const char *current_name1;
bool currently_recursive;
const char *pr_program = PR_PROGRAM;
pid_t pr_pid;

namespace
{

// One deferred message: the link, then five NUL-terminated texts back to
// back (the untranslated format and four arguments) in the same block.
struct queued_message {
  queued_message *next;
};

queued_message *msg_chain;
queued_message **msg_chain_end = &msg_chain;

constexpr int queued_text_count = 5;

char *queued_texts(queued_message *m)
{
  return reinterpret_cast<char *>(m + 1);
}

// The disposition of SIGPIPE before the pager started; the pager gets it
// back.  While the pager runs kelvo ignores SIGPIPE, so that a pager that
// ends early (one that could not start) is reported by finish_output
// instead of ending kelvo by the signal at its next write.
struct sigaction pipe_action_before;

void restore_sigpipe()
{
  sigaction(SIGPIPE, &pipe_action_before, nullptr);
}

// Starts the pager on a new pipe; the pipe's stream becomes outfile.
void open_pager(const char *header)
{
  if (fflush(stdout) != 0)
    pfatal_with_name(_("write failed"));
  struct sigaction ignore;
  memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &pipe_action_before);
  const char *argv[] = {pr_program, "-h", header, nullptr};
  int fd = start_child_on_pipe(const_cast<char **>(argv), false, STDIN_FILENO, restore_sigpipe,
                               &pr_pid, pfatal_with_name);
  outfile = fdopen(fd, "w");
  if (!outfile)
    pfatal_with_name("fdopen");
}

} // namespace

char c_escape_char(char byte)
{
  switch (byte) {
  case '\a':
    return 'a';
  case '\b':
    return 'b';
  case '\t':
    return 't';
  case '\n':
    return 'n';
  case '\v':
    return 'v';
  case '\f':
    return 'f';
  case '\r':
    return 'r';
  case '"':
    return '"';
  case '\\':
    return '\\';
  default: {
    unsigned char c = static_cast<unsigned char>(byte);
    return c < 32 || c >= 128 ? 1 : 0;
  }
  }
}

const char *c_escape(const char *name)
{
  bool needs_quotes = false;
  size_t extra = 0;
  size_t length = 0;
  for (const char *p = name; *p; p++, length++) {
    if (*p == ' ') {
      needs_quotes = true;
      continue;
    }
    char e = c_escape_char(*p);
    extra += e == 1 ? 3 : e ? 1 : 0;
  }
  if (!needs_quotes && extra == 0)
    return name;

  char *quoted = xcharalloc(length + extra + 3);
  char *q = quoted;
  *q++ = '"';
  for (const char *p = name; *p; p++) {
    char e = *p == ' ' ? 0 : c_escape_char(*p);
    if (e == 0) {
      *q++ = *p;
    } else if (e == 1) {
      unsigned char c = static_cast<unsigned char>(*p);
      *q++ = '\\';
      *q++ = static_cast<char>('0' + ((c >> 6) & 3));
      *q++ = static_cast<char>('0' + ((c >> 3) & 7));
      *q++ = static_cast<char>('0' + (c & 7));
    } else {
      *q++ = '\\';
      *q++ = e;
    }
  }
  *q++ = '"';
  *q = '\0';
  return quoted;
}

void setup_output(const char *name0, const char *name1, bool recursive)
{
  current_name0 = name0;
  current_name1 = name1;
  currently_recursive = recursive;
  outfile = nullptr;
}

void begin_output()
{
  if (outfile)
    return;

  const char *names[2] = {c_escape(current_name0), c_escape(current_name1)};
  const char *switches = switch_string ? switch_string : "";
  size_t header_size = strlen("kelvo") + strlen(switches) + strlen(names[0]) + strlen(names[1]) + 3;
  char *header = xcharalloc(header_size);
  snprintf(header, header_size, "kelvo%s %s %s", switches, names[0], names[1]);

  if (paginate) {
    open_pager(header);
  } else {
    outfile = stdout;
    if (currently_recursive) {
      color_start(color_header);
      fputs(header, outfile);
      color_stop();
      putc('\n', outfile);
    }
  }
  free(header);

  if (output_style == style_context || output_style == style_unified)
    print_context_header(files, names, output_style == style_unified);

  if (names[0] != current_name0)
    free(const_cast<char *>(names[0]));
  if (names[1] != current_name1)
    free(const_cast<char *>(names[1]));
}

void finish_output()
{
  if (outfile && outfile != stdout) {
    // The pager is reaped before a failed write is reported: a write that
    // failed because the pager had ended is the pager's failure.
    bool write_error = ferror(outfile) != 0;
    int close_errno = fclose(outfile) != 0 ? errno : 0;
    outfile = nullptr;
    int wait_status;
    while (waitpid(pr_pid, &wait_status, 0) < 0) {
      if (errno != EINTR)
        pfatal_with_name("waitpid");
    }
    restore_sigpipe();
    int value = child_status_value(wait_status);
    if (value != 0)
      report_child_failure(2, 0, pr_program, value);
    if (write_error)
      fatal(N_("write failed"));
    if (close_errno) {
      errno = close_errno;
      pfatal_with_name(_("write failed"));
    }
  }
  outfile = nullptr;
}

void message(const char *format, const char *a, const char *b)
{
  message5(format, a, b, nullptr, nullptr);
}

void message5(const char *format, const char *a, const char *b, const char *c, const char *d)
{
  const char *texts[queued_text_count] = {format, a, b, c ? c : "", d ? d : ""};
  if (paginate) {
    size_t lengths[queued_text_count];
    size_t total = sizeof(queued_message);
    for (int i = 0; i < queued_text_count; i++) {
      lengths[i] = strlen(texts[i]) + 1;
      total += lengths[i];
    }
    auto *m = static_cast<queued_message *>(xmalloc(total));
    m->next = nullptr;
    char *p = queued_texts(m);
    for (int i = 0; i < queued_text_count; i++) {
      memcpy(p, texts[i], lengths[i]);
      p += lengths[i];
    }
    *msg_chain_end = m;
    msg_chain_end = &m->next;
  } else {
    if (merjo_merge_assist)
      putchar(' ');
    printf(_(format), texts[1], texts[2], texts[3], texts[4]);
  }
}

void print_message_queue()
{
  while (queued_message *m = msg_chain) {
    msg_chain = m->next;
    if (!msg_chain)
      msg_chain_end = &msg_chain;
    const char *texts[queued_text_count];
    const char *p = queued_texts(m);
    for (int i = 0; i < queued_text_count; i++) {
      texts[i] = p;
      p += strlen(p) + 1;
    }
    printf(_(texts[0]), texts[1], texts[2], texts[3], texts[4]);
    free(m);
  }
}
