// kelvo's input mapping: large regular files mapped instead of read.
//
// A regular file of at least map_min_bytes is mapped private and writable
// into a reserved range one page or more longer than the file: the bytes
// between the end of the data and the end of its last page read as zero,
// and the pages after it are anonymous zero pages, so the appended newline
// and the zero word after the data always have room, even for a file whose
// size is a multiple of the page size.  Writes (that newline, the zero
// word, the prefix scan's sentinel, carriage-return stripping) copy only
// the pages they touch; the file itself is never written.  The page that
// holds the last byte is copied at once, so the final newline the line
// scans stop at cannot vanish under them if the file changes.
//
// A file that grew since its status was taken, or whose size changed,
// is read as before, and so are pipes, devices and small files.  The
// pages of a private mapping that were only read show the file's bytes
// as they are now: a file rewritten in place while its lines are still
// read (given back pages read again, or pages never copied) could give a
// listing built from two versions.  So the file's status at mapping time
// is kept, and a changed size, modification or status-change time, seen
// before the listing and after it, ends the run with status 2
// (end_if_mapped_inputs_changed; two fstat calls a side).  A file
// truncated while mapped raises SIGBUS when a vanished page is touched
// (on any thread, at any stage up to the output); the handler writes the
// file's read-error diagnostic, prepared when the file was mapped, and
// ends the process with status 2.  Cost: two mmap calls and one munmap per
// file, and the page faults of the data actually touched.
//
// Two whole regular files of one size are compared in place through the
// shared mapped comparison (compare_mapped_files), failing the run on a
// file truncated meanwhile, for kelvo's identical-file shortcuts.
//
// Pages the process only read are given back (MADV_DONTNEED) once a stage
// is done with them in bulk, so that the resident size does not grow with
// the file; the pages written here (the last page, a pinned page, those
// from the first rewritten carriage return on) are recorded in the record
// and always kept, since dropping them would revert their bytes.  Files
// below 64 MiB keep all their pages (reading them again would cost more
// time than their memory is worth), unless the setting that sends small
// inputs through the large-input code is in force.
#include <algorithm>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

#include "diag.h"
#include "i18n.h"
#include "input.h"
#include "compare_in_place.h"
#include "sigbus_watch.h"
#include "threads.h"

