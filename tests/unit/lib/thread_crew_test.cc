// The crew that keeps its threads between jobs: every part of every job
// runs once, on its own thread while the others run, and the caller sees
// every part's writes when run returns.
#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <set>
#include <vector>

#include "threads.h"

TEST(ThreadCrew, EveryPartOfEveryJobRunsOnceAndIsSeenAfterward)
{
  for (int count : {1, 2, 5}) {
    thread_crew crew(count);
    std::vector<long> seen(static_cast<size_t>(count), 0);
    for (long job = 1; job <= 1000; job++) {
      // Plain writes, one slot per part: only run's return orders them.
      crew.run([&](int part) { seen[static_cast<size_t>(part)] += job; });
      for (int part = 0; part < count; part++)
        ASSERT_EQ(seen[static_cast<size_t>(part)], job * (job + 1) / 2)
            << "count " << count << " job " << job << " part " << part;
    }
  }
}

TEST(ThreadCrew, PartsRunOnTheSameThreadsAtOnce)
{
  thread_crew crew(4);
  std::set<pthread_t> threads;
  for (int job = 0; job < 50; job++) {
    // Every part waits until all four have started, which only threads of
    // their own can do.
    std::atomic<int> started{0};
    std::vector<pthread_t> ids(4);
    crew.run([&](int part) {
      ids[static_cast<size_t>(part)] = pthread_self();
      started.fetch_add(1);
      while (started.load() < 4) {
      }
    });
    threads.insert(ids.begin(), ids.end());
  }
  EXPECT_EQ(threads.size(), 4u);
}
