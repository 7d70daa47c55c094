// One pair of names: what kind of comparison applies, and the report
// lines that settle a pair without reading it.
//
// compare_files examines both sides (a side examined once when both names
// are the same), applies the new-file treatment, and then reports a
// missing entry, a type mismatch, two symbolic links, a size-only verdict
// in brief mode, or hands the pair to the directory walk or to the line
// comparison.  It is also the per-entry routine of the directory walk.
// Report lines go through message(); they are results, read by users and
// scripts.  Status: 0 same, 1 different, 2 trouble.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <strings.h>
#include <sys/time.h>
#include <unistd.h>

#include "diag.h"
#include "dirs.h"
#include "front.h"
#include "i18n.h"
#include "walk_gather.h"
#include "walk_pool.h"
#include "xalloc.h"

namespace
{

int examine(const char *name, struct stat *status)
{
  return no_dereference_symlinks ? lstat(name, status) : stat(name, status);
}

const char *label(const file_pair &pair, int i)
{
  return file_label[i] ? file_label[i] : pair.sides[i].file_name;
}

bool is_failed(int fd)
{
  return fd <= fd_failed(0);
}

// The status of standard input: only the unread rest of a regular file
// counts, and its time is the time of the comparison.
void examine_stdin(input_file *side)
{
  side->fd = STDIN_FILENO;
  if (fstat(STDIN_FILENO, &side->status) != 0) {
    side->fd = fd_failed(errno);
    return;
  }
  if (S_ISREG(side->status.st_mode)) {
    off_t pos = lseek(STDIN_FILENO, 0, SEEK_CUR);
    if (pos < 0)
      side->fd = fd_failed(errno);
    else
      side->status.st_size = side->status.st_size > pos ? side->status.st_size - pos : 0;
  }
  set_mtime_to_now(&side->status);
}

bool same_files(const file_pair &pair)
{
  const input_file &a = pair.sides[0], &b = pair.sides[1];
  if (a.fd == fd_absent || b.fd == fd_absent)
    return false;
  return same_file(a.status, b.status);
}

// The text of a symbolic link, newly allocated (an absent side has the
// empty text); null with errno set when it cannot be read.
char *read_link(const input_file &side, size_t *length)
{
  if (side.fd == fd_absent) {
    *length = 0;
    return xstrdup("");
  }
  size_t size = side.status.st_size > 0 ? side.status.st_size + 1 : 128;
  for (;;) {
    char *buffer = xcharalloc(size);
    ssize_t n = readlink(side.file_name, buffer, size);
    if (n < 0) {
      free(buffer);
      return nullptr;
    }
    if (static_cast<size_t>(n) < size) {
      *length = n;
      return buffer;
    }
    free(buffer);
    if (size > SIZE_MAX / 2)
      xalloc_die();
    size *= 2;
  }
}

int compare_links(const file_pair &pair)
{
  size_t length[2];
  char *link[2] = {nullptr, nullptr};
  int status = 0;
  for (int i = 0; i < 2 && status == 0; i++) {
    link[i] = read_link(pair.sides[i], &length[i]);
    if (!link[i]) {
      perror_with_name(pair.sides[i].file_name);
      status = 2;
    }
  }
  if (status == 0 && (length[0] != length[1] || memcmp(link[0], link[1], length[0]) != 0)) {
    message(N_("Symbolic links %s and %s differ\n"), pair.sides[0].file_name,
            pair.sides[1].file_name);
    status = 1;
  }
  free(link[0]);
  free(link[1]);
  return status;
}

void report_type_mismatch(const file_pair &pair)
{
  // TRANSLATORS: file names and file types ("regular file", "directory", ...).
  message5(N_("File %s is a %s while file %s is a %s\n"), label(pair, 0),
           file_type(&pair.sides[0].status), label(pair, 1), file_type(&pair.sides[1].status));
}

// Two files (or, at the top level, any two non-directories): a size-only
// verdict in brief mode, else open both and compare their lines.
int compare_contents(file_pair *pair, bool same)
{
  input_file *side = pair->sides;
  if (files_can_be_treated_as_binary && S_ISREG(side[0].status.st_mode) &&
      S_ISREG(side[1].status.st_mode) && side[0].status.st_size != side[1].status.st_size) {
    message(N_("Files %s and %s differ\n"), label(*pair, 0), label(*pair, 1));
    return 1;
  }
  int status = 0;
  if (side[0].fd == fd_pending) {
    side[0].fd = open(side[0].file_name, O_RDONLY | O_CLOEXEC);
    if (side[0].fd < 0) {
      side[0].fd = fd_failed(errno);
      perror_with_name(side[0].file_name);
      status = 2;
    }
  }
  if (side[1].fd == fd_pending) {
    if (same) {
      side[1].fd = side[0].fd;
    } else {
      side[1].fd = open(side[1].file_name, O_RDONLY | O_CLOEXEC);
      if (side[1].fd < 0) {
        side[1].fd = fd_failed(errno);
        perror_with_name(side[1].file_name);
        status = 2;
      }
    }
  }
  if (status == 0)
    status = kelvo_2_files(pair);
  if (side[0].fd >= 0 && close(side[0].fd) != 0) {
    perror_with_name(side[0].file_name);
    status = 2;
  }
  if (side[1].fd >= 0 && side[1].fd != side[0].fd && close(side[1].fd) != 0) {
    perror_with_name(side[1].file_name);
    status = 2;
  }
  return status;
}

const char *last_component(const char *name)
{
  const char *base = name;
  for (const char *p = name; *p; p++)
    if (p[0] == '/' && p[1] && p[1] != '/')
      base = p + 1;
  return base;
}

} // namespace

