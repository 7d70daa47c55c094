// The searches that match rare lines first: --anchored, patience and
// histogram.  They read the class numbers of every compared line (no line
// is discarded first) and mark the change_marks of both sides, as the
// default search does, so every listing, script and status reads their
// change list the same way.
//
// A stretch (a box of old and new lines) first loses its equal ends.  The
// anchored stage matches, in order, the lines that begin with an anchored
// text and whose class occurs once on each side (the longest increasing
// run of those pairs); patience does the same with every class occurring
// once on each side of the stretch and goes on in each stretch between
// two matched lines; histogram takes the run of equal lines whose rarest
// class is rarest on the old side (at most max_chain occurrences; the
// longer run on a tie) and goes on on both sides of it.  A stretch where
// no such lines are left is searched by the default search: discarding on
// the stretch's own counts, then compareseq with its cost limit.
//
// Cost: each stage is linear in its stretch (histogram: times the chain,
// at most max_chain), plus k log k for the run of k unique pairs.  The
// work is counted; past a budget linear in the line counts every stretch
// left goes to the default search at once, so that no input makes the
// recursion quadratic.  Tables of a few entries per class are allocated
// once per pair.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "xalloc.h"

namespace
{

// Occurrences on the old side above which a class is not taken as a
// histogram anchor.
constexpr uint32_t max_chain = 64;

enum class stage : unsigned char { anchored, chosen, standard };

struct stretch {
  lin lo0, hi0, lo1, hi1;
  stage step;
};

struct anchor_search {
  input_file *sides;
  const lin *old_v;
  const lin *new_v;
  std::vector<uint32_t> count0, count1;
  std::vector<lin> where0;
  std::vector<lin> renumber; // the default search: zero outside it
  std::vector<lin> chain;    // histogram: the next old line of the same class
  std::vector<char> anchor_line[2];
  std::vector<stretch> todo;
  lin work = 0;
  lin budget = 0;
};

// Marks lines [lo, hi) of side f changed.
void mark_range(input_file &side, lin lo, lin hi)
{
  for (lin i = lo; i < hi; ++i)
    side.change_marks[i] = 1;
}

// The default search on one stretch: the classes renumbered from 1 in
// order of appearance (so that the discarding's counts are as small as
// the stretch), discarded and searched as a pair of their own whose marks
// are the stretch's marks.
void search_standard(anchor_search &s, const stretch &r)
{
  const lin n0 = r.hi0 - r.lo0;
  const lin n1 = r.hi1 - r.lo1;
  std::vector<lin> &renumber = s.renumber;
  std::vector<lin> classes(static_cast<size_t>(n0 + n1));
  lin next = 1;
  for (int f = 0; f < 2; ++f) {
    const lin *v = f == 0 ? s.old_v + r.lo0 : s.new_v + r.lo1;
    lin *out = classes.data() + (f == 0 ? 0 : n0);
    for (lin i = 0, n = f == 0 ? n0 : n1; i < n; ++i) {
      lin &id = renumber[static_cast<size_t>(v[i])];
      if (id == 0)
        id = next++;
      out[i] = id;
    }
  }
  for (lin i = 0; i < n0; ++i)
    renumber[static_cast<size_t>(s.old_v[r.lo0 + i])] = 0;
  for (lin i = 0; i < n1; ++i)
    renumber[static_cast<size_t>(s.new_v[r.lo1 + i])] = 0;

  input_file sub[2] = {};
  sub[0].line_classes = classes.data();
  sub[1].line_classes = classes.data() + n0;
  sub[0].compared_line_count = n0;
  sub[1].compared_line_count = n1;
  sub[0].change_marks = s.sides[0].change_marks + r.lo0;
  sub[1].change_marks = s.sides[1].change_marks + r.lo1;
  sub[0].class_limit = sub[1].class_limit = next;
  discard_confusing_lines(sub);

  const lin k0 = sub[0].kept_count;
  const lin k1 = sub[1].kept_count;
  const lin D = k0 + k1 + 3;
  reach_window reach;
  search_context context;
  context.old_vector = sub[0].kept_classes;
  context.new_vector = sub[1].kept_classes;
  context.forward_reach = context.backward_reach = nullptr;
  context.use_heuristic = speed_large_files;
  context.cost_limit = search_cost_limit(D);
  reach.half_width = reach_band_half_width(context.cost_limit);
  context.window = &reach;
  unsigned char *codes =
      build_narrow_codes(sub[0].kept_classes, k0, sub[1].kept_classes, k1, next, &context);
  files[0] = sub[0];
  files[1] = sub[1];
  compareseq(0, k0, 0, k1, minimal, &context);
  free(codes);
  reach.release();
  release_kept_lines(sub);
}

// The pairs (old line, new line) of the longest run increasing on both
// sides among pairs given in increasing new line order.
std::vector<std::pair<lin, lin>> increasing_run(const std::vector<std::pair<lin, lin>> &pairs)
{
  std::vector<size_t> tails, before(pairs.size());
  for (size_t k = 0; k < pairs.size(); ++k) {
    const lin x = pairs[k].first;
    const auto at = std::lower_bound(tails.begin(), tails.end(), x,
                                     [&](size_t t, lin v) { return pairs[t].first < v; });
    before[k] = at == tails.begin() ? SIZE_MAX : *(at - 1);
    if (at == tails.end())
      tails.push_back(k);
    else
      *at = k;
  }
  std::vector<std::pair<lin, lin>> run(tails.size());
  size_t k = tails.empty() ? SIZE_MAX : tails.back();
  for (size_t i = run.size(); i-- > 0; k = before[k])
    run[i] = pairs[k];
  return run;
}

// The anchored and patience stages: the pairs of lines whose class
// occurs once on each side of the stretch (anchored: and both begin with
// an anchored text), in order; the stretches between them go to next.
// False when there is no such pair.
bool match_unique(anchor_search &s, const stretch &r, bool anchored_only, stage next)
{
  for (lin x = r.lo0; x < r.hi0; ++x) {
    const size_t c = static_cast<size_t>(s.old_v[x]);
    ++s.count0[c];
    s.where0[c] = x;
  }
  for (lin y = r.lo1; y < r.hi1; ++y)
    ++s.count1[static_cast<size_t>(s.new_v[y])];
  std::vector<std::pair<lin, lin>> pairs;
  for (lin y = r.lo1; y < r.hi1; ++y) {
    const size_t c = static_cast<size_t>(s.new_v[y]);
    if (s.count0[c] == 1 && s.count1[c] == 1 &&
        (!anchored_only || (s.anchor_line[0][static_cast<size_t>(s.where0[c])] &&
                            s.anchor_line[1][static_cast<size_t>(y)])))
      pairs.emplace_back(s.where0[c], y);
  }
  for (lin x = r.lo0; x < r.hi0; ++x)
    s.count0[static_cast<size_t>(s.old_v[x])] = 0;
  for (lin y = r.lo1; y < r.hi1; ++y)
    s.count1[static_cast<size_t>(s.new_v[y])] = 0;
  s.work += (r.hi0 - r.lo0) + (r.hi1 - r.lo1) + static_cast<lin>(pairs.size());
  if (pairs.empty())
    return false;

  lin x = r.lo0, y = r.lo1;
  for (const auto &[mx, my] : increasing_run(pairs)) {
    s.todo.push_back({x, mx, y, my, next});
    x = mx + 1;
    y = my + 1;
  }
  s.todo.push_back({x, r.hi0, y, r.hi1, next});
  return true;
}

// The histogram stage: the run of equal lines with the rarest class, the
// stretches on both sides of it searched the same way.  False when no
// class common to both sides occurs at most max_chain times on the old
// side.
bool match_rarest(anchor_search &s, const stretch &r)
{
  for (lin x = r.hi0; x-- > r.lo0;) {
    const size_t c = static_cast<size_t>(s.old_v[x]);
    s.chain[static_cast<size_t>(x)] = s.count0[c] ? s.where0[c] : -1;
    s.where0[c] = x;
    ++s.count0[c];
  }
  uint32_t best_count = max_chain + 1;
  lin best_length = 0, best0 = 0, best1 = 0;
  for (lin y = r.lo1; y < r.hi1;) {
    const size_t c = static_cast<size_t>(s.new_v[y]);
    lin next_y = y + 1;
    if (s.count0[c] != 0 && s.count0[c] <= best_count) {
      for (lin x = s.where0[c]; x >= 0; x = s.chain[static_cast<size_t>(x)]) {
        uint32_t rarest = s.count0[c];
        lin s0 = x, s1 = y, e0 = x + 1, e1 = y + 1;
        while (s0 > r.lo0 && s1 > r.lo1 && s.old_v[s0 - 1] == s.new_v[s1 - 1]) {
          --s0;
          --s1;
          rarest = std::min(rarest, s.count0[static_cast<size_t>(s.old_v[s0])]);
        }
        while (e0 < r.hi0 && e1 < r.hi1 && s.old_v[e0] == s.new_v[e1]) {
          rarest = std::min(rarest, s.count0[static_cast<size_t>(s.old_v[e0])]);
          ++e0;
          ++e1;
        }
        s.work += e0 - s0 + 1;
        if (rarest < best_count || (rarest == best_count && e0 - s0 > best_length)) {
          best_count = rarest;
          best_length = e0 - s0;
          best0 = s0;
          best1 = s1;
        }
        next_y = std::max(next_y, e1);
      }
    }
    y = next_y;
  }
  for (lin x = r.lo0; x < r.hi0; ++x)
    s.count0[static_cast<size_t>(s.old_v[x])] = 0;
  s.work += (r.hi0 - r.lo0) + (r.hi1 - r.lo1);
  if (best_length == 0)
    return false;
  s.todo.push_back({r.lo0, best0, r.lo1, best1, stage::chosen});
  s.todo.push_back({best0 + best_length, r.hi0, best1 + best_length, r.hi1, stage::chosen});
  return true;
}

void search_stretch(anchor_search &s, stretch r)
{
  while (r.lo0 < r.hi0 && r.lo1 < r.hi1 && s.old_v[r.lo0] == s.new_v[r.lo1]) {
    ++r.lo0;
    ++r.lo1;
  }
  while (r.lo0 < r.hi0 && r.lo1 < r.hi1 && s.old_v[r.hi0 - 1] == s.new_v[r.hi1 - 1]) {
    --r.hi0;
    --r.hi1;
  }
  if (r.lo0 == r.hi0 || r.lo1 == r.hi1) {
    mark_range(s.sides[0], r.lo0, r.hi0);
    mark_range(s.sides[1], r.lo1, r.hi1);
    return;
  }
  if (s.work > s.budget)
    r.step = stage::standard;
  switch (r.step) {
  case stage::anchored:
    if (!match_unique(s, r, true, stage::chosen)) {
      r.step = stage::chosen;
      s.todo.push_back(r);
    }
    return;
  case stage::chosen:
    if (algorithm == search_algorithm::patience && match_unique(s, r, false, stage::chosen))
      return;
    if (algorithm == search_algorithm::histogram && match_rarest(s, r))
      return;
    break;
  case stage::standard:
    break;
  }
  search_standard(s, r);
}

// True when the line [start, end) begins with one of the anchored texts.
bool begins_with_anchor(const char *start, const char *end)
{
  for (const char *text : anchored_texts) {
    const size_t length = strlen(text);
    if (static_cast<size_t>(end - start) >= length && memcmp(start, text, length) == 0)
      return true;
  }
  return false;
}

} // namespace

