// The search stages of the line path: change-mark storage, discarding of
// confusing lines, the edit-script search and boundary shifting.  Leaves
// the final change marks in both sides (and in the files[] copy, which
// shares their storage) for the change-list builders and the printers.
//
// Storage: one zero-filled block of P + Q + 4 bytes for the marks, side 0
// at byte 1 and side 1 at byte P + 3, so each side has a zero guard byte
// at index -1 and at index compared_line_count; a window of the reach
// entries of the diagonals each middle search reaches (a band of a few
// thousand around its starting diagonals, wider only as a minimal search
// goes on) and one block for the byte codes, released before shifting.  The kept vectors go after shifting, which reads the classes
// through them; the classes are not put back in order (only the listings'
// marks are needed after this), so a large pair's line_classes is left
// compacted, fit only to be freed.  The patience, histogram and anchored
// searches mark every line's class as it is and keep no vectors.
#include <cstdlib>

#include "engine/engine.h"
#include "xalloc.h"

void mark_changes(input_file sides[2], void **kept_block)
{
  const lin P = sides[0].compared_line_count;
  const lin Q = sides[1].compared_line_count;
  char *marks = static_cast<char *>(xzalloc(static_cast<size_t>(P + Q) + 4));
  sides[0].change_marks = marks + 1;
  sides[1].change_marks = marks + P + 3;

  if (algorithm != search_algorithm::standard || !anchored_texts.empty()) {
    mark_changes_by_anchors(sides);
    shift_boundaries(sides);
    if (kept_block)
      *kept_block = nullptr;
    return;
  }

  discard_confusing_lines(sides);

  const lin k0 = sides[0].kept_count;
  const lin k1 = sides[1].kept_count;
  const lin D = k0 + k1 + 3;
  reach_window reach;
  search_context context;
  context.old_vector = sides[0].kept_classes;
  context.new_vector = sides[1].kept_classes;
  context.forward_reach = context.backward_reach = nullptr;
  context.use_heuristic = speed_large_files;
  context.cost_limit = search_cost_limit(D);
  reach.half_width = reach_band_half_width(context.cost_limit);
  context.window = &reach;

  unsigned char *codes = build_narrow_codes(sides[0].kept_classes, k0, sides[1].kept_classes, k1,
                                            sides[0].class_limit, &context);

  files[0] = sides[0];
  files[1] = sides[1];
  compareseq(0, k0, 0, k1, minimal, &context);
  free(codes);
  reach.release();

  shift_boundaries(sides);
  void *block = take_kept_lines(sides);
  if (kept_block)
    *kept_block = block;
  else
    free(block);
  for (int f = 0; f < 2; ++f) {
    files[f].kept_classes = files[f].kept_to_real = nullptr;
    files[f].kept_to_real32 = nullptr;
  }
}

void release_change_marks(input_file sides[2])
{
  free(sides[0].change_marks - 1);
  for (int f = 0; f < 2; ++f) {
    sides[f].kept_classes = nullptr;
    sides[f].kept_to_real = nullptr;
    sides[f].kept_to_real32 = nullptr;
    sides[f].change_marks = nullptr;
  }
}
