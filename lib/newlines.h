// The newline count shared by kelvo's input stage and the mapped comparison.
#pragma once

#include <cstddef>

// Number of newlines among size bytes at p.
size_t count_newlines(const char *p, size_t size);
