// Side-by-side rows rendered ahead of their turn: a listing cut into
// pieces (runs of common rows), rendered on threads into buffers of their
// own and shown in order on the calling thread, the same bytes as
// rendering them in turn.  Serves the long run of common rows (side.cc)
// and the batches of hunks (side_listing.cc).  Running out of memory for
// a buffer is the usual "memory exhausted" trouble, never a shorter
// listing.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>

#include "kelvo.h"

// Rows rendered ahead: their text, how many, and whether the last lacks
// its newline.  The text lives until the next piece is rendered into the
// same buffer.
struct rows_ahead {
  const char *text;
  size_t size;
  lin count;
  bool unterminated;
};

// Writes rows rendered ahead where they would have been written in turn,
// ending the row before them first if it lacks its newline.
void write_rows_ahead(const rows_ahead &rows);

// Pieces 0 .. count - 1 of a listing, in order.
struct pieces_in_order {
  size_t count = 0;
  // The most rows one thread renders in a batch: a piece of more rows is
  // not rendered ahead.
  lin share = 1;
  // The rows of piece k.
  std::function<lin(size_t k)> rows;
  // Renders the rows of piece k on out; returns whether the last lacks
  // its newline.  Runs on any thread, with the others rendering too.
  std::function<bool(FILE *out, size_t k)> render;
  // Shows piece k on this thread, in order, with its rows from ahead, or
  // with null for a piece of more than a share, which it renders itself.
  std::function<void(size_t k, const rows_ahead *ahead)> show;
  // When given, told that pieces first .. last - 1 have been shown.
  std::function<void(size_t first, size_t last)> shown;
};

// Shows every piece in order, rendering them ahead on threads (at least
// 2): batches of pieces of up to threads shares of rows, cut into twice
// as many stretches of neighbouring pieces that the threads take in
// order; this thread shows one batch while the others render the next,
// then helps them.
void show_pieces_in_order(const pieces_in_order &pieces, int threads);

// The most bytes a buffer of rendered rows may hold: growth past it fails
// as an allocation that cannot be had fails.  Lowered by the unit tests.
extern size_t rendered_rows_most;
