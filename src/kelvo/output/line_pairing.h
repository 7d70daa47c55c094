// The pairing of changed lines by likeness (line_pairing.cc): inside a
// run of changed lines, which old line goes with which new line for the
// emphasis of changed words, and the likeness score that the moved-line
// colouring reuses.
#pragma once

#include <cstddef>
#include <string_view>

#include "kelvo.h"

// Likeness of two line texts (newlines excluded), from 0 (nothing shared)
// to likeness_scale (the same words): twice the bytes of the words they
// share, counted as multisets and white space left out, over the bytes of
// the words of both.  The ignore options apply: under -i words match
// whatever their case.  Two texts without words are alike.
constexpr unsigned likeness_scale = 1024;
// The text of line k of files[side], without its newline.
std::string_view text_of(int side, lin k);
unsigned line_likeness(std::string_view a, std::string_view b);

// Pairs below this score are not partners: the same third of shared text
// that the word comparison asks for before it emphasises anything.
constexpr unsigned partner_likeness = likeness_scale / 3 + 1;

// The partner of line `index` of one side of a run of changed lines: the
// run holds count0 old lines from first0 of files[0] and count1 new lines
// from first1 of files[1].  Returns the partner's line number on the
// other side, or -1 for a line with no good partner.  The pairing keeps
// order (old line i before old line k pairs with a new line before that
// of k), and among such pairings it has the largest total likeness.  The
// pairing of the last run asked for is kept, so asking for each line of
// a run costs one pairing.
lin line_partner(lin first0, lin count0, lin first1, lin count1, int side, lin index);

// Forgets the kept pairing; called before each pair of files is listed,
// since another pair's lines may lie at the same addresses.
void forget_line_partners();
