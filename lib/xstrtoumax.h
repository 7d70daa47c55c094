// The suffix-aware unsigned number parser used for octra's skip counts
// and byte limits.
//
// Digits are read in base 10, or 16 after "0x", or 8 after a leading 0.
// A suffix letter from valid_suffixes multiplies: k K M G T P E Z Y by
// powers of 1024, or of 1000 when followed by "B" or "D" ("iB" keeps
// 1024); those two-letter forms need '0' in valid_suffixes.  A suffix
// letter with no digits before it stands for 1 ("k" is 1024).
#pragma once

#include <cstdint>

enum strtol_error {
  LONGINT_OK = 0,
  LONGINT_OVERFLOW = 1, // the value saturates at UINTMAX_MAX
  LONGINT_INVALID_SUFFIX_CHAR = 2,
  LONGINT_INVALID = 4,
};

// Converts text.  *end (when end is not null) is where the conversion
// stopped: after the number on success or overflow, at the offending
// character for LONGINT_INVALID_SUFFIX_CHAR.
strtol_error xstrtoumax(const char *text, char **end, uintmax_t *value, const char *valid_suffixes);
