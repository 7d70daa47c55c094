// Coverage builds only (TESSARY_COVERAGE): the profile counts of a process
// are written when it ends through exit, but not when it ends through
// _exit (walk workers, children whose exec failed, the fatal-signal
// paths) or replaces itself by exec (the children that become the pager,
// the editor or kelvo).  The coverage tree links every program with
// -Wl,--wrap for those calls, so they come here first: the counts are
// written, then the real call is made.  A second write (an exec that
// failed, then _exit) is skipped by the profiling runtime itself.
// Outside a coverage build this file is empty.
#ifdef TESSARY_COVERAGE
#include <unistd.h>

extern "C" {
void __gcov_dump(void);
[[noreturn]] void __real__exit(int status);
int __real_execv(const char *path, char *const argv[]);
int __real_execvp(const char *file, char *const argv[]);
int __real_execve(const char *path, char *const argv[], char *const envp[]);

[[noreturn]] void __wrap__exit(int status)
{
  __gcov_dump();
  __real__exit(status);
}

int __wrap_execv(const char *path, char *const argv[])
{
  __gcov_dump();
  return __real_execv(path, argv);
}

int __wrap_execvp(const char *file, char *const argv[])
{
  __gcov_dump();
  return __real_execvp(file, argv);
}

int __wrap_execve(const char *path, char *const argv[], char *const envp[])
{
  __gcov_dump();
  return __real_execve(path, argv, envp);
}
}
#endif
