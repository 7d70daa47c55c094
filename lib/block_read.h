// The full-block reader and the buffer-size chooser, shared by kelvo,
// kelvo3 and octra.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads until size bytes are in buffer or input ends.  Returns the count
// read (short only at end of input), or SIZE_MAX on a read error with
// errno as the failing read set it.  Interrupted reads are retried.
size_t block_read(int fd, char *buffer, size_t size);

// A buffer size from two block sizes: their least common multiple when it
// is at most limit, else a; b (or 8192) when a is 0, a when b is 0.
size_t buffer_lcm(size_t a, size_t b, size_t limit);

// A whole multiple of block (itself a common multiple of the inputs'
// preferred sizes) of at least 128 KiB: reading a few kilobytes at a time
// spends more time in system calls than in comparing, and a multiple keeps
// every read aligned.
size_t io_buffer_size(size_t block);
