// The shortest-edit-script search: divide and conquer around a middle
// snake of the greedy O(ND) method, on the class numbers of the kept
// lines.  Marks deleted old lines and inserted new lines in the
// change_marks of files[] (through kept_to_real or kept_to_real32).
//
// Without minimal, a middle search gives up optimality when its cost
// counter reaches cost_limit and takes the furthest partial path, which
// bounds the time by about size x limit.  With speed_large_files a
// diagonal that made much more progress than its cost and ends (or starts)
// with 20 equal pairs is accepted once the cost passes 200.
//
// compareseq recurses into the smaller half and loops on the larger one,
// so the stack depth stays logarithmic whatever the split points.  On
// large inputs with threads to spare, the forward and backward rounds of
// a wide cost step run together in chunks of diagonals on a team of
// threads, and the smaller half of a large box (or, from 512 elements,
// the minimal half that a middle search that gave up leaves) on a thread
// of its own with its own reach entries; either way every reach value,
// split point and mark is the one of the single-threaded search.  The
// reach entries are held for the band of diagonals a middle search can
// reach at its cost (reach_band), not for every diagonal: a search that
// does not give up on minimality stops at cost_limit, so its band stays
// within cost_limit of its starting diagonals, and a minimal one widens
// its band by doubling as its cost grows.  On one thread the search
// allocates only when a band widens.  Snakes are followed on the class numbers,
// or, when the context carries them, on one-byte codes eight at a time,
// each pair of equal digests confirmed on the class numbers: the snakes
// and so every reach value are the same either way.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <pthread.h>
#include <vector>

#include "engine/engine.h"
#include "engine/search_team.h"
#include "threads.h"
#include "xalloc.h"

