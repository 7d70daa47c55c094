// Shared pieces of the fuzz targets: drawing values from the fuzz buffer,
// surviving the programs' fatal paths, and capturing what a routine
// writes to standard output or standard error.
//
// A fatal path ends in end_program (lib/diag), whose hook here throws
// fatal_exit instead of ending the process; the target catches it and
// judges the status.  The capture swaps the stdio stream variable for a
// memory stream while it lives, so the routines write as they always do.
// Every target keeps one invariant of its own and calls fuzz_fail (which
// aborts, so the fuzzer and the replay driver both report it) when it
// breaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "diag.h"

struct fatal_exit {
  int status;
};

inline void throw_fatal_exit(int status)
{
  throw fatal_exit{status};
}

// Program name, status of the fatal paths and the throwing exit hook.
inline void fuzz_start(const char *name)
{
  program_name = name;
  exit_failure = 2;
  exit_hook = throw_fatal_exit;
}

[[noreturn]] inline void fuzz_fail(const char *what, std::string_view detail = {})
{
  fprintf(stderr, "invariant broken: %s\n", what);
  if (!detail.empty()) {
    fwrite(detail.data(), 1, detail.size(), stderr);
    fputc('\n', stderr);
  }
  abort();
}

// Values drawn from the front of the fuzz buffer; zero once it is used up.
struct fuzz_input {
  const uint8_t *data;
  size_t size;

  uint8_t byte()
  {
    if (size == 0)
      return 0;
    size--;
    return *data++;
  }
  // A value below n (n > 0).
  size_t below(size_t n)
  {
    size_t v = byte();
    v = v << 8 | byte();
    return v % n;
  }
  std::string_view take(size_t n)
  {
    if (n > size)
      n = size;
    std::string_view s(reinterpret_cast<const char *>(data), n);
    data += n;
    size -= n;
    return s;
  }
  std::string_view rest()
  {
    return take(size);
  }
};

// The next piece of the buffer, up to a zero byte or its end; the zero
// byte, which separates the pieces, is used up as well.
inline std::string_view next_piece(fuzz_input *in)
{
  std::string_view rest(reinterpret_cast<const char *>(in->data), in->size);
  size_t zero = rest.find('\0');
  std::string_view piece = in->take(zero == std::string_view::npos ? rest.size() : zero);
  in->byte(); // the separator
  return piece;
}

// Redirects one of the standard streams (stdout or stderr) into memory.
struct captured_stream {
  FILE **slot;
  FILE *saved;
  char *buffer = nullptr;
  size_t length = 0;

  explicit captured_stream(FILE **which) : slot(which), saved(*which)
  {
    *slot = open_memstream(&buffer, &length);
    if (!*slot)
      abort();
  }
  std::string text()
  {
    fflush(*slot);
    return std::string(buffer, length);
  }
  ~captured_stream()
  {
    fclose(*slot);
    *slot = saved;
    free(buffer);
  }
  captured_stream(const captured_stream &) = delete;
  captured_stream &operator=(const captured_stream &) = delete;
};
