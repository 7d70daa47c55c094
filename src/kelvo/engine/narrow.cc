// Byte codes of the kept lines, for the search's snakes: the search loads
// eight codes of each side as one word and finds the first pair that
// differs with one XOR, and it reads one byte per line where the class
// vectors take eight, so the scattered first comparisons at the ends of
// the snakes of one round stay in the processor's caches.
//
// When the kept lines of both sides fall into at most 255 classes, every
// class gets a one-byte code of its own (the same on both sides) and the
// codes alone decide.  With more classes each line gets a one-byte digest
// of its class number: lines of one class share it, so the first
// differing digests end a snake for certain, and the search confirms
// each pair of equal digests on the class numbers (lines of different
// classes share a digest about once in 256).
//
// Cost: one pass over the kept lines, ending at the 256th class, and a
// second one writing P + Q + 3 * narrow_pad bytes, on threads for a large
// pair.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/engine.h"
#include "threads.h"
#include "xalloc.h"

namespace
{

// From this many kept lines the second pass runs on threads, each over a
// part of both sides.
constexpr lin threaded_min_lines = lin{1} << 20;
constexpr int max_parts = 8;

// Spreads consecutive class numbers over all 256 values.
inline unsigned char digest(lin c)
{
  return static_cast<unsigned char>((static_cast<uint64_t>(c) * 0x9e3779b97f4a7c15u) >> 56);
}

// Codes of at most 255 classes in code_of (zero-filled, class_limit
// bytes); false when there are more.
bool give_exact_codes(const lin *old_v, lin old_count, const lin *new_v, lin new_count,
                      unsigned char *code_of)
{
  const struct {
    const lin *v;
    lin n;
  } sides[2] = {{old_v, old_count}, {new_v, new_count}};
  unsigned next = 1;
  for (const auto &s : sides) {
    for (lin i = 0; i < s.n; ++i) {
      unsigned char &code = code_of[s.v[i]];
      if (!code) {
        if (next > 255)
          return false;
        code = static_cast<unsigned char>(next++);
      }
    }
  }
  return true;
}

} // namespace

unsigned char *build_narrow_codes(const lin *old_v, lin old_count, const lin *new_v, lin new_count,
                                  lin class_limit, search_context *context, int parts)
{
  context->old_codes = context->new_codes = nullptr;
  context->exact_codes = false;
  if (old_count == 0 || new_count == 0)
    return nullptr;

  // Exact codes are given out in a first pass, which inputs of many
  // classes leave at their 256th class.
  unsigned char *code_of = static_cast<unsigned char *>(xzalloc(static_cast<size_t>(class_limit)));
  const bool exact = give_exact_codes(old_v, old_count, new_v, new_count, code_of);

  unsigned char *block = static_cast<unsigned char *>(
      xmalloc(static_cast<size_t>(old_count + new_count) + 3 * narrow_pad));
  unsigned char *old_codes = block + narrow_pad;
  unsigned char *new_codes = old_codes + old_count + narrow_pad;
  memset(block, 0, narrow_pad);
  memset(old_codes + old_count, 0, narrow_pad);
  memset(new_codes + new_count, 0, narrow_pad);
  if (parts <= 0)
    parts = old_count + new_count >= threaded_min_lines || threads_forced_on_small_inputs()
                ? thread_budget(max_parts)
                : 1;
  const struct {
    const lin *v;
    lin n;
    unsigned char *codes;
  } sides[2] = {{old_v, old_count, old_codes}, {new_v, new_count, new_codes}};
  run_on_threads(parts, [&](int k) {
    for (const auto &s : sides) {
      const lin from = static_cast<lin>(static_cast<__int128>(s.n) * k / parts);
      const lin to = static_cast<lin>(static_cast<__int128>(s.n) * (k + 1) / parts);
      if (exact)
        for (lin i = from; i < to; ++i)
          s.codes[i] = code_of[s.v[i]];
      else
        for (lin i = from; i < to; ++i)
          s.codes[i] = digest(s.v[i]);
    }
  });
  free(code_of);
  context->old_codes = old_codes;
  context->new_codes = new_codes;
  context->exact_codes = exact;
  return block;
}