namespace
{

// Below this size reading costs less than mapping.
constexpr size_t map_min_default = size_t{64} << 10;

// Below this size a mapped file keeps the pages it has read.
constexpr size_t give_back_min = size_t{64} << 20;

size_t page_size()
{
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

} // namespace

size_t map_min_bytes()
{
  static const size_t least = [] {
    const long long forced = numeric_setting("TESSARY_MAP_MIN_BYTES");
    return forced >= 0 ? static_cast<size_t>(forced) : map_min_default;
  }();
  return least;
}

bool contents_mapped(const input_file &file)
{
  return is_watched_mapping(file.contents);
}

bool map_file(input_file *file)
{
  if (contents_mapped(*file))
    return true;
  if (file->fd < 0 || !S_ISREG(file->status.st_mode) || file->status.st_size <= 0)
    return false;
  const size_t size = static_cast<size_t>(file->status.st_size);
  if (size < map_min_bytes() || size >= static_cast<size_t>(INT64_MAX) / 2)
    return false;
  struct stat now;
  char probe;
  // The file must still be as its status says, must not have grown, and
  // must have been read from its start (a standard input can be
  // positioned further on).
  if (fstat(file->fd, &now) != 0 || now.st_size != file->status.st_size ||
      lseek(file->fd, 0, SEEK_CUR) != static_cast<off_t>(file->contents_used) ||
      pread(file->fd, &probe, 1, static_cast<off_t>(size)) != 0)
    return false;

  const size_t page = page_size();
  const size_t span = (size + 2 * sizeof(word) + page - 1) / page * page;
  void *range = mmap(nullptr, span, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (range == MAP_FAILED)
    return false;
  if (mmap(range, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, file->fd, 0) ==
      MAP_FAILED) {
    munmap(range, span);
    return false;
  }
  if (!watch_mapping(range, span, file->file_name)) {
    munmap(range, span);
    return false;
  }
  madvise(range, size, MADV_WILLNEED);
  file->was_mapped = true;
  file->mapped_status = now;

  char *data = static_cast<char *>(range);
  volatile char *last = data + size - 1;
  *last = *last; // a private copy of the last page
  free(file->contents);
  file->clean_below =
      size >= give_back_min || threads_forced_on_small_inputs() ? (size - 1) / page * page : 0;
  file->pinned = false;
  file->contents = static_cast<word *>(range);
  file->contents_allocated = span;
  file->contents_used = size;
  file->at_eof = true;
  return true;
}

void release_contents(input_file *file)
{
  if (size_t length = unwatch_mapping(file->contents))
    munmap(file->contents, length);
  else
    free(file->contents);
  file->contents = nullptr;
}

void pin_byte(input_file *file, char *p)
{
  const size_t at = static_cast<size_t>(p - contents_bytes(*file));
  if (file->pinned && at / page_size() != file->pinned_at / page_size())
    keep_pages_from(file, contents_bytes(*file) + std::min(at, file->pinned_at));
  file->pinned = true;
  file->pinned_at = at;
  volatile char *v = p;
  *v = *v;
}

void keep_pages_from(input_file *file, const char *p)
{
  const size_t at = static_cast<size_t>(p - contents_bytes(*file));
  file->clean_below = std::min(file->clean_below, at / page_size() * page_size());
}

void drop_clean_pages(const input_file &file, const char *from, const char *to)
{
  if (from >= to || file.clean_below == 0 || !contents_mapped(file))
    return;
  const size_t page = page_size();
  const char *const base = contents_bytes(file);
  size_t lo = (static_cast<size_t>(from - base) + page - 1) / page * page;
  size_t hi = std::min(static_cast<size_t>(to - base) / page * page, file.clean_below);
  if (file.pinned) {
    const size_t pin = file.pinned_at / page * page;
    if (lo <= pin && pin < hi) {
      if (lo < pin)
        madvise(const_cast<char *>(base) + lo, pin - lo, MADV_DONTNEED);
      lo = pin + page;
    }
  }
  if (lo < hi)
    madvise(const_cast<char *>(base) + lo, hi - lo, MADV_DONTNEED);
}

void drop_clean_pages(const input_file sides[2])
{
  for (int f = 0; f < 2; ++f)
    drop_clean_pages(sides[f], contents_bytes(sides[f]),
                     contents_bytes(sides[f]) + sides[f].contents_used);
}

namespace
{

bool same_time(const struct timespec &a, const struct timespec &b)
{
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

void end_if_mapped_inputs_changed(const input_file sides[2])
{
  for (int f = 0; f < 2; ++f) {
    const input_file &side = sides[f];
    struct stat now;
    if (!side.was_mapped || side.fd < 0 || (f == 1 && side.fd == sides[0].fd) ||
        fstat(side.fd, &now) != 0)
      continue;
    const struct stat &then = side.mapped_status;
    if (now.st_size != then.st_size || !same_time(now.st_mtim, then.st_mtim) ||
        !same_time(now.st_ctim, then.st_ctim)) {
      print_message_queue();
      error(2, 0, "%s: %s", side.file_name, _("file changed while it was compared"));
    }
  }
}

int compare_mapped_files(int fd0, const char *name0, int fd1, const char *name1, size_t size,
                         int threads, size_t *newlines)
{
  if (size == 0)
    return -1;
  const mapped_range ranges[2] = {{fd0, 0, name0}, {fd1, 0, name1}};
  const mapped_outcome outcome = compare_mapped_ranges(
      ranges, static_cast<int64_t>(size), threads, newlines != nullptr, on_vanished_file::fail);
  if (!outcome.mapped)
    return -1;
  if (outcome.differ)
    return 1;
  if (newlines)
    *newlines = outcome.newlines;
  return 0;
}
