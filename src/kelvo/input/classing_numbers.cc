// Stage 4 of the threaded line classing (classing_in_parts.h): the
// copies take their lines' representatives, a lean pair's 32-bit
// representatives are widened in place, the representatives are numbered
// in order of first occurrence (side 0 before side 1, as the one-thread
// loop numbers them) and every line takes its representative's number;
// then the tables go into the side records.  Reads and writes the class
// tables only, chunk by chunk.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "classing_in_parts.h"
#include "xalloc.h"

namespace classing_in_parts
{
namespace
{

// Up to this many lines the classes are numbered on one thread.
constexpr lin sequential_numbering_limit = lin{1} << 21;

} // namespace

// Each copy takes the representative of the line it copies, which is
// known by then: that line was in stage 3, or is a copy on side 0 (whose
// copies are settled first) of one that was.
void settle_copies(classing &k)
{
  k.side0_then_side1([&](size_t i) {
    if (!k.chunk_copies[i])
      return;
    const chunk &c = k.chunks[i];
    const lin g0 = k.global_first(c);
    for (lin g = g0; g < g0 + c.lines; g++) {
      if (!k.copies[g])
        continue;
      const lin copied = k.pl.tag_of(g);
      if (k.lean)
        k.pl.tag_of(g) = k.pl.tag_of(copied);
      else
        k.pl.class_of(g) = k.pl.class_of(copied);
    }
  });
  free(k.copies);
  k.copies = nullptr;
}

// Each line's representative, widened in place to 64 bits: from the top
// down, each round's entries are written over 32-bit ones read in an
// earlier round.  A pair that is not lean has them already.
void widen_representatives(classing &k)
{
  for (int f = 0; f < 2 && k.lean; f++) {
    if (k.pl.tags_only) {
      k.pl.classes[f] = static_cast<lin *>(
          xnrealloc(k.pl.classes[f], static_cast<size_t>(std::max<lin>(k.pl.count[f], 1)),
                    sizeof(lin)));
      k.pl.tags[f] = reinterpret_cast<uint32_t *>(k.pl.classes[f]);
    }
    const uint32_t *narrow = k.pl.tags[f];
    lin *wide = k.pl.classes[f];
    lin hi = k.pl.count[f];
    for (; hi > 1; hi = (hi + 1) / 2) {
      const lin lo = (hi + 1) / 2;
      constexpr lin piece = lin{1} << 18;
      const size_t pieces = static_cast<size_t>((hi - lo + piece - 1) / piece);
      auto widen = [&](size_t i) {
        const lin from = lo + static_cast<lin>(i) * piece;
        const lin to = std::min(hi, from + piece);
        for (lin n = from; n < to; n++)
          wide[n] = narrow[n];
      };
      if (pieces > 2)
        k.each(pieces, widen);
      else
        for (size_t i = 0; i < pieces; i++)
          widen(i);
    }
    if (hi == 1)
      wide[0] = narrow[0];
  }
}

// Stage 4: numbers in order of first occurrence.  A few million lines
// take one pass here, each line after its representative (unless the
// least size is 0, which asks for the threaded code throughout).  More take
// four passes on the threads: representatives get their number negated
// first, so that the others can tell them apart and read it, and are
// made positive in the last pass.
void number_classes(classing &k)
{
  pair_lines &pl = k.pl;
  lin next = 1;
  if (pl.total < sequential_numbering_limit && k.least_bytes > 0) {
    for (lin g = 0; g < pl.total; g++) {
      lin &c = pl.class_of(g);
      c = c == g ? next++ : pl.class_of(c);
    }
    k.next_class = next;
    return;
  }
  std::vector<lin> firsts(k.chunks.size(), 0);
  k.each(k.chunks.size(), [&](size_t i) {
    const chunk &c = k.chunks[i];
    const lin g0 = k.global_first(c);
    lin n = 0;
    for (lin l = 0; l < c.lines; l++)
      n += pl.classes[c.side][c.first + l] == g0 + l;
    firsts[i] = n;
  });
  for (lin &n : firsts) {
    const lin count = n;
    n = next;
    next += count;
  }
  k.each(k.chunks.size(), [&](size_t i) {
    const chunk &c = k.chunks[i];
    const lin g0 = k.global_first(c);
    lin number = firsts[i];
    lin *classes = pl.classes[c.side] + c.first;
    for (lin l = 0; l < c.lines; l++)
      if (classes[l] == g0 + l)
        classes[l] = -number++;
  });
  k.each(k.chunks.size(), [&](size_t i) {
    const chunk &c = k.chunks[i];
    lin *classes = pl.classes[c.side] + c.first;
    for (lin l = 0; l < c.lines; l++)
      if (classes[l] >= 0)
        classes[l] = -pl.class_of(classes[l]);
  });
  k.each(k.chunks.size(), [&](size_t i) {
    const chunk &c = k.chunks[i];
    lin *classes = pl.classes[c.side] + c.first;
    for (lin l = 0; l < c.lines; l++)
      if (classes[l] < 0)
        classes[l] = -classes[l];
  });
  k.next_class = next;
}

// The tables and classes into the side records, with the suffix lines
// the output may show.
void store_tables(classing &k)
{
  for (int f = 0; f < 2; f++) {
    input_file &file = k.sides[f];
    file.compared_line_count = k.pl.count[f];
    const char *after = k.pl.count[f] ? k.pl.starts[f][k.pl.count[f]] : file.prefix_stop;
    finish_line_table(&file, file.line_starts, file.line_starts_allocated, k.pl.classes[f], after);
    file.class_limit = k.next_class;
  }
}

} // namespace classing_in_parts
