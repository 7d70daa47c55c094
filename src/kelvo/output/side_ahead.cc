// Pieces of the side-by-side listing rendered ahead on threads and shown
// in order (side_ahead.h).  Each thread renders into a buffer of its own:
// a growable block of text written through a stream, so that the row
// writers, which write to streams, need no other form.  The block grows
// through realloc; a growth that cannot be had marks the buffer failed
// (and the stream in error), and the batch is never shown: the process
// ends with "memory exhausted", as for any allocation (a memory stream
// of the C library would drop the bytes without an error instead).
//
// Two sets of buffers, one per batch: the threads render a batch into one
// while this thread shows the other.  A buffer is emptied once its batch
// is shown and keeps its memory for the next: the largest batch sets it,
// a thread's share of a few megabytes.  Cost: one copy of each rendered
// byte from the stream's own buffer into the block, and one write of it.
#include "side_ahead.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "output.h"
#include "side.h"
#include "threads.h"
#include "xalloc.h"

size_t rendered_rows_most = SIZE_MAX;

namespace
{

// The stream's own buffer: the block receives its bytes when it fills
// and when a piece ends.
constexpr size_t stage_size = size_t(64) << 10;

// One thread's rendered rows of one batch.
struct rendered_text {
  char *text = nullptr;
  size_t size = 0;
  size_t room = 0;
  bool failed = false;
  char *stage = nullptr;
  FILE *stream = nullptr;
};

// The stream's write: appends to the block, growing it, or fails.
ssize_t append_rendered(void *cookie, const char *data, size_t n)
{
  rendered_text &t = *static_cast<rendered_text *>(cookie);
  if (t.room - t.size < n) {
    size_t want = t.size + n;
    if (want < n || rendered_rows_most < want) {
      t.failed = true;
      errno = ENOMEM;
      return -1;
    }
    size_t grown = std::max(want, std::min(2 * t.room, rendered_rows_most));
    void *p = realloc(t.text, grown);
    if (!p && grown != want)
      p = realloc(t.text, grown = want);
    if (!p) {
      t.failed = true;
      errno = ENOMEM;
      return -1;
    }
    t.text = static_cast<char *>(p);
    t.room = grown;
  }
  memcpy(t.text + t.size, data, n);
  t.size += n;
  return ssize_t(n);
}

void open_rendered(rendered_text &t)
{
  cookie_io_functions_t io = {nullptr, append_rendered, nullptr, nullptr};
  t.stage = static_cast<char *>(xmalloc(stage_size));
  t.stream = fopencookie(&t, "w", io);
  if (!t.stream || setvbuf(t.stream, t.stage, _IOFBF, stage_size) != 0)
    xalloc_die();
}

void close_rendered(rendered_text &t)
{
  fclose(t.stream);
  free(t.stage);
  free(t.text);
}

// Where a piece's rows were rendered.
struct placed {
  int part;
  size_t offset;
  rows_ahead rows;
};

// One batch: pieces first to last, where each was rendered, the buffers
// that hold them (one per thread), and the stretches of neighbouring
// pieces the threads take.
struct batch {
  size_t first = 0, last = 0;
  std::vector<placed> pieces;
  std::vector<rendered_text> parts;
  std::vector<size_t> cuts;
};

} // namespace

void write_rows_ahead(const rows_ahead &rows)
{
  if (rows.count == 0)
    return;
  end_unterminated_row();
  fwrite_unlocked(rows.text, 1, rows.size, outfile);
  row_unterminated = rows.unterminated;
}

void show_pieces_in_order(const pieces_in_order &in, int threads)
{
  const lin share = std::max<lin>(in.share, 1);
  batch batches[2];
  for (batch &b : batches) {
    // Each buffer stays where it is: its stream holds its address.
    b.parts = std::vector<rendered_text>(size_t(threads));
    for (rendered_text &t : b.parts)
      open_rendered(t);
  }
  thread_crew crew(threads);

  // Renders stretch s of b into the buffer of part t.
  auto render = [&](batch &b, size_t s, int t) {
    rendered_text &text = b.parts[size_t(t)];
    for (size_t j = b.cuts[s]; j < b.cuts[s + 1]; j++) {
      placed &r = b.pieces[j - b.first];
      lin count = in.rows(j);
      r.part = t;
      r.offset = text.size;
      r.rows.count = count;
      r.rows.unterminated = false;
      if (0 < count) {
        r.rows.unterminated = in.render(text.stream, j);
        text.failed |= fflush(text.stream) != 0 || ferror(text.stream) != 0;
      }
      r.rows.size = text.size - r.offset;
    }
  };
  // Shows the pieces of b in order, then empties it.
  auto show = [&](batch &b) {
    if (b.first == b.last)
      return;
    for (const rendered_text &t : b.parts)
      if (t.failed)
        xalloc_die();
    for (size_t j = b.first; j < b.last; j++) {
      placed &r = b.pieces[j - b.first];
      r.rows.text = b.parts[size_t(r.part)].text + r.offset;
      in.show(j, &r.rows);
    }
    for (rendered_text &t : b.parts)
      t.size = 0;
    if (in.shown)
      in.shown(b.first, b.last);
    b.first = b.last = 0;
  };

  batch *shown = &batches[0], *next = &batches[1];
  for (size_t k = 0; k < in.count;) {
    if (share < in.rows(k)) {
      show(*shown);
      in.show(k, nullptr);
      if (in.shown)
        in.shown(k, k + 1);
      k++;
      continue;
    }
    // The next batch: pieces from k that fit all the threads' shares, cut
    // into twice as many stretches of about equal rows.
    batch &b = *next;
    b.first = b.last = k;
    lin rows = 0;
    while (b.last < in.count && in.rows(b.last) <= share &&
           rows + in.rows(b.last) <= lin(threads) * share)
      rows += in.rows(b.last++);
    const lin stretches = 2 * lin(threads);
    b.cuts.assign(1, k);
    lin each = rows / stretches + 1, acc = 0;
    for (size_t j = k; j < b.last; j++) {
      acc += in.rows(j);
      if (acc >= each * lin(b.cuts.size()) && lin(b.cuts.size()) < stretches && j + 1 < b.last)
        b.cuts.push_back(j + 1);
    }
    b.cuts.push_back(b.last);
    b.pieces.assign(b.last - b.first, placed{});
    // This thread shows the batch before while the others render this
    // one, then helps them.
    batch &before = *shown;
    for_each_index(
        crew, b.cuts.size() - 1, [&](size_t s, int t) { render(b, s, t); },
        [&] { show(before); });
    std::swap(shown, next);
    k = b.last;
  }
  show(*shown);
  for (batch &b : batches)
    for (rendered_text &t : b.parts)
      close_rendered(t);
}
