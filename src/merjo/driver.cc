// merjo's two ways of running the comparer.
//
// Without -o merjo becomes the comparer in side-by-side style (exec), so
// its exit status is the comparer's.  With -o the comparer runs as a child
// writing its merge-assist listing into a pipe; merjo reads it in step
// with FILE1 and FILE2, writes the merged text to the output file, reaps
// the child and exits with its status (0 same, 1 different), or 2 when
// anything failed or the user quit.
#include "merjo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child.h"
#include "diag.h"
#include "i18n.h"
#include "xalloc.h"

bool diraccess(const char *name)
{
  struct stat st;
  return stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

const char *expand_name(const char *name, bool is_dir, const char *other)
{
  if (strcmp(name, "-") == 0)
    fatal(N_("cannot interactively merge standard input"));
  if (!is_dir)
    return name;

  // The last component of the other name, trailing slashes dropped.
  size_t olen = strlen(other);
  while (olen > 1 && other[olen - 1] == '/')
    olen--;
  size_t base = olen;
  while (base > 0 && other[base - 1] != '/')
    base--;
  const char *component = other + base;
  size_t clen = olen - base;

  size_t nlen = strlen(name);
  bool slash = !(nlen > 0 && name[nlen - 1] == '/') && clen > 0;
  char *r = xcharalloc(nlen + slash + clen + 1);
  memcpy(r, name, nlen);
  if (slash)
    r[nlen] = '/';
  memcpy(r + nlen + slash, component, clen);
  r[nlen + slash + clen] = '\0';
  return r;
}

void run_side_by_side(const char *file1, const char *file2)
{
  if (suppress_common_lines)
    kelvoarg("--suppress-common-lines");
  kelvoarg("-y");
  kelvoarg("--");
  kelvoarg(file1);
  kelvoarg(file2);
  kelvoarg(nullptr);
  execvp(kelvoargv[0], const_cast<char **>(kelvoargv));
  perror_fatal(kelvoargv[0]);
}

// The comparer child's own settings: the user's interrupts are merjo's to
// handle; a reader that goes away must end the comparer.
static void comparer_signals()
{
  signal(SIGINT, SIG_IGN);
  signal(SIGPIPE, SIG_DFL);
}

// Starts the comparer with its standard output on a pipe; returns the
// stream on the pipe's read end.
static FILE *start_kelvo()
{
  int fd = start_child_on_pipe(const_cast<char **>(kelvoargv), true, STDOUT_FILENO,
                               comparer_signals, &kelvopid, perror_fatal);
  FILE *listing = fdopen(fd, "r");
  if (!listing)
    perror_fatal("fdopen");
  return listing;
}

// The names opened, kept for the whole run (the e commands' headers show them).
static const char *name1;
static const char *name2;

void merge_interactively(const char *file1, const char *file2)
{
  // A closed standard descriptor would be taken by an input or the
  // output, and commands read from a file or diagnostics written into the
  // merge: hold each closed one with the null device (empty input).
  // Standard output is held open for reading only, so that the display
  // still fails to be written and the run ends in trouble as it would
  // with the descriptor closed.
  for (int fd = 0; fd <= 2; fd++)
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF)
      if (open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY) < 0)
        perror_fatal("/dev/null");
  bool dir1 = diraccess(file1);
  bool dir2 = diraccess(file2);
  if (dir1 && dir2)
    fatal(N_("both files to be compared are directories"));
  name1 = expand_name(file1, dir1, file2);
  name2 = expand_name(file2, dir2, file1);

  FILE *left = ck_fopen(name1, "re");
  FILE *right = ck_fopen(name2, "re");
  // Opening the output truncates it: refuse when that would destroy an
  // input before the comparer and the merge have read it.
  struct stat ost, ist;
  if (stat(output, &ost) == 0)
    for (FILE *in : {left, right})
      if (fstat(fileno(in), &ist) == 0 && ist.st_dev == ost.st_dev && ist.st_ino == ost.st_ino &&
          S_ISREG(ost.st_mode)) {
        error(0, 0, _("output file '%s' is also an input file"), output);
        exiterr();
      }
  FILE *out = ck_fopen(output, "we");

  kelvoarg("--merjo-merge-assist");
  kelvoarg("--");
  kelvoarg(file1);
  kelvoarg(file2);
  kelvoarg(nullptr);

  trapsigs();
  FILE *listing = start_kelvo();

  line_reader lf_listing, lf_left, lf_right;
  lf_init(&lf_listing, listing);
  lf_init(&lf_left, left);
  lf_init(&lf_right, right);
  bool complete = interact(&lf_listing, &lf_left, name1, &lf_right, name2, out);
  lf_free(&lf_listing);
  // Closing the pipe early (after q) ends a still-writing comparer by SIGPIPE.
  ck_fclose(listing);
  int status = wait_child(kelvopid);
  kelvopid = 0;
  // Files the comparer finds the same without listing their lines (binary
  // files) leave FILE1 unread: their merge is FILE1 itself.
  if (complete && child_status_value(status) == 0)
    lf_copy(&lf_left, INT64_MAX, out);
  lf_free(&lf_left);
  lf_free(&lf_right);

  ck_fclose(left);
  ck_fclose(right);
  ck_fclose(out);
  if (!remove_temporary_file())
    exiterr();
  if (!complete)
    exiterr();
  check_child_status(0, status, 1, kelvoargv[0]);
  untrapsig(0);
  checksigs();
  check_stdout();
  exit(WEXITSTATUS(status));
}
