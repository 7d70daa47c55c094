// Thread budget from the affinity mask or TESSARY_THREADS, and the
// fork-join runner.  Threads are started per job and joined before it
// returns: the jobs here take milliseconds or more, against some tens of
// microseconds to start a thread, and nothing outlives its job.
#include "threads.h"

#include <cerrno>
#include <cstdlib>
#include <pthread.h>
#include <sched.h>
#include <vector>

namespace
{

// A positive decimal setting, or -1 when unset or malformed.
long long setting(const char *name)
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

int thread_budget(int cap)
{
  static const long long forced = setting("TESSARY_THREADS");
  static const int cores = usable_cores();
  long long n = forced > 0 ? forced : cores;
  if (n > cap)
    n = cap;
  return n > 1 ? static_cast<int>(n) : 1;
}

size_t thread_min_bytes(size_t default_min)
{
  static const long long forced = setting("TESSARY_THREAD_MIN_BYTES");
  return forced >= 0 ? static_cast<size_t>(forced) : default_min;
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
    started[i] = pthread_create(&ids[i], nullptr, run_job, &jobs[i]) == 0;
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
