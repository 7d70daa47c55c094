// Three-way regions from the hunks of the two kelvo runs.
//
// Hunks of the two runs that overlap or touch in the common file (slot 2)
// form one region.  Each region records the line range and the lines of
// all three files; lines outside a run's hunks are taken from the common
// file, using the line offset carried over from the previous region.  The
// kind tells which slot stands apart (or that all three differ).
//
// A listing that contradicts itself (common lines that differ between the
// runs, ranges out of order or out of step) makes the build fail instead
// of reading or writing outside a region's arrays.  Cost: one linear pass
// over both lists; lines are pointers and sizes, never copied.
#include <cstring>

#include "diag.h"
#include "i18n.h"
#include "kelvo3.h"
#include "xalloc.h"

const three_way_block origin_block = {};

three_way_block *create_kelvo3_block(lin low0, lin high0, lin low1, lin high1, lin low2, lin high2)
{
  three_way_block *b = record_array<three_way_block>(1);
  const lin bounds[3][2] = {{low0, high0}, {low1, high1}, {low2, high2}};
  for (int i = 0; i < 3; i++) {
    b->span[i] = {bounds[i][0], bounds[i][1]};
    lin n = span_count(b->span[i]);
    if (n > 0) {
      b->line_text[i] = record_array<const char *>(n);
      b->line_size[i] = record_array<uint64_t>(n);
    }
  }
  return b;
}

bool copy_stringlist(const char *const *from_text, const uint64_t *from_size, const char **to_text,
                     uint64_t *to_size, lin count)
{
  for (lin i = 0; i < count; i++) {
    if (!to_text[i]) {
      to_text[i] = from_text[i];
      to_size[i] = from_size[i];
    } else if (to_size[i] != from_size[i] || memcmp(to_text[i], from_text[i], to_size[i]) != 0) {
      return false;
    }
  }
  return true;
}

bool compare_line_list(const char *const *text_a, const uint64_t *size_a, const char *const *text_b,
                       const uint64_t *size_b, lin count)
{
  for (lin i = 0; i < count; i++) {
    if (!text_a[i] || !text_b[i] || size_a[i] != size_b[i] ||
        memcmp(text_a[i], text_b[i], size_a[i]) != 0)
      return false;
  }
  return true;
}

three_way_block *reverse_kelvo3_blocklist(three_way_block *head)
{
  three_way_block *reversed = nullptr;
  while (head) {
    three_way_block *next = head->next;
    head->next = reversed;
    reversed = head;
    head = next;
  }
  return reversed;
}

// Copies count entries of slot 2 from entry k on into slot i from entry j
// on, within both arrays.
static bool copy_common(three_way_block *t, int i, lin j, lin k, lin count)
{
  if (count <= 0)
    return true;
  if (j < 0 || k < 0 || j + count > span_count(t->span[i]) || k + count > span_count(t->span[2]))
    return false;
  memcpy(t->line_text[i] + j, t->line_text[2] + k, static_cast<size_t>(count) * sizeof(char *));
  memcpy(t->line_size[i] + j, t->line_size[2] + k, static_cast<size_t>(count) * sizeof(uint64_t));
  return true;
}

// Copies one side of a hunk into slot i (or 2) at entry offset.
static bool copy_hunk_side(three_way_block *t, int i, lin offset, const two_way_block *b, int side)
{
  lin count = span_count(b->span[side]);
  if (count == 0)
    return true;
  if (offset < 0 || offset + count > span_count(t->span[i]))
    return false;
  return copy_stringlist(b->line_text[side], b->line_size[side], t->line_text[i] + offset,
                         t->line_size[i] + offset, count);
}