int compare_files(file_pair *parent, const char *name0, const char *name1)
{
  // The entry's names as given, for the walk that gathers moves.
  const char *const entry0 = name0, *const entry1 = name1;
  if ((!name0 || !name1) && !(unidirectional_new_file && !name0) && !new_file) {
    int present = name0 ? 0 : 1;
    // TRANSLATORS: a directory, then the name of an entry found only there.
    message(N_("Only in %s: %s\n"), parent->sides[present].file_name, name0 ? name0 : name1);
    return 1;
  }

  file_pair pair = {};
  pair.parent = parent;
  input_file *side = pair.sides;
  side[0].fd = name0 ? fd_pending : fd_absent;
  side[1].fd = name1 ? fd_pending : fd_absent;
  if (!name0)
    name0 = name1;
  if (!name1)
    name1 = name0;
  const char *name[2] = {name0, name1};
  char *owned[2] = {nullptr, nullptr};
  for (int i = 0; i < 2; i++) {
    if (parent) {
      owned[i] = file_name_concat(parent->sides[i].file_name, name[i]);
      side[i].file_name = owned[i];
    } else {
      side[i].file_name = name[i];
    }
  }

  for (int i = 0; i < 2; i++) {
    if (side[i].fd == fd_absent)
      continue;
    if (i == 1 && strcmp(side[1].file_name, side[0].file_name) == 0) {
      side[1].fd = side[0].fd;
      side[1].status = side[0].status;
    } else if (strcmp(side[i].file_name, "-") == 0) {
      examine_stdin(&side[i]);
    } else if (examine(side[i].file_name, &side[i].status) != 0) {
      side[i].fd = fd_failed(errno);
    }
  }

  for (int i = 0; i < 2; i++) {
    bool treated = i == 0 ? new_file || unidirectional_new_file : new_file;
    if (!treated)
      continue;
    input_file &s = side[i];
    int other = side[1 - i].fd;
    if (s.fd == fd_pending && S_ISREG(s.status.st_mode) && s.status.st_size == 0 &&
        !(s.status.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO)))
      s.fd = fd_absent;
    else if (is_failed(s.fd) &&
             (fd_failed_errno(s.fd) == ENOENT || fd_failed_errno(s.fd) == EBADF) && !parent &&
             (other == fd_pending || other == STDIN_FILENO))
      s.fd = fd_absent;
  }

  for (int i = 0; i < 2; i++) {
    if (side[i].fd == fd_absent) {
      mode_t mode = side[1 - i].status.st_mode;
      memset(&side[i].status, 0, sizeof side[i].status);
      side[i].status.st_mode = mode;
    }
  }

  int status = 0;
  for (int i = 0; i < 2; i++) {
    if (is_failed(side[i].fd)) {
      errno = fd_failed_errno(side[i].fd);
      perror_with_name(side[i].file_name);
      status = 2;
    }
  }

  if (status == 0 && !parent &&
      S_ISDIR(side[0].status.st_mode) != S_ISDIR(side[1].status.st_mode)) {
    int d = S_ISDIR(side[0].status.st_mode) ? 0 : 1;
    const char *file = side[1 - d].file_name;
    if (strcmp(file, "-") == 0)
      fatal(N_("cannot compare '-' to a directory"));
    free(owned[d]);
    owned[d] = find_dir_file_pathname(side[d].file_name, last_component(file));
    side[d].file_name = owned[d];
    if (examine(side[d].file_name, &side[d].status) != 0) {
      perror_with_name(side[d].file_name);
      status = 2;
    }
  }

  if (status == 0 && (side[0].fd != fd_absent || side[1].fd != fd_absent)) {
    bool same = same_files(pair);
    mode_t m0 = side[0].status.st_mode, m1 = side[1].status.st_mode;
    bool plain0 = S_ISREG(m0) || S_ISLNK(m0), plain1 = S_ISREG(m1) || S_ISLNK(m1);
    if (same && no_kelvo_means_no_output) {
      // Nothing to show for identical input: nothing is read.
    } else if (S_ISDIR(m0) && S_ISDIR(m1)) {
      if (walk_worker_hands_back(parent) && !walk_worker_takes_directories(&pair)) {
        // The walking process recurses itself; nothing is written yet.
        free(owned[0]);
        free(owned[1]);
        return walk_deferred;
      }
      if (output_style == style_ifdef)
        fatal(N_("-D option not supported with directories"));
      if (!parent || recursive)
        status = kelvo_dirs(&pair, compare_files);
      else
        message(N_("Common subdirectories: %s and %s\n"), side[0].file_name, side[1].file_name);
    } else if (S_ISDIR(m0) != S_ISDIR(m1) || (parent && (!plain0 || !plain1))) {
      if (side[0].fd != fd_absent && side[1].fd != fd_absent) {
        report_type_mismatch(pair);
      } else {
        int present = side[0].fd == fd_absent ? 1 : 0;
        message(N_("Only in %s: %s\n"), parent->sides[present].file_name, name[present]);
      }
      status = 1;
    } else if (S_ISLNK(m0) || S_ISLNK(m1)) {
      if (S_ISLNK(m0) && S_ISLNK(m1)) {
        status = compare_links(pair);
      } else {
        report_type_mismatch(pair);
        status = 1;
      }
    } else if (walk_worker_hands_back(parent) &&
               side[0].status.st_size + side[1].status.st_size > walk_worker_bytes()) {
      // A large pair is compared by the walking process, with all threads.
      free(owned[0]);
      free(owned[1]);
      return walk_deferred;
    } else if (walk_gathering && parent) [[unlikely]] {
      walk_gather_pair_begin(parent, entry0, entry1);
      status = compare_contents(&pair, same);
      walk_gather_pair_end(status);
    } else {
      status = compare_contents(&pair, same);
    }
  }

  if (status != 0) {
    if (walk_gathering) [[unlikely]]
      walk_gather_flush();
    else if (fflush(stdout) != 0)
      pfatal_with_name(_("standard output"));
  } else if (report_identical_files && !S_ISDIR(side[0].status.st_mode)) {
    message(N_("Files %s and %s are identical\n"), label(pair, 0), label(pair, 1));
  }

  free(owned[0]);
  free(owned[1]);
  return status;
}

