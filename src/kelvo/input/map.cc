// Mapping large regular files instead of reading them.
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
// is read as before, and so are pipes, devices and small files.  A file
// truncated while mapped raises SIGBUS when a vanished page is touched
// (on any thread, at any stage up to the output); the handler writes the
// file's read-error diagnostic, prepared when the file was mapped, and
// ends the process with status 2.  Cost: two mmap calls and one munmap per
// file, and the page faults of the data actually touched.
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

#include "input.h"
#include "mapped.h"

namespace
{

// Below this size reading costs less than mapping.
constexpr size_t map_min_default = size_t{64} << 10;

size_t page_size()
{
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

} // namespace

size_t map_min_bytes()
{
  static const size_t least = [] {
    const char *text = getenv("TESSARY_MAP_MIN_BYTES");
    char *end;
    if (text && *text) {
      unsigned long long v = strtoull(text, &end, 10);
      if (!*end)
        return static_cast<size_t>(v);
    }
    return map_min_default;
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

  char *data = static_cast<char *>(range);
  volatile char *last = data + size - 1;
  *last = *last; // a private copy of the last page
  free(file->contents);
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

void pin_byte(char *p)
{
  volatile char *v = p;
  *v = *v;
}
