// Directory listings and the entry-name ordering of directory
// comparisons.
#pragma once

#include <cstddef>

#include "kelvo.h"

struct dir_listing {
  size_t entry_count;
  const char **entry_names; // entry_count names, then a null end marker
  char *name_buffer;        // the names, each ending in a zero byte
};

// Lists one side's directory without ".", ".." and excluded names; an
// absent side lists as empty.  Returns false with errno set on failure.
bool dir_read(const input_file *side, dir_listing *listing);
void free_dir_listing(dir_listing *listing);

// The ordering of entry names: locale collation, or case-insensitive
// comparison with --ignore-file-name-case, or bytes after a failed
// comparison.
int compare_names(const char *a, const char *b);
int compare_names_for_qsort(const void *a, const void *b);

bool dir_loop(const file_pair *pair, int side);
