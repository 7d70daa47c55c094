// The walk of the side-by-side listing (-y) over the change list: the
// common lines before each hunk, then the hunk's rows ("|" pairs, then
// ">" and "<" rows), then the common lines after the last hunk; with
// merge assist (--merjo-merge-assist, which merjo reads), each block
// preceded by "i OLD,NEW" (common) or "c OLD,NEW" (changed), so that rows
// can be skipped by count.  The blocks cover both files in order.  The
// rows themselves are written by side.cc.
//
// A large listing of plain columns whose common rows far outnumber the
// rows of its hunks (the usual listing of a large pair with few changes)
// is walked in batches: the hunks are gathered first, the common rows
// before each hunk of a batch are rendered on threads into memory, and
// the batch is then shown in order on this thread.  The bytes are those
// of the hunk-by-hunk walk, which every other listing takes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "color.h"
#include "input/input.h"
#include "output.h"
#include "side.h"
#include "side_ahead.h"
#include "side_blocks.h"
#include "threads.h"
#include "xalloc.h"

namespace
{

// First old and new line indexes not yet shown.
lin next0;
lin next1;

// A hunk as the listing shows it: its first and last lines, and whether
// it deletes, adds or changes.
struct shown_hunk {
  lin first0, last0, first1, last1;
  int changes;
};

} // namespace

// The threads worth rendering common rows of this many bytes (of the old
// file) without colour.  None under a memory limit: the rows written
// directly need no memory of their own.
static int common_rows_threads(size_t bytes)
{
  if (address_space_limited())
    return 1;
  size_t least = std::max<size_t>(thread_min_bytes(common_rows_thread_bytes), 1);
  return thread_budget(int(std::min<size_t>(bytes / least + 1, thread_caps::side_rows)));
}

// The common lines from the first not shown up to limit0 and limit1; the
// rows of their pairs come from ahead when it holds them.
static void show_common_lines(lin limit0, lin limit1, const rows_ahead *ahead)
{
  lin i0 = next0, i1 = next1;
  if (!suppress_common_lines && (i0 != limit0 || i1 != limit1)) {
    const char *const *old_lines = files[0].line_starts;
    const char *const *new_lines = files[1].line_starts;
    if (merjo_merge_assist) {
      end_unterminated_row();
      fprintf(outfile, "i%ld,%ld\n", long(limit0 - i0), long(limit1 - i1));
    }
    if (!left_column) {
      lin pairs = std::min(limit0 - i0, limit1 - i1);
      if (ahead && ahead->count == pairs) {
        write_rows_ahead(*ahead);
      } else {
        // A long run without colour is rendered on threads.
        int threads = 1;
        if (!color_output && 1 < pairs)
          threads = common_rows_threads(size_t(old_lines[i0 + pairs] - old_lines[i0]));
        print_common_rows(&old_lines[i0], &new_lines[i1], pairs, threads);
      }
      i0 += pairs;
      i1 += pairs;
      for (; i1 != limit1; i1++)
        show_row(nullptr, ')', &new_lines[i1]);
    }
    for (; i0 != limit0; i0++)
      show_row(&old_lines[i0], '(', nullptr);
  }
  next0 = limit0;
  next1 = limit1;
}

void print_merjo_common_lines(lin limit0, lin limit1)
{
  show_common_lines(limit0, limit1, nullptr);
}

// The rows of a hunk, after the common lines before it.
static void show_hunk(const shown_hunk &h, const rows_ahead *ahead)
{
  lin first0 = h.first0, last0 = h.last0, first1 = h.first1, last1 = h.last1;
  int changes = h.changes;
  show_common_lines(first0, first1, ahead);
  if (merjo_merge_assist) {
    end_unterminated_row();
    fprintf(outfile, "c%ld,%ld\n", long(last0 - first0 + 1), long(last1 - first1 + 1));
  }

  const char *const *old_lines = files[0].line_starts;
  const char *const *new_lines = files[1].line_starts;
  if (changes == changed_class) {
    side_run = {first0, last0 - first0 + 1, first1, last1 - first1 + 1};
    for (; first0 <= last0 && first1 <= last1; first0++, first1++)
      show_row(&old_lines[first0], '|', &new_lines[first1]);
    changes = (first0 <= last0 ? old_class : 0) | (first1 <= last1 ? new_class : 0);
  }
  if (changes & new_class)
    for (; first1 <= last1; first1++)
      show_row(nullptr, '>', &new_lines[first1]);
  if (changes & old_class)
    for (; first0 <= last0; first0++)
      show_row(&old_lines[first0], '<', nullptr);
  next0 = last0 + 1;
  next1 = last1 + 1;
}

// The hunk as shown, or false when it shows nothing.
static bool shown_hunk_of(edit_run *hunk, shown_hunk *h)
{
  h->changes = analyze_hunk(hunk, &h->first0, &h->last0, &h->first1, &h->last1);
  return h->changes != unchanged_class;
}

void print_merjo_hunk(edit_run *hunk)
{
  shown_hunk h;
  if (shown_hunk_of(hunk, &h))
    show_hunk(h, nullptr);
}

