// The exclusion set of entry names for directory comparisons (-x, -X).
// Literal patterns are kept in hash sets, wildcard patterns tested with
// fnmatch; only bare entry names are tested.
#pragma once

#include <fnmatch.h>

struct exclude;

// Option bits of a pattern, beside the fnmatch flags.
constexpr int EXCLUDE_WILDCARDS = 1 << 28;

struct exclude *new_exclude();
// Releases the set, its patterns and the pattern files' contents.
void free_exclude(struct exclude *set);
void add_exclude(struct exclude *set, const char *pattern, int options);
// Reads patterns from file_name ("-" is standard input), one per line_end-
// terminated line, trailing white space stripped, blank lines skipped.
// Returns 0, or -1 with errno set.
int add_exclude_file(void (*add)(struct exclude *, const char *, int), struct exclude *set,
                     const char *file_name, int options, char line_end);
bool excluded_file_name(const struct exclude *set, const char *name);
