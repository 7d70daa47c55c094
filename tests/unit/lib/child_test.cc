// Starting a child on a pipe: both directions, the child's exit statuses
// when it cannot start, the path search, and the parent's end being
// close-on-exec; and the report of a child that could not set up.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "child.h"
#include "diag.h"

namespace
{

[[noreturn]] void fail_here(const char *name)
{
  ADD_FAILURE() << "parent-side failure: " << name;
  abort();
}

std::string read_all(int fd)
{
  std::string text;
  char buf[256];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0)
    text.append(buf, static_cast<size_t>(n));
  return text;
}

int wait_value(pid_t pid)
{
  int status;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR)
      return -1;
  return child_status_value(status);
}

void mark_in_child()
{
  // Runs in the child only: its effect shows in the child's environment.
  setenv("TESSARY_CHILD_PREPARED", "yes", 1);
}

} // namespace

TEST(StartChildOnPipe, ParentReadsWhatTheChildWrites)
{
  char *argv[] = {const_cast<char *>("sh"), const_cast<char *>("-c"),
                  const_cast<char *>("echo \"out $TESSARY_CHILD_PREPARED\"; exit 1"), nullptr};
  pid_t pid = 0;
  int fd = start_child_on_pipe(argv, true, STDOUT_FILENO, mark_in_child, &pid, fail_here);
  ASSERT_GT(pid, 0);
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(read_all(fd), "out yes\n");
  close(fd);
  EXPECT_EQ(wait_value(pid), 1);
  EXPECT_EQ(getenv("TESSARY_CHILD_PREPARED"), nullptr);
}

TEST(StartChildOnPipe, ChildReadsWhatTheParentWrites)
{
  // The child sees the end of its input once the parent closes its end:
  // no other copy of the write end stays open.
  char *argv[] = {const_cast<char *>("/bin/sh"), const_cast<char *>("-c"),
                  const_cast<char *>("read a; read b || exit $a; exit 9"), nullptr};
  pid_t pid = 0;
  int fd = start_child_on_pipe(argv, false, STDIN_FILENO, nullptr, &pid, fail_here);
  ASSERT_EQ(write(fd, "7\n", 2), 2);
  close(fd);
  EXPECT_EQ(wait_value(pid), 7);
}

TEST(StartChildOnPipe, ChildThatCannotStart)
{
  struct Row {
    const char *program;
    bool search;
    int value;
  } rows[] = {
      {"tessary-no-such-program", true, 127},
      {"/nonexistent/dir/prog", false, 127},
      {"sh", false, 127}, // not searched: no "sh" here
      {"/", true, 126},   // exists, cannot be run
  };
  for (const Row &r : rows) {
    char *argv[] = {const_cast<char *>(r.program), nullptr};
    pid_t pid = 0;
    int fd = start_child_on_pipe(argv, r.search, STDOUT_FILENO, nullptr, &pid, fail_here);
    EXPECT_EQ(read_all(fd), "") << r.program;
    close(fd);
    EXPECT_EQ(wait_value(pid), r.value) << r.program;
  }
}

TEST(ChildSetupFailed, OneLineWithTheErrorAndStatusTwo)
{
  program_name = "prog";
  EXPECT_EXIT(
      {
        errno = EBADF;
        child_setup_failed("dup2");
      },
      testing::ExitedWithCode(2), "^prog: dup2: Bad file descriptor\n$");
}