void mark_changes_by_anchors(input_file sides[2])
{
  anchor_search s;
  s.sides = sides;
  s.old_v = sides[0].line_classes;
  s.new_v = sides[1].line_classes;
  const lin P = sides[0].compared_line_count;
  const lin Q = sides[1].compared_line_count;
  const size_t classes = static_cast<size_t>(sides[0].class_limit);
  s.count0.assign(classes, 0);
  s.count1.assign(classes, 0);
  s.where0.assign(classes, 0);
  s.renumber.assign(classes, 0);
  if (algorithm == search_algorithm::histogram)
    s.chain.assign(static_cast<size_t>(P), -1);
  const bool anchored = !anchored_texts.empty();
  if (anchored)
    for (int f = 0; f < 2; ++f) {
      const lin n = sides[f].compared_line_count;
      s.anchor_line[f].resize(static_cast<size_t>(n));
      for (lin i = 0; i < n; ++i)
        s.anchor_line[f][static_cast<size_t>(i)] =
            begins_with_anchor(sides[f].line_starts[i], sides[f].line_starts[i + 1]);
    }
  s.budget = 32 * (P + Q) + (lin{1} << 16);
  s.todo.push_back({0, P, 0, Q, anchored ? stage::anchored : stage::chosen});
  while (!s.todo.empty()) {
    const stretch r = s.todo.back();
    s.todo.pop_back();
    search_stretch(s, r);
  }
  files[0] = sides[0];
  files[1] = sides[1];
}
