// The difference engine's own records and routines: the edit-script
// search, the noise reduction around it and the change list.
//
// Only kelvo_2_files (declared in kelvo.h) is called from outside the
// engine; the rest is shared between the engine's units and its tests.
// All positions are signed 64-bit line indexes among the compared lines of
// a side (0 is the first line after the identical prefix).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kelvo.h"

// One pair's state of the middle-snake search.  The reach tables are
// addressed by diagonal number x - y and hold valid entries for
// diagonals -(new length + 1) to old length + 1.  old_codes and new_codes,
// when not null, hold a one-byte code per element, equal wherever the
// class numbers are equal, with narrow_pad readable bytes before and
// after each vector; with exact_codes they are also different wherever
// the classes differ, else a pair of equal codes is only a candidate
// that the class numbers confirm.
// Without a window the reach tables hold an entry for every diagonal of
// the outermost box.  With one, each middle search holds the entries of
// the diagonals its cost lets it reach in window (a band around its
// starting diagonal in each direction), and widens the band when a
// minimal search goes on past it; forward_reach and backward_reach are
// then unused.
struct reach_window {
  lin *block = nullptr; // capacity forward entries, then capacity backward ones
  size_t capacity = 0;
  // The band's first half-width: the cost at which a middle search
  // widens its band first.
  lin half_width = 0;

  reach_window() = default;
  ~reach_window();
  reach_window(const reach_window &) = delete;
  reach_window &operator=(const reach_window &) = delete;
  // Frees the block (a later search takes a new one).
  void release();
};

struct search_context {
  const lin *old_vector;
  const lin *new_vector;
  lin *forward_reach;
  lin *backward_reach;
  bool use_heuristic;
  lin cost_limit;
  const unsigned char *old_codes = nullptr;
  const unsigned char *new_codes = nullptr;
  bool exact_codes = false;
  reach_window *window = nullptr;
};

constexpr size_t narrow_pad = 8;

// Sets the context's byte codes for two class vectors (all classes below
// class_limit) and returns the block to free afterwards: exact codes when
// they use at most 255 distinct classes, else a one-byte digest of each
// class.  With an empty side sets them to null and returns null.  The
// codes are written on parts threads (0: as many as the line counts are
// worth); they are the same either way.
unsigned char *build_narrow_codes(const lin *old_v, lin old_count, const lin *new_v, lin new_count,
                                  lin class_limit, search_context *context, int parts = 0);

// The answer of one middle search: a point on an edit path through the
// box, and whether each half around it must be searched without shortcuts.
struct split_point {
  lin old_cut;
  lin new_cut;
  bool low_half_minimal;
  bool high_half_minimal;
};

// Marks every old element in [lo0, hi0) and new element in [lo1, hi1)
// that is not part of the matched subsequence, through files[].
bool compareseq(lin lo0, lin hi0, lin lo1, lin hi1, bool minimal_wanted, search_context *context);
void diag(lin lo0, lin hi0, lin lo1, lin hi1, bool minimal_wanted, split_point *answer,
          search_context *context);

// The smallest power of two reached by doubling from 1 while dividing
// diagonals by 4, but at least 256: between sqrt(diagonals) and twice it.
lin search_cost_limit(lin diagonals);

// The first half-width of a search's reach band: the cost limit, past
// which only a minimal search goes on; 1 under the test setting that
// sends small inputs through the large-input code, so that every search
// widens its band.
lin reach_band_half_width(lin cost_limit);

// Marks of discard_confusing_lines, one byte per compared line.
enum discard_mark : char {
  mark_keep = 0,
  mark_discard = 1,
  mark_provisional = 2,
};

// Sets kept_classes, kept_to_real (or kept_to_real32) and kept_count of
// both sides and marks the lines set aside.  For a large pair the kept
// classes are line_classes compacted in place, which then holds them only
// until restore_line_classes (release_kept_lines leaves it so), and the
// kept lines' indexes take 32 bits when both sides' lines together stay
// below 2^32 - 1.
void discard_confusing_lines(input_file sides[2]);
// The same on parts threads (1: the single pass), in place or as a copy,
// which discard_confusing_lines otherwise chooses from the line counts;
// in place with wide_indexes the indexes take 64 bits whatever the
// counts (the form of larger pairs, for the tests).
void discard_lines_in_parts(input_file sides[2], int parts, bool in_place,
                            bool wide_indexes = false);