// The hunks of the listing, gathered before any is shown.
static std::vector<shown_hunk> gathered_hunks;

static void gather_merjo_hunk(edit_run *hunk)
{
  shown_hunk h;
  if (shown_hunk_of(hunk, &h))
    gathered_hunks.push_back(h);
}

// The listing of the gathered hunks in batches: the common rows before
// each hunk of a batch (and after the last hunk) are rendered on threads
// into memory (side_ahead.cc), the threads taking stretches of
// neighbouring hunks in order, then every hunk of the batch is shown in order with its common
// rows from memory, by this thread while the others render the next
// batch.  A run of common rows longer than a thread's share is left to
// print_common_rows, which renders it on threads by itself; with one
// thread every hunk is shown in turn.  The bytes are those of the
// hunk-by-hunk listing.  Colour is off, both columns are shown and common
// lines are not suppressed.
static void show_hunks_in_batches(int threads)
{
  const std::vector<shown_hunk> &hunks = gathered_hunks;
  const size_t items = hunks.size() + 1; // the hunks, then the end
  const shown_hunk end = {files[0].known_line_count, files[0].known_line_count - 1,
                          files[1].known_line_count, files[1].known_line_count - 1, 0};
  auto item = [&](size_t k) -> const shown_hunk & { return k < hunks.size() ? hunks[k] : end; };
  // The first old and new lines of the common pairs before item k (those
  // left by the item before it), and the count of those pairs.
  const lin start0 = next0, start1 = next1;
  auto first_pair = [&](size_t k) { return k ? item(k - 1).last0 + 1 : start0; };
  auto first_pair1 = [&](size_t k) { return k ? item(k - 1).last1 + 1 : start1; };
  auto pairs_before = [&](size_t k) {
    return std::min(item(k).first0 - first_pair(k), item(k).first1 - first_pair1(k));
  };
  auto show_item = [&](size_t k, const rows_ahead *ahead) {
    if (k < hunks.size())
      show_hunk(hunks[k], ahead);
    else
      show_common_lines(end.first0, end.first1, ahead);
  };

  const char *const *old_lines = files[0].line_starts;
  const char *const *new_lines = files[1].line_starts;
  // The pages read for items first to last are given back, as the hunk
  // walker does, so that a long listing does not make the whole input
  // resident.
  auto drop_items = [&](size_t first, size_t last) {
    drop_clean_pages(files[0], old_lines[first_pair(first)], old_lines[item(last - 1).last0 + 1]);
    drop_clean_pages(files[1], new_lines[first_pair1(first)], new_lines[item(last - 1).last1 + 1]);
  };
  if (threads < 2) {
    for (size_t k = 0; k < items; k++) {
      show_item(k, nullptr);
      if (k % 256 == 255)
        drop_items(k - 255, k + 1);
    }
    return;
  }

  // A thread's share of a batch stays within a few megabytes, as on the
  // threaded path of one long run.
  lin row_max = merjo_half_width / 2 + merjo_column2_offset / 2 + 1;
  const row_gap *gaps = common_row_gaps();
  pieces_in_order in;
  in.count = items;
  in.share = std::clamp<lin>((lin(1) << 20) / row_max, 1, lin(1) << 14);
  in.rows = pairs_before;
  in.render = [&](FILE *out, size_t k) {
    return render_common_rows(out, &old_lines[first_pair(k)], &new_lines[first_pair1(k)],
                              pairs_before(k), gaps, true);
  };
  in.show = show_item;
  // Only the batch's own pages are given back: the others may be read.
  in.shown = drop_items;
  show_pieces_in_order(in, threads);
}

void print_merjo_script(edit_run *script)
{
  begin_output();
  row_unterminated = false;
  next0 = -files[0].prefix_line_count;
  next1 = -files[1].prefix_line_count;
  // A large listing of plain columns has its common rows rendered on
  // threads a batch of hunks at a time.
  int threads = 1;
  if (!color_output && !left_column && !suppress_common_lines) {
    const char *const *old_lines = files[0].line_starts;
    threads = common_rows_threads(size_t(old_lines[files[0].known_line_count] - old_lines[next0]));
  }
  if (threads < 2) {
    print_script(script, find_change, print_merjo_hunk);
    print_merjo_common_lines(files[0].known_line_count, files[1].known_line_count);
    return;
  }
  gathered_hunks.clear();
  print_script(script, find_change, gather_merjo_hunk);
  // Batches pay only where common rows far outnumber the rows of hunks,
  // which are shown on this thread either way (always under the test
  // setting that sends the smallest work to threads).
  lin hunk_rows = 0;
  for (const shown_hunk &h : gathered_hunks)
    hunk_rows += std::max(h.last0 - h.first0, h.last1 - h.first1) + 1;
  lin rows = std::min(files[0].known_line_count - next0, files[1].known_line_count - next1);
  if (thread_min_bytes(common_rows_thread_bytes) != 0 && rows < 64 * hunk_rows)
    threads = 1;
  show_hunks_in_batches(threads);
  gathered_hunks.clear();
  gathered_hunks.shrink_to_fit();
}
