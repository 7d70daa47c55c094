// Bringing a pair's bytes into memory: the binary test on the first
// buffer-full (sip), the whole-file read into one contiguous buffer
// (slurp), the append primitive both use (file_block_read), the text
// preparation (prepare_text) and the stage entry read_files.
//
// Invariants handed to the later stages: contents is word-aligned, its
// allocation is a multiple of 8 bytes, and after prepare_text a non-empty
// file ends in a newline followed by a zero word.  Regular files are read
// with one resize and one read from their status size; only pipes and
// growing files double their buffer.  The binary test looks at one
// buffer-full only.  A side 1 of side 0's size is first read through one
// block-sized buffer and compared as it comes; when it proves identical
// it shares side 0's storage, which halves the memory and the page faults
// of the commonest case, identical files.  When identical files need no
// output at all, two large regular files of one size are first compared
// block by block, as cat would read them, and only side 0's last lines
// are then kept (read_tail_if_identical).
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "block_read.h"
#include "input.h"
#include "threads.h"
#include "xalloc.h"

namespace
{

// Largest buffer size handed to buffer_lcm and the bound of doubling.
constexpr size_t buffer_limit = (size_t{1} << 63) - 17;

// Block size of the comparison reads.
constexpr size_t stream_chunk = size_t{1} << 17;

// Files below this size are read whole at once, identical or not.
constexpr off_t tail_min = off_t{1} << 20;

// Data below this size has its carriage returns stripped on one thread.
constexpr size_t strip_thread_min = size_t{2} << 20;

char *bytes_of(input_file *file)
{
  return reinterpret_cast<char *>(file->contents);
}

void resize_contents(input_file *file, size_t size)
{
  file->contents = static_cast<word *>(xrealloc(file->contents, size));
  file->contents_allocated = size;
}

} // namespace

void file_block_read(input_file *file, size_t size)
{
  if (size == 0 || file->at_eof)
    return;
  size_t n = block_read(file->fd, bytes_of(file) + file->contents_used, size);
  if (n == SIZE_MAX)
    pfatal_with_name(file->file_name);
  file->contents_used += n;
  file->at_eof = n < size;
}

bool sip(input_file *file, bool skip_test)
{
  file->contents_used = 0;
  file->at_eof = false;
  if (file->fd < 0) {
    file->contents = static_cast<word *>(xmalloc(sizeof(word)));
    file->contents_allocated = sizeof(word);
    return false;
  }
  size_t blksize = file->status.st_blksize > 0 ? static_cast<size_t>(file->status.st_blksize) : 0;
  file->contents_allocated = buffer_lcm(sizeof(word), blksize, buffer_limit);
  file->contents = static_cast<word *>(xmalloc(file->contents_allocated));
  if (skip_test)
    return false;
  file_block_read(file, file->contents_allocated);
  return memchr(file->contents, 0, file->contents_used) != nullptr;
}

void slurp(input_file *file)
{
  if (file->fd < 0)
    return;
  if (S_ISREG(file->status.st_mode)) {
    if (map_file(file))
      return;
    size_t size = file->status.st_size > 0 ? static_cast<size_t>(file->status.st_size) : 0;
    size_t needed = size / sizeof(word) * sizeof(word) + 2 * sizeof(word);
    if (needed < size || needed >= static_cast<size_t>(INT64_MAX))
      xalloc_die();
    if (file->contents_allocated < needed)
      resize_contents(file, needed);
    if (file->contents_used <= size) {
      file_block_read(file, size - file->contents_used + 1);
      if (file->contents_used <= size)
        return;
    }
  }
  // A pipe, a device, or a regular file that grew since its status was
  // taken: fill, double, fill again until input ends.
  file_block_read(file, file->contents_allocated - file->contents_used);
  if (file->contents_used == 0)
    return;
  while (file->contents_used == file->contents_allocated) {
    if (file->contents_allocated > buffer_limit / 2)
      xalloc_die();
    resize_contents(file, 2 * file->contents_allocated);
    file_block_read(file, file->contents_allocated - file->contents_used);
  }
  resize_contents(file, file->contents_used / sizeof(word) * sizeof(word) + 2 * sizeof(word));
}

