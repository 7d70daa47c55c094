// The program-name rule, the diagnostic line, and memory exhaustion
// inside the standard library's allocation (containers, strings), which
// ends the program like every other allocation failure; a fatal path
// reached on many threads at once prints one diagnostic and ends the
// process once, and on the only thread it still runs the exit handlers.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "diag.h"
#include "xalloc.h"

#if defined(__SANITIZE_ADDRESS__)
#define TESSARY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARY_ASAN 1
#endif
#endif

namespace
{

TEST(ProgramName, KeepsThePathButNotALibtoolWrapper)
{
  // Only a whole "/.libs/" directory, with a slash before it, counts as a wrapper's. Everything up
  // to it is then dropped, and a leading "lt-" too if there is one, so "x/.libs/lt-" leaves an
  // empty name. "my.libs" and a bare leading ".libs/" keep their full path.
  struct {
    const char *argv0, *want;
  } rows[] = {
      {"kelvo", "kelvo"},
      {"./bin/kelvo", "./bin/kelvo"},
      {"/usr/bin/kelvo", "/usr/bin/kelvo"},
      {"/build/.libs/lt-kelvo", "kelvo"},
      {"/build/.libs/kelvo", "kelvo"},
      {"x/.libs/lt-", ""},
      {".libs/lt-kelvo", ".libs/lt-kelvo"},
      {"/build/my.libs/lt-kelvo", "/build/my.libs/lt-kelvo"},
      {"/build/lt-kelvo", "/build/lt-kelvo"},
  };
  for (auto &r : rows) {
    set_program_name(r.argv0);
    EXPECT_STREQ(program_name, r.want) << r.argv0;
  }
}

TEST(ProgramName, NullArgumentAborts)
{
  // The death test runs the call in a child process, so the abort doesn't end the test program.
  EXPECT_DEATH(set_program_name(nullptr),
               "A NULL argv\\[0\\] was passed through an exec system call\\.");
}

TEST(Diagnostics, LineShape)
{
  set_program_name("./bin/prog");
  testing::internal::CaptureStderr();
  // Status 0 makes error return, so both lines collect in one capture. ENOENT adds its system text
  // after the message, while a zero error number adds nothing.
  error(0, ENOENT, "%s", "some file");
  error(0, 0, "plain %d", 7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "./bin/prog: some file: No such file or directory\n./bin/prog: plain 7\n");
  // A nonzero status ends the process, hence the child. It inherits the program name set above.
  EXPECT_EXIT(error(3, 0, "bye"), testing::ExitedWithCode(3), "^\\./bin/prog: bye\n$");
  EXPECT_EXIT(try_help("bad '%s'", "x"), testing::ExitedWithCode(2),
              "^\\./bin/prog: bad 'x'\n\\./bin/prog: Try '\\./bin/prog --help' for more "
              "information\\.\n$");
}

[[maybe_unused]] void start_and_exhaust()
{
  char name[] = "prog";
  char *argv[] = {name, nullptr};
  start_program(1, argv, nullptr);
  // volatile hides the constant from the compiler, which could otherwise drop the paired new and
  // delete and never reach the failure.
  volatile size_t huge = SIZE_MAX / 2;
  void *p = ::operator new(huge);
  ::operator delete(p);
}

TEST(StartProgram, FailedOperatorNewIsMemoryExhausted)
{
#ifdef TESSARY_ASAN
  GTEST_SKIP() << "the sanitizer's allocator reports huge requests itself";
#else
  EXPECT_EXIT(start_and_exhaust(), testing::ExitedWithCode(2), "^prog: memory exhausted\n$");
#endif
}

[[maybe_unused]] void exhaust_on_threads(int count)
{
  set_program_name("prog");
  exit_failure = 2;
  // A spinning barrier: with 8 threads it falls from 8 to 0, and no thread goes on to xalloc_die
  // until the last has arrived, so the calls collide.
  std::atomic<int> waiting{count};
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i)
    threads.emplace_back([&] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) {
      }
      xalloc_die();
    });
  for (std::thread &t : threads)
    t.join();
}

TEST(FatalPaths, ManyThreadsAtOnceEndTheProcessOnce)
{
  // A race may not show in one round, so five are run, each in a fresh child. The anchored pattern
  // rejects a second diagnostic line.
  for (int round = 0; round < 5; ++round)
    EXPECT_EXIT(exhaust_on_threads(8), testing::ExitedWithCode(2), "^prog: memory exhausted\n$");
}

[[maybe_unused]] void exhaust_alone()
{
  set_program_name("prog");
  exit_failure = 2;
  // The handler writes to stderr because that is the stream the death test matches. The pattern
  // also fixes the order, diagnostic first.
  atexit([] { fputs("exit handler ran\n", stderr); });
  xalloc_die();
}

TEST(FatalPaths, OnlyThreadRunsTheExitHandlers)
{
  EXPECT_EXIT(exhaust_alone(), testing::ExitedWithCode(2),
              "^prog: memory exhausted\nexit handler ran\n$");
}

} // namespace