namespace
{

constexpr lin snake_limit = 20; // equal pairs that make a snake "long"
constexpr lin heuristic_cost = 200;

lin magnitude(lin v)
{
  return v < 0 ? -v : v;
}

// The number of equal codes at the start (forward) or at the end
// (backward) of two 8-byte words loaded from memory, given their XOR.
inline lin equal_at_start(uint64_t diff)
{
  if (!diff)
    return 8;
  if constexpr (std::endian::native == std::endian::little)
    return __builtin_ctzll(diff) >> 3;
  else
    return __builtin_clzll(diff) >> 3;
}

inline lin equal_at_end(uint64_t diff)
{
  if (!diff)
    return 8;
  if constexpr (std::endian::native == std::endian::little)
    return __builtin_clzll(diff) >> 3;
  else
    return __builtin_ctzll(diff) >> 3;
}

inline uint64_t load_word(const unsigned char *p)
{
  uint64_t w;
  memcpy(&w, p, sizeof w);
  return w;
}

// The vectors a snake is followed on.
struct snake_view {
  const lin *old_vector;
  const lin *new_vector;
  const unsigned char *old_codes;
  const unsigned char *new_codes;
};

snake_view view_of(const search_context &cx)
{
  return {cx.old_vector, cx.new_vector, cx.old_codes, cx.new_codes};
}

// How a snake is followed: on the class numbers pair by pair, on exact
// byte codes eight pairs per step, or on digests eight pairs per step
// with each pair of equal digests confirmed on the class numbers.
enum class codes { none, exact, digest };

// The end of the snake from x on diagonal d, below limit.
template <codes kind>
inline lin snake_forward(const snake_view &cx, lin x, lin d, lin limit)
{
  if constexpr (kind == codes::none) {
    while (x < limit && cx.old_vector[x] == cx.new_vector[x - d])
      ++x;
    return x;
  } else {
    // Bytes at or past limit may be padding or elements outside the box;
    // the count is capped at limit, so they change nothing.
    for (;;) {
      const lin room = limit - x;
      if (room <= 0)
        return x;
      const lin n = equal_at_start(load_word(cx.old_codes + x) ^ load_word(cx.new_codes + (x - d)));
      const lin stop = n < room ? x + n : limit;
      if constexpr (kind == codes::exact) {
        x = stop;
      } else {
        while (x < stop && cx.old_vector[x] == cx.new_vector[x - d])
          ++x;
        if (x < stop)
          return x;
      }
      if (n < 8 || x == limit)
        return x;
    }
  }
}

// The start of the snake ending at x on diagonal d, above limit.
template <codes kind>
inline lin snake_backward(const snake_view &cx, lin x, lin d, lin limit)
{
  if constexpr (kind == codes::none) {
    while (x > limit && cx.old_vector[x - 1] == cx.new_vector[x - 1 - d])
      --x;
    return x;
  } else {
    for (;;) {
      const lin room = x - limit;
      if (room <= 0)
        return x;
      const lin n =
          equal_at_end(load_word(cx.old_codes + x - 8) ^ load_word(cx.new_codes + (x - d) - 8));
      const lin stop = n < room ? x - n : limit;
      if constexpr (kind == codes::exact) {
        x = stop;
      } else {
        while (x > stop && cx.old_vector[x - 1] == cx.new_vector[x - 1 - d])
          --x;
        if (x > stop)
          return x;
      }
      if (n < 8 || x == limit)
        return x;
    }
  }
}

// The bounds of one edit round: the forward diagonals, the backward ones
// and the box.
struct edit_round {
  lin flow, fhigh, blow, bhigh;
  lin lo0, hi0, lo1, hi1;
};

// Whether the snake from (x, y) may start with an equal pair: one look
// at a pair of digests, or of classes, that settles most diagonals of a
// round of many classes without following anything.  Inputs of few
// classes, where snakes are frequent and short, go straight to the
// eight-pair steps.
template <codes kind>
inline bool may_match(const snake_view &v, lin x, lin y)
{
  if constexpr (kind == codes::none)
    return v.old_vector[x] == v.new_vector[y];
  else if constexpr (kind == codes::digest)
    return v.old_codes[x] == v.new_codes[y];
  else
    return true;
}

// One more edit on the forward diagonals from high down to low (of one
// parity, the round's): each path takes the better of its neighbours and
// follows its snake.  With meet, returns the first diagonal whose path
// reaches the backward one in B; otherwise, or when none does, a number
// below low.  A snake is bounded by one limit, since y = x - d stays
// below hi1 exactly while x stays below hi1 + d.  The round writes only
// diagonals of its parity and reads only the other one, so the right
// neighbour of a diagonal is the left one of the diagonal above it.  The
// vectors come by value, so that the stores into F cannot be taken to
// change them.
template <bool meet, bool snakes, codes kind>
lin forward_diagonals(const snake_view v, lin *F, const lin *B, lin high, lin low, lin hi0,
                      lin hi1, bool *long_snake)
{
  if (high < low)
    return low - 2;
  lin right = F[high + 1];
  for (lin d = high; d >= low; d -= 2) {
    const lin left = F[d - 1];
    const lin x0 = left < right ? right : left + 1;
    right = left;
    const lin limit = hi0 < hi1 + d ? hi0 : hi1 + d;
    lin x = x0;
    if (x < limit && may_match<kind>(v, x, x - d)) {
      x = snake_forward<kind>(v, x, d, limit);
      if (snakes && x - x0 > snake_limit)
        *long_snake = true;
    }
    F[d] = x;
    if (meet && B[d] <= x)
      return d;
  }
  return low - 2;
}

// The same backward; y = x - d stays above lo1 exactly while x stays
// above lo1 + d.
template <bool meet, bool snakes, codes kind>
lin backward_diagonals(const snake_view v, lin *B, const lin *F, lin high, lin low, lin lo0,
                       lin lo1, bool *long_snake)
{
  if (high < low)
    return low - 2;
  lin right = B[high + 1];
  for (lin d = high; d >= low; d -= 2) {
    const lin left = B[d - 1];
    const lin x0 = left < right ? left : right - 1;
    right = left;
    const lin limit = lo0 > lo1 + d ? lo0 : lo1 + d;
    lin x = x0;
    if (x > limit && may_match<kind>(v, x - 1, x - 1 - d)) {
      x = snake_backward<kind>(v, x, d, limit);
      if (snakes && x0 - x > snake_limit)
        *long_snake = true;
    }
    B[d] = x;
    if (meet && x <= F[d])
      return d;
  }
  return low - 2;
}

// One more edit on every forward diagonal from fhigh down to flow.
// Returns true with answer set when a path reaches the backward one (only
// looked for when the box's parity makes the forward paths the ones that
// meet, and only on the diagonals the backward search has reached, which
// are of the same parity).  The variants without the meeting test or the
// long-snake flag keep the inner loop short.
template <bool overlap, bool snakes, codes kind>
bool forward_edit(const search_context &cx, const edit_round &r, bool *long_snake,
                  split_point *answer)
{
  // Copies, so that the stores into F cannot be taken to change them.
  const snake_view v = view_of(cx);
  lin *const F = cx.forward_reach;
  const lin *const B = cx.backward_reach;
  const lin high = r.fhigh, low = r.flow;
  const lin mhigh = high < r.bhigh ? high : r.bhigh;
  const lin mlow = low > r.blow ? low : r.blow;
  if (!overlap || mhigh < mlow) {
    forward_diagonals<false, snakes, kind>(v, F, B, high, low, r.hi0, r.hi1, long_snake);
    return false;
  }
  forward_diagonals<false, snakes, kind>(v, F, B, high, mhigh + 2, r.hi0, r.hi1, long_snake);
  const lin d =
      forward_diagonals<true, snakes, kind>(v, F, B, mhigh, mlow, r.hi0, r.hi1, long_snake);
  if (d >= mlow) {
    *answer = {F[d], F[d] - d, true, true};
    return true;
  }
  forward_diagonals<false, snakes, kind>(v, F, B, mlow - 2, low, r.hi0, r.hi1, long_snake);
  return false;
}

// The same backward, from bhigh down to blow, meeting the forward paths
// on diagonals from fhigh down to flow.
template <bool overlap, bool snakes, codes kind>
bool backward_edit(const search_context &cx, const edit_round &r, bool *long_snake,
                   split_point *answer)
{
  const snake_view v = view_of(cx);
  const lin *const F = cx.forward_reach;
  lin *const B = cx.backward_reach;
  const lin high = r.bhigh, low = r.blow;
  const lin mhigh = high < r.fhigh ? high : r.fhigh;
  const lin mlow = low > r.flow ? low : r.flow;
  if (!overlap || mhigh < mlow) {
    backward_diagonals<false, snakes, kind>(v, B, F, high, low, r.lo0, r.lo1, long_snake);
    return false;
  }
  backward_diagonals<false, snakes, kind>(v, B, F, high, mhigh + 2, r.lo0, r.lo1, long_snake);
  const lin d =
      backward_diagonals<true, snakes, kind>(v, B, F, mhigh, mlow, r.lo0, r.lo1, long_snake);
  if (d >= mlow) {
    *answer = {B[d], B[d] - d, true, true};
    return true;
  }
  backward_diagonals<false, snakes, kind>(v, B, F, mlow - 2, low, r.lo0, r.lo1, long_snake);
  return false;
}

using edit_step = bool (*)(const search_context &, const edit_round &, bool *, split_point *);

// Indexed by overlap * 6 + snakes * 3 + codes.
constexpr edit_step forward_steps[12] = {
    forward_edit<false, false, codes::none>,
    forward_edit<false, false, codes::exact>,
    forward_edit<false, false, codes::digest>,
    forward_edit<false, true, codes::none>,
    forward_edit<false, true, codes::exact>,
    forward_edit<false, true, codes::digest>,
    forward_edit<true, false, codes::none>,
    forward_edit<true, false, codes::exact>,
    forward_edit<true, false, codes::digest>,
    forward_edit<true, true, codes::none>,
    forward_edit<true, true, codes::exact>,
    forward_edit<true, true, codes::digest>,
};
constexpr edit_step backward_steps[12] = {
    backward_edit<false, false, codes::none>,
    backward_edit<false, false, codes::exact>,
    backward_edit<false, false, codes::digest>,
    backward_edit<false, true, codes::none>,
    backward_edit<false, true, codes::exact>,
    backward_edit<false, true, codes::digest>,
    backward_edit<true, false, codes::none>,
    backward_edit<true, false, codes::exact>,
    backward_edit<true, false, codes::digest>,
    backward_edit<true, true, codes::none>,
    backward_edit<true, true, codes::exact>,
    backward_edit<true, true, codes::digest>,
};

int step_variant(bool overlap, bool snakes, codes kind)
{
  return overlap * 6 + snakes * 3 + static_cast<int>(kind);
}

// Runs the two edit rounds of one cost step of a middle search: on one
// thread the forward round and then, unless it met the backward paths,
// the backward one; when they are wide, both at once in chunks of
// diagonals on a team of threads.  A round writes only diagonals of its
// parity and reads the other parity, which the other direction's round
// of the same step does not write; the forward round's meeting test reads
// the backward paths of the step before, and the backward round's reads
// the forward diagonals of its own chunk.  So the chunks are independent,
// every reach value is the one-thread value, and the answer, the first
// meeting in the one-thread order (forward before backward, each from
// the high diagonal down), is that of the first chunk in that order that
// has one.
class round_runner
{
public:
  bool run(edit_step forward_step, edit_step backward_step, const search_context &cx,
           const edit_round &fr, const edit_round &br, bool *long_snake, split_point *answer)
  {
    const size_t diagonals = count(fr.fhigh, fr.flow) + count(br.bhigh, br.blow);
    if (diagonals >= search_team_min_diagonals() && !tried) {
      tried = true;
      int helpers = team_share();
      if (helpers > 0)
        team = std::make_unique<search_team>(helpers);
    }
    if (diagonals < search_team_min_diagonals() || !team || team->size() < 2)
      return forward_step(cx, fr, long_snake, answer) ||
             backward_step(cx, br, long_snake, answer);

    // Chunks of diagonal numbers over both rounds' diagonals, from the
    // highest down.
    const lin top = fr.fhigh > br.bhigh ? fr.fhigh : br.bhigh;
    const lin bottom = fr.flow < br.blow ? fr.flow : br.blow;
    const size_t wanted = static_cast<size_t>(team->size()) * 4;
    size_t span = static_cast<size_t>(top - bottom + 1) / wanted;
    const size_t least = search_team_min_diagonals() < 256 ? 1 : 512;
    if (span < least)
      span = least;
    const size_t chunks = (static_cast<size_t>(top - bottom) + span) / span;
    results.assign(chunks, chunk_result{});
    const std::function<void(size_t)> work = [&](size_t i) {
      const lin high = top - static_cast<lin>(i * span);
      const lin low = high - static_cast<lin>(span) + 1;
      chunk_result &out = results[i];
      edit_round f = fr;
      clip(&f.fhigh, &f.flow, high, low);
      if (f.fhigh >= f.flow && forward_step(cx, f, &out.long_snake, &out.forward_answer)) {
        out.forward_met = true;
        return;
      }
      edit_round b = br;
      clip(&b.bhigh, &b.blow, high, low);
      if (b.bhigh >= b.blow)
        out.backward_met = backward_step(cx, b, &out.long_snake, &out.backward_answer);
    };
    team->run(chunks, work);
    for (const chunk_result &c : results) {
      if (c.forward_met) {
        *answer = c.forward_answer;
        return true;
      }
      if (c.long_snake)
        *long_snake = true;
    }
    for (const chunk_result &c : results) {
      if (c.backward_met) {
        *answer = c.backward_answer;
        return true;
      }
    }
    return false;
  }

private:
  struct chunk_result {
    bool forward_met = false;
    bool backward_met = false;
    bool long_snake = false;
    split_point forward_answer{};
    split_point backward_answer{};
  };

