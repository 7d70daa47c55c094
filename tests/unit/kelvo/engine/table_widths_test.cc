// The lean forms of the search's tables against their full forms, on
// generated class vectors: kept indexes of 32 bits against 64 bits, and
// reach entries held in a band of diagonals (from the narrowest band
// up, so that every middle search widens it) against tables of every
// diagonal.  Each pair is discarded, searched and its marks compared:
// every form must give the same edit script.  A corrupted pair proves
// that the comparison sees a changed script.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/search_team.h"
#include "engine_fixture.h"
#include "threads.h"

namespace
{

struct layout {
  bool wide_indexes;
  lin band; // the band's first half-width; 0: tables of every diagonal
};

// The marks of both sides after discarding in place and searching.
std::string marks_with(const std::vector<lin> &a, const std::vector<lin> &b, const layout &form,
                       bool want_minimal, bool heuristic)
{
  engine_pair p(a, b);
  p.own_marks();
  discard_lines_in_parts(p.sides, 3, true, form.wide_indexes);
  EXPECT_EQ(p.sides[0].kept_to_real32 == nullptr, form.wide_indexes);
  const lin k0 = p.sides[0].kept_count, k1 = p.sides[1].kept_count;
  const lin D = k0 + k1 + 3;
  std::vector<lin> tables;
  reach_window window;
  search_context context{p.sides[0].kept_classes, p.sides[1].kept_classes, nullptr, nullptr,
                         heuristic, search_cost_limit(D)};
  if (form.band > 0) {
    window.half_width = form.band;
    context.window = &window;
  } else {
    tables.resize(2 * static_cast<size_t>(D));
    context.forward_reach = tables.data() + k1 + 1;
    context.backward_reach = tables.data() + D + k1 + 1;
  }
  files[0] = p.sides[0];
  files[1] = p.sides[1];
  compareseq(0, k0, 0, k1, want_minimal, &context);
  release_kept_lines(p.sides);
  return p.marks(0) + "|" + p.marks(1);
}

// A side of distinct and repeated lines and an edited copy of it with
// runs of lines of its own (set aside by the discarding) and changes
// spread over it.
void generated_pair(std::mt19937 &rng, std::vector<lin> *a, std::vector<lin> *b)
{
  const size_t n = 200 + rng() % 2500;
  lin fresh = 100000;
  a->clear();
  for (size_t i = 0; i < n; ++i)
    a->push_back(rng() % 8 == 0 ? 1 + static_cast<lin>(rng() % 6) : fresh++);
  *b = *a;
  const int edits = 1 + static_cast<int>(rng() % 60);
  for (int e = 0; e < edits; ++e) {
    const size_t at = rng() % (b->size() + 1);
    switch (rng() % 4) {
    case 0:
      b->erase(b->begin() + static_cast<long>(std::min(at, b->size() - 1)));
      break;
    case 1:
      for (size_t k = rng() % 12; k > 0; --k)
        b->insert(b->begin() + static_cast<long>(at), fresh++);
      break;
    case 2:
      if (at < b->size())
        (*b)[at] = (*a)[rng() % a->size()];
      break;
    default:
      for (size_t k = 0; k < rng() % 12 && at + k < b->size(); ++k)
        (*b)[at + k] = fresh++;
    }
  }
}

TEST(engine_table_widths, lean_forms_give_the_full_forms_script)
{
  set_search_threads(1, false);
  std::mt19937 rng(2812);
  const layout full{true, 0};
  const layout lean[] = {{false, 0}, {true, 1}, {false, 1}, {false, 5}, {false, 256}};
  size_t changed = 0;
  for (int round = 0; round < 24; ++round) {
    std::vector<lin> a, b;
    generated_pair(rng, &a, &b);
    const bool want_minimal = round % 3 == 0;
    const bool heuristic = round % 4 == 1;
    engine_settings settings(false, heuristic);
    const std::string expected = marks_with(a, b, full, want_minimal, heuristic);
    for (const layout &form : lean)
      ASSERT_EQ(marks_with(a, b, form, want_minimal, heuristic), expected)
          << "round " << round << " wide " << form.wide_indexes << " band " << form.band;
    changed += expected.find('1') != std::string::npos;
  }
  EXPECT_GT(changed, 20u);

  // A pair with one line changed gives another script: the comparison
  // above can fail.
  std::vector<lin> a, b;
  generated_pair(rng, &a, &b);
  const std::string expected = marks_with(a, b, full, false, false);
  std::vector<lin> corrupted = b;
  corrupted[corrupted.size() / 2] = 50000;
  EXPECT_NE(marks_with(a, corrupted, {false, 1}, false, false), expected);
  set_search_threads(thread_budget(thread_caps::search), threads_forced_on_small_inputs());
}

// The same on the search's threads with the test setting's least work:
// halves on threads of their own take bands of their own.
TEST(engine_table_widths, bands_on_search_threads)
{
  std::mt19937 rng(9);
  for (int round = 0; round < 6; ++round) {
    std::vector<lin> a, b;
    generated_pair(rng, &a, &b);
    engine_settings settings(false, false);
    set_search_threads(1, false);
    const std::string expected = marks_with(a, b, {true, 0}, round % 2 == 0, false);
    set_search_threads(4, true);
    EXPECT_EQ(marks_with(a, b, {false, 1}, round % 2 == 0, false), expected) << "round " << round;
    EXPECT_EQ(marks_with(a, b, {true, 0}, round % 2 == 0, false), expected) << "round " << round;
  }
  set_search_threads(thread_budget(thread_caps::search), threads_forced_on_small_inputs());
}

} // namespace
