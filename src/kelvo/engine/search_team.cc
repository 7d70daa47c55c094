// The thread budget of the search and the team of one middle search.
//
// A round hands out its chunks through one counter per thread's block of
// them, so a helper that the system has not scheduled holds up nothing it
// has not taken; the caller takes chunks too and then waits for the count
// of finished ones.  Helpers spin between rounds (a round lasts
// microseconds) and sleep on the round number when none comes for a
// while; the caller wakes them only when one sleeps.
#include "engine/search_team.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <vector>

#include "threads.h"

namespace
{

// The threads of one search, the caller's included, and whether the
// least work worth threads is the smallest (the test setting).
struct search_settings {
  std::atomic<int> total{thread_budget(thread_caps::search)};
  std::atomic<bool> eager{threads_forced_on_small_inputs()};
  std::atomic<int> spare{total.load() - 1};
};

search_settings &settings()
{
  static search_settings s;
  return s;
}

std::atomic<int> &spare_threads()
{
  return settings().spare;
}

bool eager()
{
  return settings().eager.load(std::memory_order_relaxed);
}

inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

} // namespace

std::atomic<int> &running_searches()
{
  static std::atomic<int> running{1};
  return running;
}

void search_started()
{
  running_searches().fetch_add(1);
}

void search_ended()
{
  running_searches().fetch_sub(1);
}

int team_share()
{
  int running = running_searches().load();
  return settings().total.load() / (running > 0 ? running : 1) - 1;
}

int borrow_search_threads(int want)
{
  std::atomic<int> &spare = spare_threads();
  int have = spare.load();
  while (have > 0 && want > 0) {
    int take = want < have ? want : have;
    if (spare.compare_exchange_weak(have, have - take))
      return take;
  }
  return 0;
}

void return_search_threads(int count)
{
  if (count > 0)
    spare_threads().fetch_add(count);
}

void set_search_threads(int total, bool small_work)
{
  search_settings &s = settings();
  s.total.store(total > 1 ? total : 1);
  s.spare.store(s.total.load() - 1);
  s.eager.store(small_work);
}

size_t search_team_min_diagonals()
{
  return eager() ? 1 : 4096;
}

size_t search_half_min_elements()
{
  return eager() ? 1 : 8192;
}

size_t search_dense_half_min_elements()
{
  return eager() ? 1 : 512;
}

// A round is numbered; its chunks are handed out by tickets that carry the
// round number in their high half, so that a helper late from an earlier
// round can never take a chunk of the next one twice.  The chunks of a
// round are dealt in as many blocks of neighbouring chunks as there are
// threads: each thread takes the chunks of its own block first, and then
// those left in the blocks after it.  Consecutive rounds reach nearly the
// same lines on nearly the same diagonals, so each thread mostly finds
// the codes of its block's lines in its own cache, while a thread the
// system does not run holds up nothing the others cannot take.
struct search_team::state {
  struct alignas(64) block {
    std::atomic<uint64_t> ticket{0}; // round << 32 | next chunk
  };
  std::atomic<uint64_t> round_info{0}; // round << 32 | chunks
  std::atomic<bool> quit{false};
  std::atomic<const std::function<void(size_t)> *> work{nullptr};
  std::atomic<size_t> done{0};
  std::atomic<int> sleepers{0};
  std::unique_ptr<block[]> blocks;
  int parts = 1;
  // Helper i takes block i + 1; helper_of[i] is its argument.
  struct helper {
    state *team;
    int me;
  };
  std::vector<helper> helper_of;
  std::vector<pthread_t> helpers;
  int borrowed = 0;
};

