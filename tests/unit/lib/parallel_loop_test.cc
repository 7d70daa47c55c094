// The parallel loop over indexes and the background task: every index
// runs once; after an index whose work says stop, no later one is taken
// while every earlier one is still done, whatever the thread count; a
// background task has run by the time wait returns, on a thread of its
// own only when asked to; on a crew, each index runs on one part, the
// caller's part running its lead first.
#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <vector>

#include "threads.h"

TEST(ForEachIndex, EveryIndexRunsOnce)
{
  for (int threads : {1, 2, 7}) {
    for (size_t count : {size_t{0}, size_t{1}, size_t{3}, size_t{1000}}) {
      std::vector<std::atomic<int>> runs(count);
      for_each_index(count, threads, [&](size_t i) { runs[i].fetch_add(1); });
      for (size_t i = 0; i < count; i++)
        ASSERT_EQ(runs[i].load(), 1) << "threads " << threads << " count " << count << " i " << i;
    }
  }
}

TEST(ForEachIndexWhile, NothingAfterTheFirstStopAndEverythingBefore)
{
  constexpr size_t count = 2000;
  for (int threads : {1, 3, 8}) {
    for (size_t stop : {size_t{0}, size_t{17}, count - 1}) {
      std::vector<std::atomic<int>> runs(count);
      for_each_index_while(count, threads, [&](size_t i) {
        runs[i].fetch_add(1);
        return i != stop;
      });
      for (size_t i = 0; i <= stop; i++)
        ASSERT_EQ(runs[i].load(), 1) << "threads " << threads << " stop " << stop << " i " << i;
      // Other threads may take later indexes while the stopping one runs;
      // none is taken once it has returned, so one thread takes none.
      size_t after = 0;
      for (size_t i = stop + 1; i < count; i++)
        after += static_cast<size_t>(runs[i].load());
      if (threads == 1) {
        EXPECT_EQ(after, 0u) << "stop " << stop;
      }
    }
  }
}

TEST(BackgroundTask, RunsOnceOnItsOwnThreadWhenWorthIt)
{
  for (bool worth : {false, true}) {
    std::atomic<int> runs{0};
    pthread_t ran_on{};
    {
      background_task task(
          [&] {
            ran_on = pthread_self();
            runs.fetch_add(1);
          },
          worth);
      task.wait();
      ASSERT_EQ(runs.load(), 1);
      EXPECT_EQ(pthread_equal(ran_on, pthread_self()) != 0, !worth);
      task.wait(); // a second wait returns at once
    }
    EXPECT_EQ(runs.load(), 1);
  }
}

TEST(ForEachIndexOnACrew, EveryIndexOnceEachOnAPartAndTheLeadFirst)
{
  for (int threads : {1, 2, 5}) {
    thread_crew crew(threads);
    // Several jobs on the same crew, as a series of batches would be.
    for (size_t count : {size_t{0}, size_t{1}, size_t{4}, size_t{777}}) {
      std::vector<std::atomic<int>> runs(count);
      std::vector<std::atomic<int>> part_of(count);
      std::atomic<int> lead_runs{0};
      std::atomic<bool> lead_done{false};
      std::atomic<int> part0_before_lead{0};
      pthread_t lead_thread{};
      for_each_index(
          crew, count,
          [&](size_t i, int part) {
            runs[i].fetch_add(1);
            part_of[i].store(part);
            if (part == 0 && !lead_done.load())
              part0_before_lead.fetch_add(1);
          },
          [&] {
            lead_thread = pthread_self();
            lead_runs.fetch_add(1);
            lead_done.store(true);
          });
      EXPECT_EQ(lead_runs.load(), 1);
      EXPECT_TRUE(pthread_equal(lead_thread, pthread_self()));
      EXPECT_EQ(part0_before_lead.load(), 0);
      for (size_t i = 0; i < count; i++) {
        ASSERT_EQ(runs[i].load(), 1) << "threads " << threads << " count " << count << " i " << i;
        ASSERT_LT(part_of[i].load(), crew.count());
        ASSERT_GE(part_of[i].load(), 0);
      }
    }
  }
}