bool read_if_identical(input_file *side0, input_file *side1, size_t *equal_bytes)
{
  *equal_bytes = 0;
  // Only a regular file of side 0's size can be identical; the stripping
  // of carriage returns has changed side 0 already.  A file large enough
  // to be mapped is mapped and compared in place.
  const size_t size0 = side0->contents_used - side0->lacks_final_newline;
  if (side1->fd < 0 || strip_trailing_cr || !S_ISREG(side1->status.st_mode) ||
      side1->status.st_size < 0 || static_cast<size_t>(side1->status.st_size) != size0 ||
      size0 <= side1->contents_allocated)
    return false;
  const char *data0 = bytes_of(side0);
  if (map_file(side1)) {
    // Stretch by stretch, giving back the pages compared, so that a long
    // equal start is not kept resident; the stretches found equal need
    // not be compared again.
    constexpr size_t stretch = size_t{8} << 20;
    const char *data1 = bytes_of(side1);
    for (size_t at = 0; at < size0; at += stretch) {
      const size_t n = std::min(stretch, size0 - at);
      if (memcmp(data0 + at, data1 + at, n) != 0)
        return false;
      *equal_bytes = at + n;
      drop_clean_pages(*side0, data0, data0 + at + n);
      drop_clean_pages(*side1, data1, data1 + at + n);
    }
    release_contents(side1);
    side1->contents_used = 0;
    return true;
  }
  size_t done = side1->contents_used; // bytes of side 1 known equal to side 0's
  if (memcmp(data0, side1->contents, done) != 0)
    return false;
  // The block buffer: a multiple of the first buffer, no larger than the
  // whole file would need.
  const size_t needed = size0 / sizeof(word) * sizeof(word) + 2 * sizeof(word);
  const size_t chunk =
      std::min(stream_chunk / side1->contents_allocated * side1->contents_allocated, needed);
  if (side1->contents_allocated < chunk)
    resize_contents(side1, chunk);

  // Block by block through the one buffer; one byte more than expected
  // notices a file that grew.
  size_t block = 0; // bytes in the buffer that differ from side 0's
  while (!side1->at_eof && done <= size0) {
    side1->contents_used = 0;
    file_block_read(side1, std::min(side1->contents_allocated, size0 + 1 - done));
    size_t n = side1->contents_used;
    if (done + n > size0 || memcmp(data0 + done, side1->contents, n) != 0) {
      block = n;
      break;
    }
    done += n;
  }
  if (block == 0 && done == size0) {
    free(side1->contents);
    side1->contents = nullptr;
    side1->contents_used = 0;
    return true;
  }

  // Rebuild what slurp would hold by now: the equal bytes, then the block.
  if (side1->contents_allocated < needed)
    resize_contents(side1, needed);
  char *data1 = bytes_of(side1);
  memmove(data1 + done, data1, block);
  memcpy(data1, data0, done);
  side1->contents_used = done + block;
  return false;
}

