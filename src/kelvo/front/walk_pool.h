// Several file pairs of a directory walk compared at a time, by worker
// processes, with everything the user sees unchanged: see walk_pool.cc.
#pragma once

#include <cstddef>

#include "kelvo.h"

// One entry of a directory pair, in walk order; a null name is the side
// that lacks it.
struct walk_entry {
  const char *name0;
  const char *name1;
  // The pair of directories the entry is in, when not the pair entered
  // (the pairs a walk that gathers moves compares again).
  const file_pair *parent;
};

// Set in a worker process.
extern bool walk_worker;
// What compare_files returns, before it has written anything, for an
// entry it hands back to the walking process: a pair of directories the
// worker does not walk itself, or a large pair.  Only an entry the walker
// sent may be handed back (walk_worker_hands_back): an entry met inside a
// directory the worker walks itself is always compared where it is met.
constexpr int walk_deferred = -1;
bool walk_worker_hands_back(const file_pair *parent);
// In a worker: true when the pair of directories is small and holds only
// regular files, none of them large, so that the worker walks it itself.
bool walk_worker_takes_directories(const file_pair *pair);
// The combined size above which a pair is compared by the walking process
// (TESSARY_WALK_LARGE_BYTES replaces it, so that the tests reach it with
// small trees).
off_t walk_worker_bytes();

// Starts the walk of one directory pair whose entries are given in walk
// order (they stay valid until walk_pool_leave).  Returns false when the
// entries are to be compared one at a time here, as without workers.
bool walk_pool_enter(file_pair *pair, const walk_entry *entries, size_t count);

// Joins a walk already under way (entries before first are done) once
// the workers run; false while they do not.
bool walk_pool_join(file_pair *pair, const walk_entry *entries, size_t count, size_t first);

// Entry k (taken in ascending order) of the innermost pair entered: true
// with its status when a worker compared it, its output written now,
// where the one-at-a-time walk would write it; false when the caller is
// to compare it now.  The caller's own frame is the one that recurses
// into a subdirectory, so a deep walk needs no more stack than without
// workers.
bool walk_pool_entry(size_t k, int *status);

// Ends the run with a diagnostic and status 2: an entry of the walk (or,
// with null names, some entry under the pair) would not reach the
// result, which must never be taken for equal files.
[[noreturn]] void walk_lost_entry(const file_pair *pair, const char *name0, const char *name1);

// Ends a directory pair's walk (entered: walk_pool_enter returned true);
// at the outermost pair the workers end.
void walk_pool_leave(const file_pair *pair, bool entered);