  static size_t count(lin high, lin low)
  {
    return high < low ? 0 : static_cast<size_t>((high - low) / 2 + 1);
  }

  // Narrows the diagonals from *high down to *low, of one parity, to those
  // between high and low.
  static void clip(lin *from, lin *to, lin high, lin low)
  {
    if (*from > high)
      *from -= (*from - high + 1) / 2 * 2;
    if (*to < low)
      *to += (low - *to + 1) / 2 * 2;
  }

  bool tried = false;
  std::unique_ptr<search_team> team;
  std::vector<chunk_result> results;
};

// The halves of a box searched on other threads: each with reach tables
// of its own, for the diagonals of its box only.  Those that have ended
// are joined as new ones start (a search that keeps giving up starts one
// for almost every split), the rest when the box's search ends.
class half_threads
{
public:
  ~half_threads()
  {
    for (const std::unique_ptr<half_job> &j : jobs)
      pthread_join(j->id, nullptr);
  }

  // Searches the box on another thread when one is spare; false when the
  // caller is to search it.
  bool start(lin lo0, lin hi0, lin lo1, lin hi1, bool minimal_wanted,
             const search_context &context)
  {
    join_ended();
    if (borrow_search_threads(1) != 1)
      return false;
    auto job = std::make_unique<half_job>();
    job->box = {lo0, hi0, lo1, hi1, minimal_wanted};
    job->context = context;
    // The thread's own reach entries, left unset (a search writes every
    // entry before it reads it), taken here: where they cannot be had
    // (an address-space limit), the caller searches the box with its
    // own.  A band of the context's first half-width, or without a
    // window tables for every diagonal of the box, where diagonal
    // lo0 - hi1 - 1, the lowest the box reads, is entry 0.
    const size_t diagonals = static_cast<size_t>((hi0 - lo0) + (hi1 - lo1) + 3);
    if (context.window) {
      const size_t band = static_cast<size_t>(2 * context.window->half_width + 3);
      job->window.capacity = std::min(band, diagonals);
      job->window.half_width = context.window->half_width;
      job->window.block = static_cast<lin *>(try_nmalloc(2 * job->window.capacity, sizeof(lin)));
      job->context.window = &job->window;
      if (!job->window.block) {
        return_search_threads(1);
        return false;
      }
    } else {
      job->tables = static_cast<lin *>(try_nmalloc(2 * diagonals, sizeof(lin)));
      if (!job->tables) {
        return_search_threads(1);
        return false;
      }
      job->context.forward_reach = job->tables + (hi1 - lo0 + 1);
      job->context.backward_reach = job->tables + diagonals + (hi1 - lo0 + 1);
    }
    search_started();
    if (!start_thread(&job->id, run, job.get())) {
      search_ended();
      return_search_threads(1);
      return false;
    }
    jobs.push_back(std::move(job));
    return true;
  }

private:
  struct half_job {
    struct {
      lin lo0, hi0, lo1, hi1;
      bool minimal_wanted;
    } box;
    search_context context;
    reach_window window;
    lin *tables = nullptr;
    std::atomic<bool> ended{false};
    pthread_t id{};