three_way_block *using_to_kelvo3_block(two_way_block *using_[2], two_way_block *last_using[2],
                                       int low_slot, int high_slot, const three_way_block *prev)
{
  lin low[3], high[3];
  low[2] = using_[low_slot]->span[1].first;
  high[2] = last_using[high_slot]->span[1].last;
  for (int i = 0; i < 2; i++) {
    if (using_[i]) {
      low[i] = low[2] - using_[i]->span[1].first + using_[i]->span[0].first;
      high[i] = high[2] - last_using[i]->span[1].last + last_using[i]->span[0].last;
    } else {
      low[i] = low[2] - prev->span[2].last + prev->span[i].last;
      high[i] = high[2] - prev->span[2].last + prev->span[i].last;
    }
  }

  // Every region starts after the previous one, in step in all three files
  // (the lines between regions are common to all), and no span is reversed.
  // Each slot has no more lines than its hunks carry plus the common ones.
  lin common_lines = 0;
  for (int i = 0; i < 2; i++)
    for (const two_way_block *b = using_[i]; b; b = b->next)
      common_lines += span_count(b->span[1]);
  if (low[2] - prev->span[2].last < 1 || span_count({low[2], high[2]}) < 0 ||
      span_count({low[2], high[2]}) > common_lines)
    return nullptr;
  for (int i = 0; i < 2; i++) {
    lin own = 0;
    for (const two_way_block *b = using_[i]; b; b = b->next)
      own += span_count(b->span[0]);
    if (low[i] - prev->span[i].last != low[2] - prev->span[2].last ||
        span_count({low[i], high[i]}) < 0 ||
        span_count({low[i], high[i]}) > own + span_count({low[2], high[2]}))
      return nullptr;
  }

  three_way_block *t = create_kelvo3_block(low[0], high[0], low[1], high[1], low[2], high[2]);

  // The common file's lines, from the second file of every hunk of both
  // runs; where hunks of the two runs cover the same line they must agree.
  for (int i = 0; i < 2; i++)
    for (const two_way_block *b = using_[i]; b; b = b->next)
      if (!copy_hunk_side(t, 2, b->span[1].first - low[2], b, 1))
        return nullptr;
  for (lin k = 0; k < span_count(t->span[2]); k++)
    if (!t->line_text[2][k])
      return nullptr;

  for (int i = 0; i < 2; i++) {
    lin f = low[i];
    lin before = (using_[i] ? using_[i]->span[0].first : high[i] + 1) - f;
    if (!copy_common(t, i, 0, 0, before))
      return nullptr;
    for (const two_way_block *b = using_[i]; b; b = b->next) {
      if (!copy_hunk_side(t, i, b->span[0].first - f, b, 0))
        return nullptr;
      lin j = b->span[0].last - f + 1;
      lin k = b->span[1].last - low[2] + 1;
      lin stop = (b->next ? b->next->span[0].first : high[i] + 1) - f;
      if (!copy_common(t, i, j, k, stop - j))
        return nullptr;
    }
    for (lin j = 0; j < span_count(t->span[i]); j++)
      if (!t->line_text[i][j])
        return nullptr;
  }

  if (!using_[0])
    t->kind = odd_slot_1;
  else if (!using_[1])
    t->kind = odd_slot_0;
  else if (span_count(t->span[0]) == span_count(t->span[1]) &&
           compare_line_list(t->line_text[0], t->line_size[0], t->line_text[1], t->line_size[1],
                             span_count(t->span[0])))
    t->kind = odd_slot_2;
  else
    t->kind = all_distinct;
  return t;
}

// Moves the head of a run's list to the end of that slot's sublist.
static two_way_block *take_block(two_way_block *thread[2], two_way_block *using_[2],
                                 two_way_block *last_using[2], int slot)
{
  two_way_block *b = thread[slot];
  thread[slot] = b->next;
  b->next = nullptr;
  if (last_using[slot])
    last_using[slot]->next = b;
  else
    using_[slot] = b;
  last_using[slot] = b;
  return b;
}

three_way_block *make_3way_kelvo(two_way_block *list0, two_way_block *list1)
{
  two_way_block *thread[2] = {list0, list1};
  const three_way_block *prev = &origin_block;
  three_way_block *head = nullptr;
  three_way_block **tail = &head;

  while (thread[0] || thread[1]) {
    two_way_block *using_[2] = {nullptr, nullptr};
    two_way_block *last_using[2] = {nullptr, nullptr};

    int base;
    if (!thread[0])
      base = 1;
    else if (!thread[1])
      base = 0;
    else
      base = thread[0]->span[1].first > thread[1]->span[1].first ? 1 : 0;

    int high = base;
    lin high_water = take_block(thread, using_, last_using, base)->span[1].last;
    for (int other = high ^ 1; thread[other] && thread[other]->span[1].first <= high_water + 1;
         other = high ^ 1) {
      two_way_block *b = take_block(thread, using_, last_using, other);
      if (b->span[1].last > high_water) {
        high_water = b->span[1].last;
        high = other;
      }
    }

    three_way_block *t = using_to_kelvo3_block(using_, last_using, base, high, prev);
    if (!t)
      fatal(N_("internal error: screwup in format of kelvo blocks"));
    *tail = t;
    tail = &t->next;
    prev = t;
  }
  return head;
}
