// The messages between the directory walker and its worker processes
// (walk_pool.cc, walk_worker.cc), over a socket pair each:
//   entry:  length, then the pair's two names and the entry's two names
//           (a length of all ones for a side that lacks it), then the
//           pair's two file statuses;
//   answer: status, length, then the entry's captured streams as
//           segments of a tag byte (1 standard output, 2 standard error;
//           3 to 5 the marks of a walk that gathers moves, walk_gather.cc),
//           a length and the bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

// Every length and status in the messages is one 64-bit word, so that no
// entry's output is too long to be framed.
inline constexpr size_t frame_word = sizeof(uint64_t);

inline void put64(std::string &s, uint64_t v)
{
  s.append(reinterpret_cast<const char *>(&v), sizeof v);
}

inline uint64_t get64(const char *p)
{
  uint64_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

inline void put_text(std::string &s, const char *text)
{
  if (!text) {
    put64(s, UINT64_MAX);
    return;
  }
  size_t n = strlen(text);
  put64(s, n);
  s.append(text, n);
}

// Writes all of buffer, again after an interruption; false on failure.
bool write_fully(int fd, const char *buffer, size_t size);

// The loop of a worker process on its end of the socket pair; index is
// its place in the pool.
[[noreturn]] void walk_worker_main(int fd, size_t index);