    ~half_job() { free(tables); }
  };

  static void *run(void *arg)
  {
    half_job *job = static_cast<half_job *>(arg);
    compareseq(job->box.lo0, job->box.hi0, job->box.lo1, job->box.hi1, job->box.minimal_wanted,
               &job->context);
    search_ended();
    return_search_threads(1);
    job->ended.store(true, std::memory_order_release);
    return nullptr;
  }

  void join_ended()
  {
    std::erase_if(jobs, [](const std::unique_ptr<half_job> &j) {
      if (!j->ended.load(std::memory_order_acquire))
        return false;
      pthread_join(j->id, nullptr);
      return true;
    });
  }

  std::vector<std::unique_ptr<half_job>> jobs;
};

// The reach entries one middle search may touch after c cost steps, in
// each direction: diagonals start - c - 1 to start + c + 1 of the box's
// dlow - 1 to dhigh + 1.  Held in a window's block from a half-width
// on, widened (the entries written so far copied over) when the cost
// passes it; without a window the context's tables cover every
// diagonal already.
class reach_band
{
public:
  reach_band(reach_window *window, lin dlow, lin dhigh, lin fstart, lin bstart)
      : window(window), dlow(dlow), dhigh(dhigh), fstart(fstart), bstart(bstart),
        half_width(window ? window->half_width : 0)
  {
  }

