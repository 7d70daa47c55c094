// The stack-overflow guard.  The handler runs on its own stack and uses
// only write, _exit, raise and abort with texts translated at installation,
// so it works when the normal stack is exhausted or the fault hit inside
// the catalog or allocation routines.
#include "c_stack.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

#include "diag.h"
#include "i18n.h"

namespace
{

alignas(16) char alternate_signal_stack[8192];
void (*segv_action)(int);
const char *program_error_message;
const char *stack_overflow_message;

void no_action(int) {}

// Base and extent of the main stack, read once at installation: the
// handler cannot afford to parse /proc on an exhausted stack.
uintptr_t stack_top;
uintptr_t stack_limit;

void write_text(const char *text)
{
  size_t left = strlen(text);
  while (left > 0) {
    ssize_t n = write(STDERR_FILENO, text, left);
    if (n <= 0)
      return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

bool is_stack_overflow(const siginfo_t *info)
{
  if (info->si_code <= 0 || stack_top == 0)
    return false;
  uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t addr = reinterpret_cast<uintptr_t>(info->si_addr);
  // The stack grows down from stack_top towards stack_top - stack_limit.
  uintptr_t lowest = stack_top - stack_limit;
  return addr + page >= lowest && addr <= stack_top + page;
}

void segv_handler(int signo, siginfo_t *info, void *)
{
  bool overflow = is_stack_overflow(info);
  segv_action(overflow ? 0 : signo);
  write_text(program_name);
  write_text(": ");
  write_text(overflow ? stack_overflow_message : program_error_message);
  write_text("\n");
  if (overflow)
    _exit(exit_failure);
  raise(signo);
  abort();
}

void find_stack_extent()
{
  // The interrupted stack is the main one; its top is near the address of
  // a local of this early frame, and its size limit is RLIMIT_STACK.
  char here;
  struct rlimit rl;
  if (getrlimit(RLIMIT_STACK, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY)
    return;
  stack_top = reinterpret_cast<uintptr_t>(&here) + 65536;
  stack_limit = static_cast<uintptr_t>(rl.rlim_cur) + 65536;
}

} // namespace

int c_stack_action(void (*action)(int))
{
  stack_t st;
  st.ss_sp = alternate_signal_stack;
  st.ss_size = sizeof alternate_signal_stack;
  st.ss_flags = 0;
  if (sigaltstack(&st, nullptr) != 0)
    return -1;
  segv_action = action ? action : no_action;
  program_error_message = _("program error");
  stack_overflow_message = _("stack overflow");
  find_stack_extent();

  struct sigaction act;
  memset(&act, 0, sizeof act);
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER | SA_SIGINFO;
  act.sa_sigaction = segv_handler;
  sigaction(SIGSEGV, &act, nullptr);
  return 0;
}
