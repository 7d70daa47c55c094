// Splitting, hashing and classing the lines of a large pair on several
// threads, under every white-space and case option.  The classes are the
// ones the one-thread loop of lines.cc hands out, number for number: there
// every distinct line gets the next number when it first occurs, side 0
// before side 1, and (with no option, or tab expansion alone) an
// incomplete last line, which equals only another incomplete last line,
// counts as distinct from the same bytes with a newline.  Under each
// option two lines are equal when lines_differ says so, which is equality
// of a canonical form of the line (the bytes, lowered, without white
// space, with its runs made one, or without trailing white space), so an
// equivalence: every line's class is that of the first line equal to it,
// whatever hash finds the candidates, as long as equal lines hash alike.
// The hashes of this file are functions of the canonical form, a word of
// plain bytes at a time where the option allows; tab expansion alone keeps
// the one-thread hash, as there lines_differ and that hash see carriage
// returns and backspaces differently, so that hash is part of the result.
//
// Lines are numbered globally, side 0's first.  The stages, each a pass of
// all threads over chunks or shards, joined before the next, are the
// functions of classing_in_parts.h (one file per group of stages), over
// one `classing` record, run in order by class_lines_in_parts here:
//  1. cut_chunks: the middles are cut into chunks at line starts; each
//     chunk's newlines are counted, which places its lines in the tables;
//  2. split_chunk: each chunk records its line starts and a mixed hash per
//     line, and marks a line equal to one it met a little earlier (a blank
//     line, a closing brace) as a copy of that one, leaving it out of
//     stage 3; side 0's chunks go first, and the lines of each chunk of
//     side 1 are matched against side 0's lines from the same place on, a
//     line equal to its partner there being a copy of it too (in a pair of
//     few changes, most of side 1);
//  3. find_representatives: each shard (a range of the hash's top bits)
//     takes the lines of its hashes in global order and finds, through a
//     table of its own, the first line equal to it: its representative;
//  4. settle_copies and number_classes: each copy takes the representative
//     of the line it copies; the representatives are numbered in global
//     order (a count per chunk, then numbers from the chunk's offset), and
//     every line takes its representative's number.
// Extra memory while it runs: a byte a line for the copy marks, 4 bytes a
// listed line for the shard lists (8 for a pair that is not lean), and 8
// to 16 bytes a listed line for the shard tables.  Line
// indexes within the stages are 32-bit; a pair of more lines than
// threaded_line_limit takes the one-thread loop.  Line lengths are kept
// in full.  The 32-bit tags of a large (lean) pair are kept in the first
// half of each side's 64-bit class table (its second half is never
// touched until the representatives are widened in place after stage 3;
// under an address-space limit the table is only the tags' size until
// then, and a large pair takes these stages on one thread too), so the
// tables, the lists and the classes are never all at full size at
// once; a smaller pair keeps each tag in its line's own 64-bit slot, which
// takes the class directly.  The mapped pages of the input are given back
// behind each chunk in stages 1 and 2 (side 0's behind the lines of side 1
// that follow them too) and after each window of chunks in stage 3, so
// that the file need not be resident all at once.
#include <algorithm>

#include "classing_in_parts.h"
#include "line_hashes.h"
#include "threads.h"
#include "xalloc.h"

using namespace classing_in_parts;

namespace
{

// Below this many middle bytes the one-thread loop is as fast.
constexpr size_t thread_min_default = size_t{2} << 20;

// From this many middle bytes (both sides) memory counts more than the
// last percent of time: stage 3 takes the chunks in windows of about
// window_bytes (classing_representatives.cc), giving back the pages read after each, and its tables
// start at a slot a listed line and fill to three quarters.  Smaller pairs
// take all chunks at once into tables of two slots a line filled to half.
constexpr size_t lean_min_bytes = size_t{128} << 20;

} // namespace

uint64_t threaded_line_limit = max_lines;

bool class_lines_on_threads(input_file sides[2])
{
  // One thread for each few megabytes of the middles at most: a thread
  // costs more to start and join than it saves on less.
  const size_t least = thread_min_bytes(thread_min_default);
  const size_t middle = static_cast<size_t>(sides[0].suffix_start - sides[0].prefix_stop) +
                        static_cast<size_t>(sides[1].suffix_start - sides[1].prefix_stop);
  const size_t per_thread = std::max<size_t>(least, 1);
  const int useful =
      static_cast<int>(std::min<size_t>(middle / per_thread + 1, thread_caps::line_tables));
  return class_lines_in_parts(sides, thread_budget(useful), least);
}

bool class_lines_in_parts(input_file sides[2], int threads, size_t least_bytes)
{
  const size_t middle = static_cast<size_t>(sides[0].suffix_start - sides[0].prefix_stop) +
                        static_cast<size_t>(sides[1].suffix_start - sides[1].prefix_stop);
  // Under an address-space limit a large pair takes these stages on one
  // thread too: with tags only until the representatives are widened,
  // they need less room than the one-thread loop's class records.
  const bool lean_alone =
      threads == 1 && (least_bytes == 0 || middle >= lean_min_bytes) && lean_tables_wanted();
  if (threads < 2 && !lean_alone)
    return false;
  if (middle < least_bytes || middle == 0)
    return false;
  classing k;
  thread_crew crew(threads);
  k.crew = threads > 1 ? &crew : nullptr;
  k.sides = sides;
  k.threads = threads;
  k.least_bytes = least_bytes;
  k.lean = least_bytes == 0 || middle >= lean_min_bytes;
  if (!cut_chunks(k, middle))
    return false;
  line_hashes::load_option_bytes();
  if (ignore_white_space == ws_tab_expansion)
    load_class_byte_tables();
  k.pl.loose = ignore_case || ignore_white_space != ws_none;
  k.pl.same_length = ignore_white_space == ws_none;
  allocate_tables(k);
  split_chunks(k);
  mark_incomplete_lines(k);
  list_shards(k);
  find_representatives(k);
  settle_copies(k);
  widen_representatives(k);
  number_classes(k);
  store_tables(k);
  return true;
}