  // Points cx's tables at the window, taking a larger block when the
  // band does not fit in the one held.
  void place(search_context *cx)
  {
    if (!window)
      return;
    set_spans();
    const size_t need = entries();
    if (window->capacity < need) {
      free(window->block);
      window->block = nullptr;
      window->block = xnew_array<lin>(2 * need);
      window->capacity = need;
    }
    aim(cx);
  }

  bool too_narrow_for(lin c) const
  {
    return c > half_width && !whole;
  }

  // Widens the band to at least c, keeping every entry written.
  void widen(lin c, search_context *cx)
  {
    const span old_f = forward, old_b = backward;
    const lin *const F = cx->forward_reach;
    const lin *const B = cx->backward_reach;
    while (half_width < c)
      half_width *= 2;
    set_spans();
    const size_t need = entries();
    lin *block = window->block;
    size_t capacity = window->capacity;
    if (capacity < need) {
      capacity = need;
      block = xnew_array<lin>(2 * capacity);
    }
    // A band only grows, so each old span lies inside its new one; the
    // entries move up in a block that stays, and memmove takes care of
    // the overlap.
    memmove(block + (old_f.low - forward.low), F + old_f.low,
            static_cast<size_t>(old_f.high - old_f.low + 1) * sizeof(lin));
    memmove(block + capacity + (old_b.low - backward.low), B + old_b.low,
            static_cast<size_t>(old_b.high - old_b.low + 1) * sizeof(lin));
    if (block != window->block) {
      free(window->block);
      window->block = block;
      window->capacity = capacity;
    }
    aim(cx);
  }

private:
  struct span {
    lin low, high;
  };

