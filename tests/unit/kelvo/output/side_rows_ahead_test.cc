// Side-by-side rows rendered ahead on threads and shown in order: every
// piece is shown once, in order, with the rows rendered for it (or
// rendered by the show itself when it holds more than a share), whatever
// the thread count, the sizes of the pieces and the batches they fall
// into; the pieces said to be shown cover the listing in order.  A buffer
// that cannot grow ends the run with "memory exhausted" and status 2
// before anything of its batch is shown, never with a shorter listing.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diag.h"
#include "output/side_ahead.h"

namespace
{

// The rows of piece k: mostly a few, some none, some more than a share.
lin rows_of(size_t k, lin share)
{
  switch (k % 11) {
  case 3:
    return 0;
  case 7:
    return share + 1 + lin(k % 5);
  default:
    return lin((k * 7919) % size_t(share)) + 1;
  }
}

std::string rendered(size_t k, lin rows)
{
  std::string text;
  for (lin r = 0; r < rows; r++) {
    text += std::to_string(k);
    text += '.';
    text += std::to_string(r);
    text += '\n';
  }
  return text;
}

// The listing as show_pieces_in_order gives it to show and shown, as
// text: each piece with its rows, "u" for a last row lacking its newline,
// and each range said to be shown.
std::string listing(size_t count, lin share, int threads)
{
  std::string out;
  pieces_in_order in;
  in.count = count;
  in.share = share;
  in.rows = [&](size_t k) { return rows_of(k, share); };
  in.render = [&](FILE *f, size_t k) {
    std::string text = rendered(k, rows_of(k, share));
    fwrite(text.data(), 1, text.size(), f);
    return k % 5 == 0;
  };
  in.show = [&](size_t k, const rows_ahead *ahead) {
    out += '[';
    out += std::to_string(k);
    out += ' ';
    if (!ahead) {
      out += "direct ";
      out += rendered(k, rows_of(k, share));
    } else {
      EXPECT_EQ(ahead->count, rows_of(k, share)) << "piece " << k;
      out.append(ahead->text, ahead->size);
      if (ahead->unterminated)
        out += "u";
    }
    out += "]";
  };
  in.shown = [&](size_t first, size_t last) {
    out += '(';
    out += std::to_string(first);
    out += '-';
    out += std::to_string(last);
    out += ')';
  };
  show_pieces_in_order(in, threads);
  return out;
}

// What the listing must be, shown ranges left out.
std::string wanted(size_t count, lin share)
{
  std::string out;
  for (size_t k = 0; k < count; k++) {
    lin rows = rows_of(k, share);
    out += '[';
    out += std::to_string(k);
    out += ' ';
    if (rows > share)
      out += "direct ";
    out += rendered(k, rows);
    if (rows <= share && rows > 0 && k % 5 == 0)
      out += "u";
    out += "]";
  }
  return out;
}

// The listing without its shown ranges, checking that they follow each
// other from 0 to count.
std::string without_ranges(const std::string &text, size_t count)
{
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '(') {
      size_t end = text.find(']', i);
      out += text.substr(i, end + 1 - i);
      i = end + 1;
      continue;
    }
    size_t dash = text.find('-', i), close = text.find(')', i);
    size_t first = std::stoul(text.substr(i + 1, dash - i - 1));
    size_t last = std::stoul(text.substr(dash + 1, close - dash - 1));
    EXPECT_EQ(first, next);
    EXPECT_LT(first, last);
    next = last;
    i = close + 1;
  }
  EXPECT_EQ(next, count);
  return out;
}

TEST(SideRowsAhead, EveryPieceShownOnceInOrderWithItsRows)
{
  for (lin share : {1, 4, 60})
    for (int threads : {2, 3, 8})
      for (size_t count : {size_t{1}, size_t{2}, size_t{23}, size_t{400}}) {
        std::string got = without_ranges(listing(count, share, threads), count);
        ASSERT_EQ(got, wanted(count, share))
            << "share " << share << " threads " << threads << " count " << count;
      }
  // The check can fail: a listing with one piece's rows cut short.
  std::string want = wanted(23, 4);
  std::string cut = want;
  cut.erase(cut.find("[2 ") + 3, 4);
  EXPECT_NE(without_ranges(listing(23, 4, 3), 23), cut);
}

TEST(SideRowsAhead, BufferThatCannotGrowEndsTheRunWithMemoryExhausted)
{
  EXPECT_EXIT(
      {
        exit_failure = 2; // as kelvo sets it
        rendered_rows_most = 100;
        pieces_in_order in;
        in.count = 40;
        in.share = 50;
        in.rows = [](size_t) { return lin(10); };
        in.render = [](FILE *f, size_t k) {
          // 30 bytes a piece: a thread's fourth piece of a batch does not fit.
          for (int r = 0; r < 10; r++)
            fprintf(f, "%zu\n", 10 + k % 90);
          return false;
        };
        in.show = [](size_t, const rows_ahead *) { fputs("shown\n", stderr); };
        show_pieces_in_order(in, 2);
        exit(0);
      },
      testing::ExitedWithCode(2), "^[^\n]*memory exhausted\n$");
}

} // namespace
