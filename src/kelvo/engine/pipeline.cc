// Comparison of the two files of one pair: the byte-wise path for binary
// data (size verdict, then equal blocks compared with one memcmp each)
// and the line path (read and class the lines, search, build the change
// list, decide whether any change counts, print it in the chosen style).
//
// Returns the pair's status: 0 same, 1 different, 2 for binary files that
// differ outside brief mode or for an ed-style listing that had to
// complete a last line.  Everything allocated for the pair is released
// before the call returns; files[] is stale afterwards.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "block_read.h"
#include "diag.h"
#include "engine/engine.h"
#include "i18n.h"
#include "output/color.h"
#include "threads.h"
#include "xalloc.h"

namespace
{

const char *label(const input_file sides[2], int i)
{
  return file_label[i] ? file_label[i] : sides[i].file_name;
}

bool is_regular(const input_file &side)
{
  return S_ISREG(side.status.st_mode);
}

size_t block_size(const input_file &side)
{
  return side.status.st_blksize > 0 ? static_cast<size_t>(side.status.st_blksize) : 0;
}

// Two large regular files of one size, both read from their starts, are
// compared in place on several threads: 0 same, 1 different, -1 when that
// cannot be done and they are to be read.
int compare_in_place(const input_file sides[2])
{
  constexpr off_t least = off_t{1} << 20;
  for (int f = 0; f < 2; ++f) {
    struct stat now;
    if (sides[f].fd < 0 || !is_regular(sides[f]) || sides[f].status.st_size < least ||
        sides[f].status.st_size != sides[0].status.st_size || fstat(sides[f].fd, &now) != 0 ||
        now.st_size != sides[f].status.st_size ||
        lseek(sides[f].fd, 0, SEEK_CUR) != static_cast<off_t>(sides[f].contents_used))
      return -1;
  }
  return compare_mapped_files(sides[0].fd, sides[0].file_name, sides[1].fd, sides[1].file_name,
                              static_cast<size_t>(sides[0].status.st_size),
                              thread_budget(thread_caps::identical_files), nullptr);
}

// 0 when both sides hold the same bytes, 1 otherwise.
int compare_binary(input_file sides[2])
{
  if (sides[0].status.st_size != sides[1].status.st_size &&
      (sides[0].fd < 0 || is_regular(sides[0])) && (sides[1].fd < 0 || is_regular(sides[1])))
    return 1;
  if (sides[0].fd == sides[1].fd)
    return 0;
  if (int verdict = compare_in_place(sides); verdict >= 0)
    return verdict;

  constexpr size_t limit = SIZE_MAX / 2 - 1;
  size_t B = io_buffer_size(
      buffer_lcm(8, buffer_lcm(block_size(sides[0]), block_size(sides[1]), limit), limit));
  // Two regular files smaller than a block are read in one block just
  // larger than both (the verdict does not depend on the block size, only
  // the count of reads does): small pairs, as in a tree, then cost no
  // fresh mapping each.
  if ((sides[0].fd < 0 || is_regular(sides[0])) && (sides[1].fd < 0 || is_regular(sides[1]))) {
    const off_t larger = std::max(sides[0].status.st_size, sides[1].status.st_size);
    if (larger >= 0 && static_cast<uint64_t>(larger) < B / 2)
      B = (static_cast<size_t>(larger) + 1 + 4095) / 4096 * 4096;
  }
  // A block must hold what the first look already read on either side;
  // only an overflowing common multiple could make it smaller.
  for (int f = 0; f < 2; ++f)
    if (B < sides[f].contents_used)
      B = sides[f].contents_allocated;
  // Page-aligned blocks, keeping what the first look read; a small block
  // fits in what the first look allocated.
  for (int f = 0; f < 2; ++f) {
    if (B <= (size_t{64} << 10) && sides[f].contents_allocated >= B)
      continue;
    word *block = static_cast<word *>(xpage_alloc(B));
    memcpy(block, sides[f].contents, sides[f].contents_used);
    free(sides[f].contents);
    sides[f].contents = block;
    sides[f].contents_allocated = B;
  }

  for (;;) {
    for (int f = 0; f < 2; ++f)
      if (sides[f].fd >= 0)
        file_block_read(&sides[f], B - sides[f].contents_used);
    if (sides[0].contents_used != sides[1].contents_used)
      return 1;
    if (memcmp(sides[0].contents, sides[1].contents, sides[0].contents_used) != 0)
      return 1;
    if (sides[0].contents_used < B)
      return 0;
    sides[0].contents_used = 0;
    sides[1].contents_used = 0;
  }
}

// 1 when at least one run of the list shows something under the ignore
// options, else 0.
int count_changes(edit_run *script)
{
  if (!ignore_blank_lines && !regexp_active(ignore_regexp))
    return script ? 1 : 0;
  for (edit_run *run = script; run; run = run->next) {
    edit_run *next = run->next;
    run->next = nullptr;
    lin first0, last0, first1, last1;
    const hunk_class visible = analyze_hunk(run, &first0, &last0, &first1, &last1);
    run->next = next;
    if (visible != unchanged_class)
      return 1;
  }
  return 0;
}

void print_script_in_style(edit_run *script)
{
  if (color_output)
    color_new_listing(script);
  switch (output_style) {
  case style_normal:
    print_normal_script(script);
    return;
  case style_context:
    print_context_script(script, false);
    return;
  case style_unified:
    print_context_script(script, true);
    return;
  case style_ed:
    print_ed_script(script);
    return;
  case style_forward_ed:
    pr_forward_ed_script(script);
    return;
  case style_rcs:
    print_rcs_script(script);
    return;
  case style_ifdef:
    print_ifdef_script(script);
    return;
  case style_side_by_side:
    print_merjo_script(script);
    return;
  case style_unset:
    break;
  }
  abort(); // the options always choose a style before any comparison
}

// From this many lines in a pair its classes are freed on a thread.
constexpr lin background_free_min_lines = lin{1} << 20;

int compare_lines(file_pair *pair)
{
  input_file *sides = pair->sides;
  // The anchored search reads the lines' text, and the placing of runs
  // for readers the line tables, during the search stages: they stay as
  // they are then.
  parked_starts parked = {};
  const bool any_parked =
      anchored_texts.empty() && !indent_heuristic && park_line_starts(sides, &parked);
  void *kept = nullptr;
  mark_changes(sides, &kept);
  // The listings need the lines and the marks only: the classes and the
  // kept vectors are given back while the change list is built.
  const lin lines = sides[0].compared_line_count + sides[1].compared_line_count;
  // Freed on a task of its own, so that the kernel's taking back of their
  // pages (milliseconds for the tables of a few million lines) overlaps
  // the work that follows.
  background_task spent(
      [kept, classes0 = sides[0].line_classes, classes1 = sides[1].line_classes] {
        free(kept);
        free(classes0);
        free(classes1);
      },
      lines >= background_free_min_lines || threads_forced_on_small_inputs());
  for (int f = 0; f < 2; ++f)
    sides[f].line_classes = files[f].line_classes = nullptr;
  // Unparking takes the line tables' pages again: a parked pair's classes
  // are given back before it.
  if (any_parked)
    spent.wait();
  unpark_line_starts(sides, &parked);

  edit_run *script = output_style == style_ed ? build_reverse_script(sides) : build_script(sides);
  // The listing reads the lines again, mapping the input's pages anew:
  // the classes are given back first, so that the peak stays where it was.
  spent.wait();
  int changes = count_changes(script);

  // A mapped file rewritten in place shows its new bytes in the pages read
  // from now on: nothing is listed from a file that changed since it was
  // classed, and a listing that read some of them ends in status 2.
  end_if_mapped_inputs_changed(sides);
  if (brief) {
    changes = briefly_report(changes, sides);
  } else if (changes != 0 || !no_kelvo_means_no_output) {
    setup_output(label(sides, 0), label(sides, 1), pair->parent != nullptr);
    print_script_in_style(script);
    finish_output();
    end_if_mapped_inputs_changed(sides);
  }

  release_change_marks(sides);
  for (int f = 0; f < 2; ++f) {
    if (sides[f].line_starts)
      free(sides[f].line_starts + sides[f].line_starts_origin);
    sides[f].line_starts = nullptr;
  }
  free_script(script);

  if (output_style == style_ed || output_style == style_forward_ed)
    for (int f = 0; f < 2; ++f)
      if (sides[f].lacks_final_newline) {
        error(0, 0, "%s: %s", label(sides, f), _("No newline at end of file"));
        changes = 2;
      }
  return changes;
}

} // namespace

int briefly_report(int changes, input_file sides[2])
{
  if (changes == 0)
    return 0;
  if (brief) {
    message(N_("Files %s and %s differ\n"), label(sides, 0), label(sides, 1));
    return changes;
  }
  message(N_("Binary files %s and %s differ\n"), label(sides, 0), label(sides, 1));
  return 2;
}

int kelvo_2_files(file_pair *pair)
{
  input_file *sides = pair->sides;
  int status;
  if (read_files(sides, files_can_be_treated_as_binary))
    status = briefly_report(compare_binary(sides), sides);
  else
    status = compare_lines(pair);

  const bool shared = sides[1].contents == sides[0].contents;
  release_contents(&sides[0]);
  if (!shared)
    release_contents(&sides[1]);
  sides[1].contents = nullptr;
  return status;
}
