// Byte codes of the kept lines, for the search's snakes.  When the kept
// lines of both sides fall into at most 255 classes, every class gets a
// one-byte code (the same on both sides) and the search compares eight
// pairs of lines per step by loading eight codes of each side as one word.
// Inputs made of a few distinct lines are where snakes are frequent and
// short, and following them pair by pair costs a mispredicted branch at
// almost every end; on inputs with more classes matches are rare and the
// pair-wise loop is already cheap, so nothing is built.
//
// Cost: one pass over the kept lines, ending at the 256th class; when the
// codes are used, a second pass and P + Q + 3 * narrow_pad bytes.
#include <cstdlib>
#include <cstring>

#include "engine/engine.h"
#include "xalloc.h"

unsigned char *build_narrow_codes(const lin *old_v, lin old_count, const lin *new_v,
                                  lin new_count, lin class_limit, search_context *context)
{
  context->old_codes = context->new_codes = nullptr;
  if (old_count == 0 || new_count == 0)
    return nullptr;

  // Codes are given out in a first pass, so that inputs of many classes
  // give up before the code vectors are allocated.
  unsigned char *code_of = static_cast<unsigned char *>(xzalloc(static_cast<size_t>(class_limit)));
  const struct {
    const lin *v;
    lin n;
  } sides[2] = {{old_v, old_count}, {new_v, new_count}};
  unsigned next = 1;
  for (const auto &s : sides) {
    for (lin i = 0; i < s.n; ++i) {
      unsigned char &code = code_of[s.v[i]];
      if (!code) {
        if (next > 255) {
          free(code_of);
          return nullptr;
        }
        code = static_cast<unsigned char>(next++);
      }
    }
  }

  unsigned char *block = static_cast<unsigned char *>(
      xmalloc(static_cast<size_t>(old_count + new_count) + 3 * narrow_pad));
  unsigned char *old_codes = block + narrow_pad;
  unsigned char *new_codes = old_codes + old_count + narrow_pad;
  memset(block, 0, narrow_pad);
  memset(old_codes + old_count, 0, narrow_pad);
  memset(new_codes + new_count, 0, narrow_pad);
  for (lin i = 0; i < old_count; ++i)
    old_codes[i] = code_of[old_v[i]];
  for (lin i = 0; i < new_count; ++i)
    new_codes[i] = code_of[new_v[i]];
  free(code_of);
  context->old_codes = old_codes;
  context->new_codes = new_codes;
  return block;
}
