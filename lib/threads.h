// A few worker threads for one job, shared by the programs' parallel
// paths: the budget, the fork-join runner, a parallel loop over indexes,
// a one-shot background task and a crew kept for a series of jobs.  The
// caller's thread takes part as worker 0, so a count of 1 runs the work
// inline and starts nothing.  Every thread here is started by one routine
// (threads.cc), and a thread that cannot start costs no work: its share
// runs on the caller.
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
#include <pthread.h>

// The most threads each kind of job takes (the budget gives at most this
// many): past these, more threads mostly wait for memory or for each
// other.  One table, so that the programs' parallel paths can be weighed
// against each other.
namespace thread_caps
{
// kelvo: classing lines, unparking their starts, discarding
// (lines_threaded.cc, park.cc, discard.cc).
constexpr int line_tables = 12;
// kelvo: the search team (search_team.cc).
constexpr int search = 8;
// kelvo: side-by-side common rows rendered in batches (side_listing.cc).
constexpr int side_rows = 8;
// octra: long equal stretches compared in place (octra/mapped.cc); a few
// threads read the page cache about as fast as memory allows.
constexpr int octra_stretches = 8;
// kelvo: identical same-size files compared in place (pipeline.cc,
// read.cc); past a few the page cache is read as fast as memory allows.
constexpr int identical_files = 6;
// kelvo: worker processes of the directory walk (walk_pool.cc).
constexpr int walk_workers = 64;
} // namespace thread_caps

// Threads available for one job: the setting or the usable cores, at
// most cap, at least 1.
int thread_budget(int cap);

// Lowers every later thread_budget to at most cap (at least 1): a worker
// process that shares the budget with others takes its share this way.
void limit_thread_budget(int cap);

// The least input size worth threads: the setting, else default_min.
size_t thread_min_bytes(size_t default_min);

// Whether TESSARY_THREAD_MIN_BYTES=0 is in force, the test setting that
// sends the smallest inputs through the large-input code so that the
// tables reach it.  Besides lowering every thread_min_bytes to 0 it:
//   - discards, narrows and classes in parts however few the lines
//     (discard.cc, narrow.cc), and lets the search team help at once
//     (search_team.cc);
//   - parks the line starts of any pair (park.cc) and frees its classes
//     on a background task (pipeline.cc);
//   - gives back the read pages of mapped files of any size (input_mapping.cc),
//     every page rather than every 8 MiB (ends.cc, lines.cc);
//   - starts the walk's workers from the first entry (walk_pool.cc);
//   - renders side-by-side common rows in batches whatever the share of
//     hunk rows (side_listing.cc).
// None of these changes a byte of output.
bool threads_forced_on_small_inputs();

// A non-negative decimal number from the environment variable name, or -1
// when it is unset, empty or anything else.  Read wherever a setting is
// read, once per process by its user.
long long numeric_setting(const char *name);

// Starts one thread running body(arg) with the process's thread
// attributes (thread_stacks.h); false when it cannot start, and then the
// caller does the thread's part itself.  Every thread of the programs is
// started here.
bool start_thread(pthread_t *id, void *(*body)(void *), void *arg);

// Runs work(0) .. work(count - 1) at the same time, work(0) on the
// calling thread, and returns when all have returned.  The work must not
// throw.  A part whose thread cannot be started runs on the calling thread
// after work(0), so the parts must not wait for each other.
void run_on_threads(int count, const std::function<void(int)> &work);

// Runs work(0) .. work(count - 1) on up to threads threads, each index
// once, handed out in increasing order; returns when all are done.
void for_each_index(size_t count, int threads, const std::function<void(size_t)> &work);

// The same, where work(i) returning false means no index after i is
// needed: no thread takes one from then on.  Every index before one that
// was taken is taken too, so what the indexes up to the first false give
// is the same for any thread count.
void for_each_index_while(size_t count, int threads, const std::function<bool(size_t)> &work);

// One piece of work run on a thread of its own while the caller goes on
// (worth_a_thread), or at once when that is not worth it or no thread
// starts.  wait(), or the destructor, returns once it is done.
class background_task
{
public:
  background_task(std::function<void()> work, bool worth_a_thread);
  ~background_task();
  background_task(const background_task &) = delete;
  background_task &operator=(const background_task &) = delete;
  void wait();

private:
  static void *run(void *self);
  std::function<void()> work_;
  pthread_t id_{};
  bool started_ = false;
};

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
  // The parts of each job: the count asked for, at least 1.
  int count() const;

  // What the crew's threads share (threads.cc).
  struct state;

private:
  state *s;
};

// On the crew's threads: work(i, part) for i below count, each index
// once, handed out in increasing order, where part (below crew.count(),
// 0 on the calling thread) is the crew part running it, so that the work
// can keep state of its own per part.  The calling thread first runs
// lead, when given: work of its own done while the other parts take
// indexes, after which it takes indexes too.  Returns when all are done.
void for_each_index(thread_crew &crew, size_t count,
                    const std::function<void(size_t, int)> &work,
                    const std::function<void()> &lead = nullptr);
