// Memory exhaustion inside the standard library's allocation (containers,
// strings) ends the program like every other allocation failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "diag.h"

#if defined(__SANITIZE_ADDRESS__)
#define TESSARY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARY_ASAN 1
#endif
#endif

namespace
{

[[maybe_unused]] void start_and_exhaust()
{
  char name[] = "prog";
  char *argv[] = {name, nullptr};
  start_program(1, argv, nullptr);
  volatile size_t huge = SIZE_MAX / 2;
  void *p = ::operator new(huge);
  ::operator delete(p);
}

} // namespace

TEST(StartProgram, FailedOperatorNewIsMemoryExhausted)
{
#ifdef TESSARY_ASAN
  GTEST_SKIP() << "the sanitizer's allocator reports huge requests itself";
#else
  EXPECT_EXIT(start_and_exhaust(), testing::ExitedWithCode(2), "^prog: memory exhausted\n$");
#endif
}
