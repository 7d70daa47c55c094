// The full-block reader: a read that a signal interrupts (its handler
// installed without restarting calls) is retried, not reported.
#include "block_read.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{

void on_signal(int) {}

TEST(BlockRead, InterruptedReadIsRetried)
{
  struct sigaction act, old;
  memset(&act, 0, sizeof act);
  act.sa_handler = on_signal;
  sigemptyset(&act.sa_mask);
  act.sa_flags = 0; // no SA_RESTART: the blocked read fails with EINTR
  ASSERT_EQ(sigaction(SIGUSR1, &act, &old), 0);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pthread_t reader = pthread_self();
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    pthread_kill(reader, SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_EQ(write(ends[1], "abcdef", 6), 6);
    close(ends[1]);
  });
  char buffer[16];
  const size_t n = block_read(ends[0], buffer, sizeof buffer);
  writer.join();
  close(ends[0]);
  sigaction(SIGUSR1, &old, nullptr);
  ASSERT_EQ(n, 6u);
  EXPECT_EQ(std::string(buffer, n), "abcdef");
}

} // namespace
