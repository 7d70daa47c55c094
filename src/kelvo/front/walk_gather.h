// Moves across the pairs of one directory walk: the walk is run once with
// everything it writes held back, then written with each pair's moved
// lines known (walk_gather.cc).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "kelvo.h"

// True while the walk is being gathered, in this process or a worker.
extern bool walk_gathering;

// Whether the walk of the top pair gathers first: a pair of directories at
// the top, with colour and --color-moved on (and no pagination).
bool walk_gathers_moves(const file_pair *pair);

// The whole walk of pair, gathered by walk (the directory walk itself),
// then written; returns the walk's status.
int walk_with_moves_across(file_pair *pair, const std::function<int(file_pair *)> &walk);

// While gathering: the comparison of the contents of entry name0, name1
// (either null for a side that lacks it) of parent begins, or ends with
// status.
void walk_gather_pair_begin(const file_pair *parent, const char *name0, const char *name1);
void walk_gather_pair_end(int status);
// While gathering: the walk checks here that its output was written, which
// the tape's writing does at the same place.
void walk_gather_flush();

// While gathering: a segment other than the standard streams' (a pair's
// beginning or end or its records), here or from a worker's answer.
void walk_gather_mark(int tag, const char *bytes, size_t size);

// In a worker comparing again the pairs of a gathered walk: the lines
// moved across pairs of the pair of those names (parent's two, entry's
// two, null for a side that lacks it), or null.
struct moved_ranges;
const moved_ranges *walk_gather_moves_of(const char *const names[4]);

// In a worker: the entry's captured streams (walk_worker.cc), which the
// caller may change: the next bytes written start a segment of their own.
std::string &walk_worker_captured();
