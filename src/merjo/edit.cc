// Resolving one hunk: the prompt, the commands, and the e commands that
// hand the chosen lines to the user's editor in a temporary file.
//
// The editor runs without a shell: EDITOR is split into words at blanks
// and tabs, nothing in it is interpreted, and the temporary file's name
// is its last argument.  While it runs, an interrupt (typed at the shared
// terminal) is dropped by merjo; other signals are acted on after the
// wait.  The edited text is copied to the output in 65536-byte blocks.
#include "merjo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "i18n.h"
#include "xalloc.h"

const char *editor_program;
FILE *tmp;

namespace
{

void copy_lines(line_reader *lf, lin n, FILE *to)
{
  if (to)
    lf_copy(lf, n, to);
  else
    lf_skip(lf, n);
}

void header(const char *mark, const char *name, lin first, lin count)
{
  int w = count == 1 ? fprintf(tmp, "%s %s %ld\n", mark, name, static_cast<long>(first))
                     : fprintf(tmp, "%s %s %ld,%ld\n", mark, name, static_cast<long>(first),
                               static_cast<long>(first + count - 1));
  if (w < 0)
    perror_fatal(_("write failed"));
}

// Opens the temporary file for writing: created the first time, emptied
// by reopening its name afterwards.
void open_tmp()
{
  if (!tmpname) {
    int fd = temporary_file();
    if (fd < 0)
      perror_fatal("mkstemp");
    tmp = fdopen(fd, "w");
  } else {
    tmp = fopen(tmpname, "w");
  }
  if (!tmp)
    perror_fatal(tmpname);
}

void run_editor()
{
  // EDITOR's words, split once at blanks and tabs, without shell
  // interpretation; the temporary file's name follows them.
  static char **argv;
  static size_t words;
  if (!argv) {
    char *text = xstrdup(editor_program);
    argv = xnew_array<char *>(strlen(text) / 2 + 3);
    for (char *p = text;;) {
      p += strspn(p, " \t");
      if (!*p)
        break;
      argv[words++] = p;
      p += strcspn(p, " \t");
      if (*p)
        *p++ = '\0';
    }
  }
  argv[words] = tmpname;
  argv[words + 1] = nullptr;

  give_back_stdin();
  // The editor writes to the same terminal after what is shown so far.
  ck_fflush(stdout);
  set_ignore_SIGINT(true);
  checksigs();
  pid_t pid = fork();
  if (pid < 0)
    perror_fatal("fork");
  if (pid == 0) {
    if (words)
      execvp(argv[0], argv);
    _exit(!words || errno == ENOENT ? 127 : 126);
  }
  int status = wait_child(pid);
  set_ignore_SIGINT(false);
  check_child_status(0, status, 0, editor_program);
}

void copy_back(FILE *out)
{
  static char buf[65536];
  FILE *in = fopen(tmpname, "r");
  if (!in)
    perror_fatal(tmpname);
  size_t n;
  char last = '\n';
  while ((n = ck_fread(buf, sizeof buf, in)) > 0) {
    checksigs();
    if (last == '\n')
      end_unterminated_line(out);
    ck_fwrite(buf, n, out);
    last = buf[n - 1];
  }
  note_last_byte(out, last);
  ck_fclose(in);
}

// Reads one command; returns its two letters (the second is 0 unless the
// first is 'e'), or 'q' at end of input.  A malformed line shows the help.
void read_command(int *cmd0, int *cmd1)
{
  for (;;) {
    if (fputs("%", stdout) == EOF)
      perror_fatal(_("write failed"));
    // The display reaches the user when merjo is about to wait for an
    // answer; answers already read (a script's, or typed ahead) need no
    // write of each hunk's rows and prompt on their own.
    if (!stdin_read_ahead())
      ck_fflush(stdout);
    int c = skip_white();
    int second = 0;
    switch (c) {
    case EOF:
      *cmd0 = 'q';
      *cmd1 = 0;
      return;
    case '\n':
      give_help();
      continue;
    case '1':
    case '2':
    case 'l':
    case 'r':
    case 's':
    case 'v':
    case 'q':
    case 'e':
      break;
    default:
      flush_line();
      give_help();
      continue;
    }
    int next = skip_white();
    if (c == 'e' && next > 0 && strchr("12bdlr", next)) {
      second = next;
      next = skip_white();
    }
    if (next == EOF) {
      *cmd0 = 'q';
      *cmd1 = 0;
      return;
    }
    if (next != '\n') {
      flush_line();
      give_help();
      continue;
    }
    *cmd0 = c;
    *cmd1 = second;
    return;
  }
}

} // namespace

bool edit(line_reader *left, const char *lname, lin lline, lin lcount, line_reader *right,
          const char *rname, lin rline, lin rcount, FILE *out)
{
  for (;;) {
    int cmd0, cmd1;
    read_command(&cmd0, &cmd1);
    switch (cmd0) {
    case '1':
    case 'l':
      lf_copy(left, lcount, out);
      lf_skip(right, rcount);
      return true;
    case '2':
    case 'r':
      lf_skip(left, lcount);
      lf_copy(right, rcount, out);
      return true;
    case 's':
      suppress_common_lines = true;
      continue;
    case 'v':
      suppress_common_lines = false;
      continue;
    case 'q':
      return false;
    case 'e':
      break;
    }

    open_tmp();
    bool take_left = cmd1 == '1' || cmd1 == 'l' || cmd1 == 'b' || cmd1 == 'd';
    bool take_right = cmd1 == '2' || cmd1 == 'r' || cmd1 == 'b' || cmd1 == 'd';
    if (cmd1 == 'd' && lcount > 0)
      header("---", lname, lline, lcount);
    copy_lines(left, lcount, take_left ? tmp : nullptr);
    if (cmd1 == 'd' && rcount > 0)
      header("+++", rname, rline, rcount);
    copy_lines(right, rcount, take_right ? tmp : nullptr);
    // The editor gets the text as it is, without a newline added.
    forget_unterminated(tmp);
    ck_fclose(tmp);
    tmp = nullptr;

    run_editor();
    copy_back(out);
    return true;
  }
}