namespace
{

// The end of block b of a round of chunks.
uint64_t block_end(const search_team::state *s, int b, uint64_t chunks)
{
  return chunks * static_cast<uint64_t>(b + 1) / static_cast<uint64_t>(s->parts);
}

void take_chunks(search_team::state *s, int me)
{
  for (int k = 0; k < s->parts; ++k) {
    const int b = (me + k) % s->parts;
    size_t taken = 0;
    for (;;) {
      const uint64_t t = s->blocks[b].ticket.fetch_add(1);
      const uint64_t info = s->round_info.load();
      // A ticket of a finished round, or past the block: nothing left.
      if (t >> 32 != info >> 32 || (t & 0xffffffffu) >= block_end(s, b, info & 0xffffffffu))
        break;
      (*s->work.load())(static_cast<size_t>(t & 0xffffffffu));
      ++taken;
    }
    // Counted once per block, which keeps the count's cache line from
    // moving between the threads at every chunk.
    if (taken)
      s->done.fetch_add(taken);
  }
}

void helper_loop(search_team::state *s, int me)
{
  uint64_t seen = 0;
  for (;;) {
    unsigned spins = 0;
    uint64_t info;
    while (((info = s->round_info.load()) >> 32) == seen) {
      if (s->quit.load())
        return;
      // Spin through the gaps between the rounds of one search, which
      // last microseconds unless a thread was descheduled; sleep through
      // a long one (about a third of a millisecond), leaving the processor to
      // the caller's single-threaded rounds and to other work.  Waking a
      // sleeper costs the caller a system call and the round the time
      // the sleeper takes to run again.
      if (++spins < 8192) {
        relax();
        continue;
      }
      s->sleepers.fetch_add(1);
      if (s->round_info.load() == info)
        s->round_info.wait(info);
      s->sleepers.fetch_sub(1);
    }
    if (s->quit.load())
      return;
    seen = info >> 32;
    // The tickets of the round are set just after its number.
    while ((s->blocks[me].ticket.load() >> 32) < seen)
      relax();
    take_chunks(s, me);
  }
}

void *run_helper(void *arg)
{
  const search_team::state::helper *h = static_cast<const search_team::state::helper *>(arg);
  helper_loop(h->team, h->me);
  return nullptr;
}

} // namespace

search_team::search_team(int helpers) : s(new state)
{
  s->borrowed = borrow_search_threads(helpers);
  s->blocks = std::make_unique<state::block[]>(static_cast<size_t>(s->borrowed) + 1);
  s->parts = s->borrowed + 1;
  s->helper_of.resize(static_cast<size_t>(s->borrowed));
  s->helpers.reserve(static_cast<size_t>(s->borrowed));
  for (int i = 0; i < s->borrowed; i++) {
    s->helper_of[static_cast<size_t>(i)] = {s, i + 1};
    pthread_t id;
    if (!start_thread(&id, run_helper, &s->helper_of[static_cast<size_t>(i)]))
      break;
    s->helpers.push_back(id);
  }
  // Blocks of helpers that did not start are taken by the others.
  return_search_threads(s->borrowed - static_cast<int>(s->helpers.size()));
}

search_team::~search_team()
{
  s->quit.store(true);
  s->round_info.fetch_add(uint64_t{1} << 32);
  s->round_info.notify_all();
  for (pthread_t id : s->helpers)
    pthread_join(id, nullptr);
  return_search_threads(static_cast<int>(s->helpers.size()));
  delete s;
}

int search_team::size() const
{
  return static_cast<int>(s->helpers.size()) + 1;
}

void search_team::run(size_t chunks, const std::function<void(size_t)> &work)
{
  if (s->helpers.empty() || chunks <= 1) {
    for (size_t i = 0; i < chunks; i++)
      work(i);
    return;
  }
  const uint64_t round = (s->round_info.load() >> 32) + 1;
  s->work.store(&work);
  s->done.store(0);
  s->round_info.store(round << 32 | chunks);
  for (int b = 0; b < s->parts; ++b)
    s->blocks[b].ticket.store(round << 32 | (b ? block_end(s, b - 1, chunks) : 0));
  // A helper counts itself among the sleepers before it looks at the
  // round number a last time, so either it sees this round or it is
  // counted here.
  if (s->sleepers.load())
    s->round_info.notify_all();
  take_chunks(s, 0);
  for (unsigned spins = 0; s->done.load() < chunks;)
    if (++spins < 4096)
      relax();
    else
      sched_yield();
}
