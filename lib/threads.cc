// Thread budget from the affinity mask or TESSARY_THREADS, the fork-join
// runner, the parallel loop over indexes, the background task and the
// crew; every thread is started by start_thread.  The runner starts
// threads per job and joins them before it returns: most jobs here take
// milliseconds or more, against some tens of microseconds to start a
// thread.  A crew keeps its threads,
// waiting on a condition variable between jobs, for a series of jobs of
// a fraction of a millisecond each; it joins them when it ends.
#include "threads.h"
#include "thread_stacks.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <utility>
#include <vector>

namespace
{

// Every program that starts threads links this file: their stacks and
// arenas are set before main.
[[maybe_unused]] const bool threads_fitted = (fit_threads_to_address_space(), true);

} // namespace

long long numeric_setting(const char *name)
{
  const char *text = getenv(name);
  if (!text || !*text)
    return -1;
  char *end;
  errno = 0;
  long long value = strtoll(text, &end, 10);
  if (*end || errno || value < 0)
    return -1;
  return value;
}

bool start_thread(pthread_t *id, void *(*body)(void *), void *arg)
{
  return pthread_create(id, nullptr, body, arg) == 0;
}

namespace
{

int usable_cores()
{
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) != 0)
    return 1;
  int n = CPU_COUNT(&mask);
  return n > 0 ? n : 1;
}

struct job {
  const std::function<void(int)> *work;
  int index;
};

void *run_job(void *arg)
{
  const job *j = static_cast<const job *>(arg);
  (*j->work)(j->index);
  return nullptr;
}

} // namespace

namespace
{
int budget_limit = INT32_MAX;
}

void limit_thread_budget(int cap)
{
  budget_limit = cap > 1 ? cap : 1;
}

int thread_budget(int cap)
{
  static const long long forced = numeric_setting("TESSARY_THREADS");
  static const int cores = usable_cores();
  long long n = forced > 0 ? forced : cores;
  if (n > cap)
    n = cap;
  if (n > budget_limit)
    n = budget_limit;
  return n > 1 ? static_cast<int>(n) : 1;
}

size_t thread_min_bytes(size_t default_min)
{
  static const long long forced = numeric_setting("TESSARY_THREAD_MIN_BYTES");
  return forced >= 0 ? static_cast<size_t>(forced) : default_min;
}

bool threads_forced_on_small_inputs()
{
  return thread_min_bytes(1) == 0;
}

void run_on_threads(int count, const std::function<void(int)> &work)
{
  if (count <= 1) {
    work(0);
    return;
  }
  std::vector<job> jobs(static_cast<size_t>(count));
  std::vector<pthread_t> ids(static_cast<size_t>(count));
  std::vector<char> started(static_cast<size_t>(count), 0);
  for (int i = 1; i < count; i++) {
    jobs[i] = {&work, i};
    started[i] = start_thread(&ids[i], run_job, &jobs[i]);
  }
  work(0);
  // A part whose thread could not start runs here, after the others.
  for (int i = 1; i < count; i++)
    if (!started[i])
      work(i);
  for (int i = 1; i < count; i++)
    if (started[i])
      pthread_join(ids[i], nullptr);
}

void for_each_index_while(size_t count, int threads, const std::function<bool(size_t)> &work)
{
  if (count == 0)
    return;
  std::atomic<size_t> next{0};
  std::atomic<size_t> bound{count};
  const int parts =
      static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(threads, 1)), count));
  run_on_threads(parts, [&](int) {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) <
                   bound.load(std::memory_order_relaxed);)
      if (!work(i))
        for (size_t low = bound.load(); i + 1 < low && !bound.compare_exchange_weak(low, i + 1);) {
        }
  });
}

void for_each_index(size_t count, int threads, const std::function<void(size_t)> &work)
{
  for_each_index_while(count, threads, [&](size_t i) {
    work(i);
    return true;
  });
}

background_task::background_task(std::function<void()> work, bool worth_a_thread)
    : work_(std::move(work))
{
  started_ = worth_a_thread && start_thread(&id_, run, this);
  if (!started_)
    work_();
}

background_task::~background_task()
{
  wait();
}

void background_task::wait()
{
  if (started_)
    pthread_join(id_, nullptr);
  started_ = false;
}

void *background_task::run(void *self)
{
  static_cast<background_task *>(self)->work_();
  return nullptr;
}

struct thread_crew::state {
  std::mutex lock;
  std::condition_variable go;   // a new job, or the end
  std::condition_variable done; // the last helper finished its part
  const std::function<void(int)> *work = nullptr;
  uint64_t job = 0;
  int busy = 0;
  bool quit = false;
  int count = 1;
  std::vector<pthread_t> ids; // helper i runs part i + 1
};

namespace
{

struct crew_member {
  thread_crew::state *s;
  int part;
};

} // namespace

// Declared here, where the state is complete.
static void *crew_loop(void *arg);

thread_crew::thread_crew(int count) : s(new state)
{
  s->count = count > 1 ? count : 1;
  s->ids.reserve(static_cast<size_t>(s->count - 1));
  for (int i = 1; i < s->count; i++) {
    pthread_t id;
    auto *member = new crew_member{s, i};
    if (!start_thread(&id, crew_loop, member)) {
      delete member;
      break;
    }
    s->ids.push_back(id);
  }
}

thread_crew::~thread_crew()
{
  {
    std::lock_guard<std::mutex> hold(s->lock);
    s->quit = true;
  }
  s->go.notify_all();
  for (pthread_t id : s->ids)
    pthread_join(id, nullptr);
  delete s;
}

void thread_crew::run(const std::function<void(int)> &work)
{
  const int helpers = static_cast<int>(s->ids.size());
  {
    std::lock_guard<std::mutex> hold(s->lock);
    s->work = &work;
    s->busy = helpers;
    s->job++;
  }
  if (helpers)
    s->go.notify_all();
  work(0);
  // Parts whose thread could not start run here, after the others.
  for (int i = helpers + 1; i < s->count; i++)
    work(i);
  std::unique_lock<std::mutex> hold(s->lock);
  s->done.wait(hold, [&] { return s->busy == 0; });
  s->work = nullptr;
}

int thread_crew::count() const
{
  return s->count;
}

void for_each_index(thread_crew &crew, size_t count,
                    const std::function<void(size_t, int)> &work,
                    const std::function<void()> &lead)
{
  // The crew's start and end of a job order everything else.
  std::atomic<size_t> next{0};
  crew.run([&](int part) {
    if (part == 0 && lead)
      lead();
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;)
      work(i, part);
  });
}

static void *crew_loop(void *arg)
{
  crew_member member = *static_cast<crew_member *>(arg);
  delete static_cast<crew_member *>(arg);
  thread_crew::state *s = member.s;
  uint64_t seen = 0;
  std::unique_lock<std::mutex> hold(s->lock);
  for (;;) {
    s->go.wait(hold, [&] { return s->quit || s->job != seen; });
    if (s->quit)
      return nullptr;
    seen = s->job;
    const std::function<void(int)> *work = s->work;
    hold.unlock();
    (*work)(member.part);
    hold.lock();
    if (--s->busy == 0)
      s->done.notify_one();
  }
}
