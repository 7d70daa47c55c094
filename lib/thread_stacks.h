// What each thread of the programs costs in address space.  A thread's
// stack is reserved whole when it starts, and glibc gives each thread
// that allocates while another holds the lock an arena of its own,
// reserved 64 MiB at a time; under an address-space limit (ulimit -v,
// RLIMIT_AS) both are charged in full although few of their pages are
// ever touched, and they crowd out the tables of a large comparison.
//
// fit_threads_to_address_space makes every thread started afterwards,
// by pthread_create or std::thread, get a stack of thread_stack_bytes,
// or of limited_stack_bytes when the address space is limited, and then
// also keeps all allocations in the one main arena and maps every large
// block of its own.  threads.cc calls it once before main.
#pragma once

#include <cstddef>

// The stack of every thread the programs start: the work on threads is
// loops over tables, stdio into memory streams and a search whose
// recursion deepens by one level each time its box halves.
// Under a limit, where the stacks of threads that have ended stay
// reserved in the C library's cache, a quarter of that.
constexpr size_t thread_stack_bytes = size_t{1} << 20;
constexpr size_t limited_stack_bytes = thread_stack_bytes / 4;

void fit_threads_to_address_space();
