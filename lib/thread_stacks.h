// What each thread of the programs costs in address space.  A thread's
// stack is reserved whole when it starts, and glibc gives each thread
// that allocates while another holds the lock an arena of its own,
// reserved 64 MiB at a time; under an address-space limit (ulimit -v,
// RLIMIT_AS) both are charged in full although few of their pages are
// ever touched, and they crowd out the tables of a large comparison.
//
// fit_threads_to_address_space makes every thread started afterwards,
// by pthread_create or std::thread, get a stack of thread_stack_bytes,
// and, only when the address space is limited, keeps all allocations in
// the one main arena.  threads.cc calls it once before main.
#pragma once

#include <cstddef>

// The stack of every thread the programs start: the work on threads is
// loops over tables, stdio into memory streams and a search whose
// recursion deepens by one level each time its box halves.
constexpr size_t thread_stack_bytes = size_t{1} << 20;

void fit_threads_to_address_space();
