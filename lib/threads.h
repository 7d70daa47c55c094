// A few worker threads for one job, shared by the programs' parallel
// paths.  The caller's thread takes part as worker 0, so a count of 1 runs
// the work inline and starts nothing.
//
// How many: the cores this process may run on (its affinity mask), or the
// value of TESSARY_THREADS when that is a positive number; TESSARY_THREADS=1
// forces every single-threaded path.  Parallel paths start threads only for
// work of at least a size of their own choosing; TESSARY_THREAD_MIN_BYTES
// replaces that size (0 reaches the threaded code on the smallest inputs,
// which is how the tests exercise it).  Both settings are read once.
#pragma once

#include <cstddef>
#include <functional>

// Threads available for one job: the setting or the usable cores, at
// most cap, at least 1.
int thread_budget(int cap);

// Lowers every later thread_budget to at most cap (at least 1): a worker
// process that shares the budget with others takes its share this way.
void limit_thread_budget(int cap);

// The least input size worth threads: the setting, else default_min.
size_t thread_min_bytes(size_t default_min);

// Runs work(0) .. work(count - 1) at the same time, work(0) on the
// calling thread, and returns when all have returned.  The work must not
// throw.  A part whose thread cannot be started runs on the calling thread
// after work(0), so the parts must not wait for each other.
void run_on_threads(int count, const std::function<void(int)> &work);

// A crew of threads kept for a series of short jobs of the same width,
// where starting threads for each would cost about as much as the job:
// run(work) does what run_on_threads(count, work) does, on the same
// threads every time.  Owned and run by one thread.
class thread_crew
{
public:
  explicit thread_crew(int count);
  ~thread_crew();
  thread_crew(const thread_crew &) = delete;
  thread_crew &operator=(const thread_crew &) = delete;
  void run(const std::function<void(int)> &work);

  // What the crew's threads share (threads.cc).
  struct state;

private:
  state *s;
};
