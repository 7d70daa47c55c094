// Counting newlines at memory speed, for kelvo's line tables and the
// mapped comparison of identical files.  The count runs on byte-wide
// counters in 32-byte vectors; where the processor has 32-byte vector
// compares a build for them is taken, which counts a gigabyte about twice
// as fast.
#include "newlines.h"

#include <cstring>

namespace
{

// Byte-wide counters in a 32-byte vector, emptied into the total before
// they can wrap.  Without 32-byte vector instructions the compiler splits
// each operation in two.
[[gnu::always_inline]] inline size_t count_newlines_in(const char *p, size_t size)
{
  using bytes32 = unsigned char __attribute__((vector_size(32)));
  constexpr size_t lanes = sizeof(bytes32);
  constexpr size_t rounds = 255;
  const bytes32 newline = bytes32{} + static_cast<unsigned char>('\n');
  size_t count = 0;
  size_t i = 0;
  while (size - i >= lanes * rounds) {
    bytes32 lane = {};
    for (size_t r = 0; r < rounds; r++, i += lanes) {
      bytes32 v;
      memcpy(&v, p + i, lanes);
      lane -= reinterpret_cast<bytes32>(v == newline); // a match is all ones
    }
    for (size_t k = 0; k < lanes; k++)
      count += lane[k];
  }
  for (; i < size; i++)
    count += p[i] == '\n';
  return count;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same loop built for 32-byte vector compares, taken where the
// processor has them: counting a gigabyte of identical input is then
// about twice as fast.
__attribute__((target("avx2"))) size_t count_newlines_wide(const char *p, size_t size)
{
  return count_newlines_in(p, size);
}

const bool has_wide_vectors = __builtin_cpu_supports("avx2");
#endif

} // namespace

size_t count_newlines(const char *p, size_t size)
{
#if defined(__x86_64__) && defined(__GNUC__)
  if (has_wide_vectors)
    return count_newlines_wide(p, size);
#endif
  return count_newlines_in(p, size);
}