  span around(lin start) const
  {
    return {std::max(dlow - 1, start - half_width - 1), std::min(dhigh + 1, start + half_width + 1)};
  }

  void set_spans()
  {
    forward = around(fstart);
    backward = around(bstart);
    whole = forward.low == dlow - 1 && forward.high == dhigh + 1 && backward.low == dlow - 1 &&
            backward.high == dhigh + 1;
  }

  size_t entries() const
  {
    return static_cast<size_t>(std::max(forward.high - forward.low, backward.high - backward.low) +
                               1);
  }

  void aim(search_context *cx) const
  {
    cx->forward_reach = window->block - forward.low;
    cx->backward_reach = window->block + window->capacity - backward.low;
  }

  reach_window *const window;
  const lin dlow, dhigh, fstart, bstart;
  lin half_width;
  span forward{}, backward{};
  // Whether the band covers every diagonal of the box.
  bool whole = true;
};

} // namespace

lin search_cost_limit(lin diagonals)
{
  lin t = 1;
  while (diagonals != 0) {
    t *= 2;
    diagonals /= 4;
  }
  return t < 256 ? 256 : t;
}

lin reach_band_half_width(lin cost_limit)
{
  return threads_forced_on_small_inputs() ? 1 : cost_limit;
}

reach_window::~reach_window()
{
  release();
}

void reach_window::release()
{
  free(block);
  block = nullptr;
  capacity = 0;
}