namespace
{

// Reads size bytes at offset; false unless all of them came.
bool read_at(int fd, char *buffer, size_t size, off_t offset)
{
  while (size > 0) {
    ssize_t n = pread(fd, buffer, size, offset);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    buffer += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

} // namespace

bool read_tail_if_identical(input_file *side0, input_file *side1, lin lines_needed,
                            lin *lines_before)
{
  const struct stat &st0 = side0->status;
  const struct stat &st1 = side1->status;
  if (side0->fd < 0 || side1->fd < 0 || !S_ISREG(st0.st_mode) || !S_ISREG(st1.st_mode) ||
      st0.st_size != st1.st_size || st0.st_size < tail_min || strip_trailing_cr)
    return false;
  const size_t size = static_cast<size_t>(st0.st_size);
  const bool one_file = side0->fd == side1->fd;
  // The files are compared from their starts, so both must be read from
  // there (a standard input can be positioned further on).
  if (lseek(side0->fd, 0, SEEK_CUR) != static_cast<off_t>(side0->contents_used) ||
      (!one_file && lseek(side1->fd, 0, SEEK_CUR) != static_cast<off_t>(side1->contents_used)))
    return false;

  // Compare the files in place on all threads, or block by block, counting
  // side 0's newlines; a file that changed size since its status gives up
  // the attempt.
  size_t newlines = 0;
  struct stat now0, now1;
  int mapped = -1;
  if (fstat(side0->fd, &now0) == 0 && fstat(side1->fd, &now1) == 0 && now0.st_size == st0.st_size &&
      now1.st_size == st1.st_size)
    mapped = compare_mapped_files(side0->fd, side0->file_name, side1->fd, side1->file_name, size,
                                  thread_budget(thread_caps::identical_files), &newlines);
  if (mapped == 1)
    return false;
  char *blocks = static_cast<char *>(xpage_alloc(2 * stream_chunk));
  bool same = true;
  for (size_t at = 0; mapped < 0 && same && at < size; at += stream_chunk) {
    size_t n = std::min(stream_chunk, size - at);
    same = read_at(side0->fd, blocks, n, static_cast<off_t>(at)) &&
           (one_file || (read_at(side1->fd, blocks + stream_chunk, n, static_cast<off_t>(at)) &&
                         memcmp(blocks, blocks + stream_chunk, n) == 0));
    if (same)
      newlines += count_newlines(blocks, n);
  }
  same = same && pread(side0->fd, blocks, 1, static_cast<off_t>(size)) == 0 &&
         pread(side1->fd, blocks, 1, static_cast<off_t>(size)) == 0;
  free(blocks);
  if (!same)
    return false;

  // The tail: the last lines_needed lines (a last line without a newline
  // counts as one), found in a window that doubles back from the end.
  char last = '\n';
  if (!read_at(side0->fd, &last, 1, static_cast<off_t>(size - 1)))
    return false;
  const size_t count = static_cast<size_t>(std::max<lin>(lines_needed, 1)) + (last == '\n');
  for (size_t window = std::min(size, stream_chunk);;
       window = window > size / 2 ? size : 2 * window) {
    const size_t needed = window / sizeof(word) * sizeof(word) + 2 * sizeof(word);
    if (side0->contents_allocated < needed)
      resize_contents(side0, needed);
    char *data = bytes_of(side0);
    if (!read_at(side0->fd, data, window, static_cast<off_t>(size - window))) {
      // The file changed under us: read it again from the start.
      side0->contents_used = 0;
      side0->at_eof = false;
      if (lseek(side0->fd, 0, SEEK_SET) != 0)
        pfatal_with_name(side0->file_name);
      return false;
    }
    size_t start = window;
    size_t found = 0;
    for (const char *nl;
         found < count && (nl = static_cast<const char *>(memrchr(data, '\n', start))); found++)
      start = static_cast<size_t>(nl - data);
    if (found == count || window == size) {
      start = found == count ? start + 1 : 0;
      memmove(data, data + start, window - start);
      side0->contents_used = window - start;
      *lines_before = static_cast<lin>(newlines - count_newlines(data, side0->contents_used));
      break;
    }
  }
  side0->at_eof = true;
  if (!one_file && side1->contents != side0->contents)
    free(side1->contents);
  side1->contents = nullptr;
  side1->contents_used = 0;
  return true;
}

void prepare_text(input_file *file)
{
  char *data = bytes_of(file);
  size_t used = file->contents_used;
  file->lacks_final_newline = used != 0 && data[used - 1] != '\n';
  if (file->lacks_final_newline)
    data[used++] = '\n';

  if (strip_trailing_cr) {
    size_t first_changed;
    used = strip_carriage_returns(data, used, thread_budget(thread_caps::line_tables),
                                  thread_min_bytes(strip_thread_min), &first_changed);
    if (first_changed < used)
      keep_pages_from(file, data + first_changed);
  }

  // The zero word after the data lets the prefix scan run a word at a time.
  // It is written after any stripping so that it follows the final data.
  file->contents_used = used;
  memset(data + used, 0, sizeof(word));
}

bool read_files(input_file sides[2], bool treat_as_binary)
{
  bool skip = text || treat_as_binary;
  bool binary = sip(&sides[0], skip) || treat_as_binary;
  if (sides[1].fd == sides[0].fd) {
    sides[1].contents = sides[0].contents;
    sides[1].contents_allocated = sides[0].contents_allocated;
    sides[1].contents_used = sides[0].contents_used;
    sides[1].at_eof = sides[0].at_eof;
  } else {
    binary = sip(&sides[1], skip || binary) || binary;
  }
  if (binary)
    return true;
  find_identical_ends(sides);
  // The identical ends were read in bulk; only the lines the output shows
  // of them are read again.
  for (int f = 0; f < 2; ++f) {
    drop_clean_pages(sides[f], contents_bytes(sides[f]), sides[f].prefix_stop);
    drop_clean_pages(sides[f], sides[f].suffix_start,
                     contents_bytes(sides[f]) + sides[f].contents_used);
  }
  build_line_classes(sides);
  drop_clean_pages(sides);
  return false;
}
