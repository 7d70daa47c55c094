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
};

// Set in a worker process: compare_files hands back walk_deferred instead
// of walking a pair of directories or reading a large pair, before it has
// written anything.
extern bool walk_worker;
constexpr int walk_deferred = -1;
// In a worker: true when the pair of directories is small and holds only
// regular files, so that the worker walks it itself.
bool walk_worker_takes_directories(const file_pair *pair);
// The combined size above which a pair is compared by the walking process.
constexpr off_t walk_worker_bytes = off_t{16} << 20;

// Starts the walk of one directory pair whose entries are given in walk
// order (they stay valid until walk_pool_leave).  Returns false when the
// entries are to be compared one at a time here, as without workers.
bool walk_pool_enter(file_pair *pair, const walk_entry *entries, size_t count);

// Joins a walk already under way (entries before first are done) once
// the workers run; false while they do not.
bool walk_pool_join(file_pair *pair, const walk_entry *entries, size_t count, size_t first);

// The status of entry k (taken in ascending order) of the innermost pair
// entered: its output is written now, where the one-at-a-time walk would
// write it.  Entries no worker took are compared here by handle_entry.
int walk_pool_entry(size_t k, int (*handle_entry)(file_pair *, const char *, const char *));

// Ends a directory pair's walk (entered: walk_pool_enter returned true);
// at the outermost pair the workers end.
void walk_pool_leave(const file_pair *pair, bool entered);