void diag(lin lo0, lin hi0, lin lo1, lin hi1, bool minimal_wanted, split_point *answer,
          search_context *context)
{
  const lin *const old_v = context->old_vector;
  const lin *const new_v = context->new_vector;
  const lin dlow = lo0 - hi1;
  const lin dhigh = hi0 - lo1;
  const lin fstart = lo0 - lo1;
  const lin bstart = hi0 - hi1;
  const bool parity_odd = ((fstart - bstart) & 1) != 0;
  lin flow = fstart, fhigh = fstart;
  lin blow = bstart, bhigh = bstart;

  // The rounds read and write the copy's reach tables, which a band
  // moves when it widens.
  search_context cx = *context;
  reach_band band(cx.window, dlow, dhigh, fstart, bstart);
  band.place(&cx);
  lin *F = cx.forward_reach;
  lin *B = cx.backward_reach;

  F[fstart] = lo0;
  B[bstart] = hi0;

  const bool snakes = context->use_heuristic && !minimal_wanted;
  const codes kind = !context->old_codes  ? codes::none
                     : context->exact_codes ? codes::exact
                                            : codes::digest;
  const edit_step forward_step = forward_steps[step_variant(parity_odd, snakes, kind)];
  const edit_step backward_step = backward_steps[step_variant(!parity_odd, snakes, kind)];
  round_runner runner;

  for (lin c = 1;; ++c) {
    bool long_snake = false;
    if (band.too_narrow_for(c)) {
      band.widen(c, &cx);
      F = cx.forward_reach;
      B = cx.backward_reach;
    }

    // Forward search, one more edit; its paths meet the backward ones of
    // the step before.
    if (flow > dlow)
      F[--flow - 1] = -1;
    else
      ++flow;
    if (fhigh < dhigh)
      F[++fhigh + 1] = -1;
    else
      --fhigh;
    const edit_round forward_round{flow, fhigh, blow, bhigh, lo0, hi0, lo1, hi1};

    // Backward search, one more edit, meeting the forward paths of this
    // step.  Its new boundary diagonals are not among those the forward
    // round's test reads.
    if (blow > dlow)
      B[--blow - 1] = LIN_MAX;
    else
      ++blow;
    if (bhigh < dhigh)
      B[++bhigh + 1] = LIN_MAX;
    else
      --bhigh;
    const edit_round backward_round{flow, fhigh, blow, bhigh, lo0, hi0, lo1, hi1};

    if (runner.run(forward_step, backward_step, cx, forward_round, backward_round,
                   &long_snake, answer))
      return;

    if (minimal_wanted)
      continue;

    // A diagonal far ahead of its cost that ends (or starts) in a long
    // snake is taken as it is.
    if (c > heuristic_cost && long_snake && context->use_heuristic) {
      lin best = 0;
      for (lin d = fhigh; d >= flow; d -= 2) {
        const lin dd = d - fstart;
        const lin x = F[d];
        const lin y = x - d;
        const lin v = 2 * (x - lo0) - dd;
        if (v > 12 * (c + magnitude(dd)) && v > best && lo0 + snake_limit <= x && x < hi0 &&
            lo1 + snake_limit <= y && y < hi1) {
          lin k = 1;
          while (k <= snake_limit && old_v[x - k] == new_v[y - k])
            ++k;
          if (k > snake_limit) {
            best = v;
            answer->old_cut = x;
            answer->new_cut = y;
          }
        }
      }
      if (best > 0) {
        answer->low_half_minimal = true;
        answer->high_half_minimal = false;
        return;
      }

      best = 0;
      for (lin d = bhigh; d >= blow; d -= 2) {
        const lin dd = d - bstart;
        const lin x = B[d];
        const lin y = x - d;
        const lin v = 2 * (hi0 - x) + dd;
        if (v > 12 * (c + magnitude(dd)) && v > best && lo0 < x && x <= hi0 - snake_limit &&
            lo1 < y && y <= hi1 - snake_limit) {
          lin k = 0;
          while (k < snake_limit && old_v[x + k] == new_v[y + k])
            ++k;
          if (k == snake_limit) {
            best = v;
            answer->old_cut = x;
            answer->new_cut = y;
          }
        }
      }
      if (best > 0) {
        answer->low_half_minimal = false;
        answer->high_half_minimal = true;
        return;
      }
    }

    // Too expensive: take the furthest-reaching partial path of either
    // direction.
    if (c >= context->cost_limit) {
      lin fxybest = -1, fxbest = 0;
      for (lin d = fhigh; d >= flow; d -= 2) {
        lin x = F[d] < hi0 ? F[d] : hi0;
        lin y = x - d;
        if (y > hi1) {
          x = hi1 + d;
          y = hi1;
        }
        if (fxybest < x + y) {
          fxybest = x + y;
          fxbest = x;
        }
      }
      lin bxybest = LIN_MAX, bxbest = 0;
      for (lin d = bhigh; d >= blow; d -= 2) {
        lin x = B[d] > lo0 ? B[d] : lo0;
        lin y = x - d;
        if (y < lo1) {
          x = lo1 + d;
          y = lo1;
        }
        if (x + y < bxybest) {
          bxybest = x + y;
          bxbest = x;
        }
      }
      if ((hi0 + hi1) - bxybest < fxybest - (lo0 + lo1))
        *answer = {fxbest, fxybest - fxbest, true, false};
      else
        *answer = {bxbest, bxybest - bxbest, false, true};
      return;
    }
  }
}