// Sets side f's marks of its kept lines from..to - 1 (kept indexes).
void mark_kept_lines(const input_file &side, lin from, lin to);
// Puts every class back in line_classes and releases the kept vectors.
void restore_line_classes(input_file sides[2]);
// Releases the kept vectors without putting the classes back: compacted
// in place, line_classes is then only fit to be freed.  take_kept_lines
// detaches them the same way and returns their block for the caller to
// free.
void release_kept_lines(input_file sides[2]);
void *take_kept_lines(input_file sides[2]);

// Lines between two rank checkpoints of a side compacted in place.
constexpr lin rank_step = 64;

// The class of any line of one side, whether line_classes holds every
// line's class or (to_real set) the kept classes compacted in place, the
// others set aside in order behind kept_to_real.  Compacted, the kept
// lines before every rank_step-th line (the checkpoints) leave a count
// over at most rank_step entries of to_real, and a line next to the last
// one asked for takes its place from that one.
struct class_reader {
  const lin *classes = nullptr;
  const lin *to_real = nullptr;
  const uint32_t *to_real32 = nullptr; // instead of to_real, when set
  lin kept = 0;
  const void *aside = nullptr;
  bool wide_aside = true;
  const lin *checkpoint = nullptr;
  // The last line asked for and the count of kept lines before it.
  lin last = -2;
  lin last_rank = 0;

  lin operator()(lin x)
  {
    if (to_real32)
      return read(to_real32, x);
    if (!to_real)
      return classes[x];
    return read(to_real, x);
  }

private:
  template <typename index> lin read(const index *real, lin x)
  {
    lin r;
    if (x == last + 1) {
      r = last_rank + (last_rank < kept && real[last_rank] == last);
    } else if (x == last - 1) {
      r = last_rank - (last_rank > 0 && real[last_rank - 1] == x);
    } else {
      // Counted, not searched: the loads do not wait for each other.
      const lin first = checkpoint[x / rank_step];
      const lin past = std::min(first + x % rank_step, kept);
      r = first;
      for (lin k = first; k < past; ++k)
        r += real[k] < x;
    }
    last = x;
    last_rank = r;
    if (r < kept && real[r] == x)
      return classes[r];
    return wide_aside ? static_cast<const lin *>(aside)[x - r]
                      : static_cast<const uint32_t *>(aside)[x - r];
  }
};

// A reader of side f's classes as they stand; compacted, its checkpoints
// (8 bytes every rank_step lines, made on parts threads, 0: as many as
// the side is worth) are kept in *checkpoints, which must outlive it.
// Made after the search, they add nothing to the search's peak.
class_reader line_class_reader(input_file sides[2], int f, std::vector<lin> *checkpoints,
                               int parts = 0);

// Of a run of length lines of side that can start anywhere from top to
// bottom, the start a reader expects (readable_slide.cc); reads the
// side's line table, never its classes.
lin readable_slide_start(const input_file &side, lin top, lin bottom, lin length);

// Slides the runs of changes; reads the classes through
// line_class_reader, so that it may run before the classes are restored.
void shift_boundaries(input_file sides[2]);

// The search stages of the line path on two sides whose line_classes,
// compared_line_count and class_limit are set: allocates the change marks,
// discards, searches (through files[], which it sets) and slides the
// boundaries.  release_change_marks frees what it allocated.  The classes
// are not put back: line_classes may be left compacted.  With kept_block
// set, the kept vectors' block is handed over there for the caller to
// free (it may be null) instead of freed.
void mark_changes(input_file sides[2], void **kept_block = nullptr);
// The search of mark_changes for --anchored and the patience and
// histogram searches (engine/anchor_search.cc): marks the changes of both
// sides from their line_classes, which it leaves as they are, and sets
// files[].  With anchored texts, reads the compared lines' text.
void mark_changes_by_anchors(input_file sides[2]);
void release_change_marks(input_file sides[2]);

edit_run *add_change(lin old_line, lin new_line, lin delete_count, lin insert_count,
                     edit_run *next);
edit_run *build_script(input_file sides[2]);
edit_run *build_reverse_script(input_file sides[2]);
void free_script(edit_run *script);

int briefly_report(int changes, input_file sides[2]);