const char *file_type(const struct stat *status)
{
  mode_t m = status->st_mode;
  if (S_ISREG(m))
    // TRANSLATORS: file types, shown in "File %s is a %s while file %s is a %s".
    return status->st_size == 0 ? _("regular empty file") : _("regular file");
  if (S_ISDIR(m))
    return _("directory");
  if (S_ISBLK(m))
    return _("block special file");
  if (S_ISCHR(m))
    return _("character special file");
  if (S_ISFIFO(m))
    return _("fifo");
  if (S_ISLNK(m))
    return _("symbolic link");
  if (S_ISSOCK(m))
    return _("socket");
  if (S_TYPEISMQ(status))
    return _("message queue");
  if (S_TYPEISSEM(status))
    return _("semaphore");
  if (S_TYPEISSHM(status))
    return _("shared memory object");
#ifdef S_TYPEISTMO
  if (S_TYPEISTMO(status))
    return _("typed memory object");
#endif
  return _("weird file");
}

void set_mtime_to_now(struct stat *status)
{
  struct timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    now.tv_sec = tv.tv_sec;
    now.tv_nsec = tv.tv_usec * 1000;
  }
  status->st_mtim = now;
}

char *find_dir_file_pathname(const char *dir, const char *file)
{
  const char *match = file;
  dir_listing listing = {};
  bool listed = false;
  if (ignore_file_name_case) {
    input_file side = {};
    side.fd = fd_pending;
    side.file_name = dir;
    listed = dir_read(&side, &listing);
  }
  if (listed) {
    // A byte-equal entry wins over the first entry equal but for case.
    bool variant_found = false;
    for (size_t i = 0; i < listing.entry_count; i++) {
      const char *entry = listing.entry_names[i];
      errno = 0;
      int order = strcasecmp(entry, file);
      if (errno) {
        error(0, errno, _("cannot compare file names '%s' and '%s'"), entry, file);
        match = file;
        break;
      }
      if (order != 0)
        continue;
      if (strcmp(entry, file) == 0) {
        match = entry;
        break;
      }
      if (!variant_found) {
        match = entry;
        variant_found = true;
      }
    }
  }
  char *result = file_name_concat(dir, match);
  if (listed)
    free_dir_listing(&listing);
  return result;
}

char *file_name_concat(const char *dir, const char *name)
{
  size_t dir_len = strlen(dir);
  while (dir_len > 1 && dir[dir_len - 1] == '/')
    dir_len--;
  bool slash = dir_len > 0 && dir[dir_len - 1] != '/';
  while (*name == '/')
    name++;
  size_t name_len = strlen(name);
  char *result = xcharalloc(dir_len + slash + name_len + 1);
  memcpy(result, dir, dir_len);
  result[dir_len] = '/';
  memcpy(result + dir_len + slash, name, name_len + 1);
  return result;
}