bool compareseq(lin lo0, lin hi0, lin lo1, lin hi1, bool minimal_wanted, search_context *context)
{
  const lin *const old_v = context->old_vector;
  const lin *const new_v = context->new_vector;
  half_threads halves;
  for (;;) {
    while (lo0 < hi0 && lo1 < hi1 && old_v[lo0] == new_v[lo1]) {
      ++lo0;
      ++lo1;
    }
    while (lo0 < hi0 && lo1 < hi1 && old_v[hi0 - 1] == new_v[hi1 - 1]) {
      --hi0;
      --hi1;
    }

    if (lo0 == hi0) {
      mark_kept_lines(files[1], lo1, hi1);
      return false;
    }
    if (lo1 == hi1) {
      mark_kept_lines(files[0], lo0, hi0);
      return false;
    }

    split_point answer;
    diag(lo0, hi0, lo1, hi1, minimal_wanted, &answer, context);
    const lin low_size = (answer.old_cut - lo0) + (answer.new_cut - lo1);
    const lin high_size = (hi0 - answer.old_cut) + (hi1 - answer.new_cut);
    // The smaller half on another thread when both are large, or when it
    // is the half to be searched minimally after this search gave up (one
    // half minimal, the other not), whose lines are dense with changes;
    // else recursively.  The larger one goes on here.  The halves mark
    // disjoint lines, so the order of their searches changes nothing.
    const size_t smaller = static_cast<size_t>(low_size < high_size ? low_size : high_size);
    const bool gave_up = answer.low_half_minimal != answer.high_half_minimal;
    const bool smaller_minimal =
        low_size <= high_size ? answer.low_half_minimal : answer.high_half_minimal;
    const bool worth_a_thread =
        smaller >= search_half_min_elements() ||
        (gave_up && smaller_minimal && smaller >= search_dense_half_min_elements());
    if (low_size <= high_size) {
      if (!worth_a_thread ||
          !halves.start(lo0, answer.old_cut, lo1, answer.new_cut, answer.low_half_minimal,
                        *context))
        compareseq(lo0, answer.old_cut, lo1, answer.new_cut, answer.low_half_minimal, context);
      lo0 = answer.old_cut;
      lo1 = answer.new_cut;
      minimal_wanted = answer.high_half_minimal;
    } else {
      if (!worth_a_thread || !halves.start(answer.old_cut, hi0, answer.new_cut, hi1,
                                       answer.high_half_minimal, *context))
        compareseq(answer.old_cut, hi0, answer.new_cut, hi1, answer.high_half_minimal, context);
      hi0 = answer.old_cut;
      hi1 = answer.new_cut;
      minimal_wanted = answer.low_half_minimal;
    }
  }
}
