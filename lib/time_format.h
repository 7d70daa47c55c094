// Time stamps with nanoseconds: strftime plus the %N directive.
//
// kelvo's context and unified file headers are read by patch and by people;
// their stamps come from here.  %N is the nanoseconds as nine digits (a
// width such as %3N keeps only the leading digits); every other directive,
// %z included, is the platform's strftime with the same struct tm, so the
// offset comes from tm_gmtoff as localtime filled it.  Cost: one copy of
// the format, then strftime.
#pragma once

#include <cstddef>
#include <ctime>

// Formats tm into s (at most maxsize bytes including the NUL).  Returns the
// length written without the NUL, or 0 when the text does not fit (the
// contents of s are then unspecified), as strftime does.
size_t nstrftime(char *s, size_t maxsize, const char *format, const struct tm *tm, int nanoseconds);
