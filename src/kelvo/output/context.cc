// The context (-c, -C) and unified (-u, -U) listings: hunk grouping, the
// context around each hunk, the function line of -p and -F, and the two
// hunk layouts.
//
// patch and git apply parse these listings, so the range lines and the
// line marks are byte-exact.  Runs whose context would touch share one
// hunk; a run made only of ignorable lines joins a neighbour only when
// fewer than `context` lines separate them, unless the groups on both
// sides of it are printed and their context would overlap: then they are
// printed as one hunk, so that no line is listed by two hunks.  Cost: the grouping is one
// pass over the change list; the function-line search reads each old line
// at most once per pair because its cache only moves forward, which holds
// because hunks are printed in increasing order.  In colour (color.cc)
// the lines of a run that both deletes and inserts pair up by likeness
// (line_pairing.cc) for the emphasis of changed words, and moved lines
// take the moved colours (moved_lines.cc).
#include <cinttypes>
#include <climits>
#include <cstdlib>

#include "color.h"
#include "context.h"
#include "line_pairing.h"
#include "moved_lines.h"
#include "output.h"
#include "xalloc.h"

lin find_function_last_search;
lin find_function_last_match;

void mark_ignorable(edit_run *script)
{
  bool examine = ignore_blank_lines || regexp_active(ignore_regexp);
  for (edit_run *run = script; run; run = run->next) {
    if (!examine) {
      run->ignorable = false;
      continue;
    }
    edit_run *next = run->next;
    run->next = nullptr;
    lin first0, last0, first1, last1;
    run->ignorable = analyze_hunk(run, &first0, &last0, &first1, &last1) == unchanged_class;
    run->next = next;
  }
}

edit_run *find_hunk(edit_run *start)
{
  lin merge_distance = context > (LIN_MAX >> 1) ? LIN_MAX : 2 * context + 1;
  for (;;) {
    edit_run *next = start->next;
    if (!next)
      return start;
    lin top0 = start->old_line + start->delete_count;
    lin top1 = start->new_line + start->insert_count;
    lin gap = next->old_line - top0;
    // The unchanged lines between two runs pair up one to one.
    if (gap != next->new_line - top1)
      abort();
    lin threshold = start->ignorable || next->ignorable ? context : merge_distance;
    if (gap >= threshold)
      return start;
    start = next;
  }
}

namespace
{

// Whether the hunk from start to end is printed: not all of its runs are
// ignorable.
bool hunk_is_shown(edit_run *start, edit_run *end)
{
  edit_run *after = end->next;
  end->next = nullptr;
  lin first0, last0, first1, last1;
  bool shown = analyze_hunk(start, &first0, &last0, &first1, &last1) != unchanged_class;
  end->next = after;
  return shown;
}

} // namespace

edit_run *find_shown_hunk(edit_run *start)
{
  edit_run *end = find_hunk(start);
  if (!hunk_is_shown(start, end))
    return end;
  while (edit_run *next = end->next) {
    // The context after end and before next overlaps when fewer than
    // 2 * context unchanged lines lie between them.
    lin gap = next->old_line - (end->old_line + end->delete_count);
    if (gap / 2 >= context)
      break;
    edit_run *next_end = find_hunk(next);
    if (!hunk_is_shown(next, next_end))
      break;
    end = next_end;
  }
  return end;
}

const char *find_function(const char *const *line_table, lin index)
{
  lin lower = find_function_last_search;
  find_function_last_search = index;
  for (lin i = index - 1; i >= lower; i--) {
    const char *line = line_table[i];
    size_t length = static_cast<size_t>(line_table[i + 1] - line);
    if (length && line[length - 1] == '\n')
      length--;
    int searched = length < INT_MAX ? static_cast<int>(length) : INT_MAX;
    regoff_t at = re_search(&function_regexp, line, searched, 0, searched, nullptr);
    // -2 is the matcher's own failure (out of memory), not "no match".
    if (at < -1)
      xalloc_die();
    if (at >= 0) {
      find_function_last_match = i;
      return line;
    }
  }
  return find_function_last_match == LIN_MAX ? nullptr : line_table[find_function_last_match];
}

namespace
{

bool is_function_space(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The extended ranges of one hunk and its function line.
struct hunk_view {
  hunk_class changes;
  lin first0, last0, first1, last1;
  const char *function;
};

// Classifies the hunk and widens its ranges by `context` lines, clipped to
// the first and the last line of each file.  False for a hunk with nothing
// to show.
bool extend_hunk(edit_run *hunk, hunk_view *v)
{
  v->changes = analyze_hunk(hunk, &v->first0, &v->last0, &v->first1, &v->last1);
  if (v->changes == unchanged_class)
    return false;
  lin top = -files[0].prefix_line_count;
  v->first0 = v->first0 - context > top ? v->first0 - context : top;
  v->first1 = v->first1 - context > top ? v->first1 - context : top;
  lin known0 = files[0].known_line_count;
  lin known1 = files[1].known_line_count;
  v->last0 = v->last0 < known0 - context ? v->last0 + context : known0 - 1;
  v->last1 = v->last1 < known1 - context ? v->last1 + context : known1 - 1;
  v->function =
      regexp_active(function_regexp) ? find_function(files[0].line_starts, v->first0) : nullptr;
  return true;
}

// The pair of a line of a run: its most like line on the other side of
// the run, when it has a good one.
bool pair_in_run(const edit_run *run, int side, lin i, line_pair *pair)
{
  if (!run->delete_count || !run->insert_count)
    return false;
  lin partner =
      line_partner(run->old_line, run->delete_count, run->new_line, run->insert_count, side, i);
  if (partner < 0)
    return false;
  lin old_index = side == 0 ? i : partner;
  lin new_index = side == 0 ? partner : i;
  *pair = {&files[0].line_starts[old_index], &files[1].line_starts[new_index], side};
  return true;
}

// One line of a context listing in colour: its key follows its mark, and
// a "!" line pairs with the line at the same place on the other side.
void color_context_line(const edit_run *run, int side, lin i, const char *flag)
{
  line_pair pair, moved;
  const line_pair *paired = nullptr;
  color_key key = color_context;
  if (*flag == '!') {
    key = color_changed;
    if (pair_in_run(run, side, i, &pair))
      paired = &pair;
  } else if (*flag != ' ') {
    key = side == 0 ? color_deleted : color_added;
  }
  if (*flag != ' ')
    paired = moved_override(side, i, &key, &moved, paired);
  color_1_line(flag, &files[side].line_starts[i], key, paired);
}

// The context-style lines of one side: '!' inside a run that both deletes
// and inserts, `only_mark` inside a run that touches this side alone, a
// blank elsewhere.
void print_context_side(edit_run *hunk, int side, lin first, lin last, const char *only_mark)
{
  const char *const *table = files[side].line_starts;
  edit_run *run = hunk;
  for (lin i = first; i <= last; i++) {
    if (side == 0)
      while (run && run->old_line + run->delete_count <= i)
        run = run->next;
    else
      while (run && run->new_line + run->insert_count <= i)
        run = run->next;
    const char *flag = " ";
    if (run && (side == 0 ? run->old_line : run->new_line) <= i)
      flag = run->insert_count && run->delete_count ? "!" : only_mark;
    if (color_output)
      color_context_line(run, side, i, flag);
    else
      print_1_line(flag, &table[i]);
  }
}

// The blank or tab before an unchanged unified line, or the tab after a
// mark, unless --suppress-blank-empty leaves an empty line bare.
bool wants_separator(const char *line)
{
  return !(suppress_blank_empty && *line == '\n');
}

// A unified line after its mark, plain or in colour.
void print_unified_line(color_key key, const char *const *line, const line_pair *pair)
{
  if (color_output)
    color_1_line(nullptr, line, key, pair);
  else
    print_1_line(nullptr, line);
}

} // namespace

void print_context_function(FILE *stream, const char *line)
{
  color_start(color_function);
  putc(' ', stream);
  const char *p = line;
  while (*p != '\n' && is_function_space(*p))
    p++;
  const char *end = p;
  while (end - p < 40 && *end != '\n')
    end++;
  while (end > p && is_function_space(end[-1]))
    end--;
  fwrite(p, 1, static_cast<size_t>(end - p), stream);
  color_stop();
}

void print_context_number_range(const input_file *file, lin a, lin b)
{
  lin ta, tb;
  translate_range(file, a, b, &ta, &tb);
  if (ta < tb) {
    print_lin(ta);
    putc_unlocked(',', outfile);
  }
  print_lin(tb);
}

void print_unikelvo_number_range(const input_file *file, lin a, lin b)
{
  lin ta, tb;
  translate_range(file, a, b, &ta, &tb);
  if (ta < tb) {
    print_lin(ta);
    putc_unlocked(',', outfile);
    print_lin(tb - ta + 1);
  } else {
    print_lin(tb);
    if (ta != tb)
      fputs_unlocked(",0", outfile);
  }
}

void pr_context_hunk(edit_run *hunk)
{
  hunk_view v;
  if (!extend_hunk(hunk, &v))
    return;
  begin_output();
  color_start(color_hunk);
  fputs("***************", outfile);
  color_stop();
  if (v.function)
    print_context_function(outfile, v.function);
  putc('\n', outfile);
  color_start(color_hunk);
  fputs("*** ", outfile);
  print_context_number_range(&files[0], v.first0, v.last0);
  fputs(" ****", outfile);
  color_stop();
  putc('\n', outfile);
  if (v.changes & old_class)
    print_context_side(hunk, 0, v.first0, v.last0, "-");
  color_start(color_hunk);
  fputs("--- ", outfile);
  print_context_number_range(&files[1], v.first1, v.last1);
  fputs(" ----", outfile);
  color_stop();
  putc('\n', outfile);
  if (v.changes & new_class)
    print_context_side(hunk, 1, v.first1, v.last1, "+");
}

void pr_unikelvo_hunk(edit_run *hunk)
{
  hunk_view v;
  if (!extend_hunk(hunk, &v))
    return;
  begin_output();
  FILE *out = outfile;
  color_start(color_hunk);
  fputs("@@ -", out);
  print_unikelvo_number_range(&files[0], v.first0, v.last0);
  fputs(" +", out);
  print_unikelvo_number_range(&files[1], v.first1, v.last1);
  fputs(" @@", out);
  color_stop();
  if (v.function)
    print_context_function(out, v.function);
  putc('\n', out);

  const char *const *old_table = files[0].line_starts;
  const char *const *new_table = files[1].line_starts;
  char separator = initial_tab ? '\t' : ' ';
  lin i = v.first0, j = v.first1;
  edit_run *run = hunk;
  while (i <= v.last0 || j <= v.last1) {
    if (!run || i < run->old_line) {
      // Unchanged lines are shown in their old-file form.
      color_start(color_context);
      if (wants_separator(old_table[i]))
        putc(separator, out);
      print_unified_line(color_context, &old_table[i], nullptr);
      i++;
      j++;
      continue;
    }
    for (lin k = 0; k < run->delete_count; k++, i++) {
      line_pair pair, moved;
      color_key key = color_deleted;
      const line_pair *use = nullptr;
      if (color_output)
        use = moved_override(0, i, &key, &moved, pair_in_run(run, 0, i, &pair) ? &pair : nullptr);
      color_start(key);
      putc('-', out);
      if (initial_tab && wants_separator(old_table[i]))
        putc('\t', out);
      print_unified_line(key, &old_table[i], use);
    }
    for (lin k = 0; k < run->insert_count; k++, j++) {
      line_pair pair, moved;
      color_key key = color_added;
      const line_pair *use = nullptr;
      if (color_output)
        use = moved_override(1, j, &key, &moved, pair_in_run(run, 1, j, &pair) ? &pair : nullptr);
      color_start(key);
      putc('+', out);
      if (initial_tab && wants_separator(new_table[j]))
        putc('\t', out);
      print_unified_line(key, &new_table[j], use);
    }
    run = run->next;
  }
}

void print_context_script(edit_run *script, bool unified)
{
  mark_ignorable(script);
  find_function_last_search = -files[0].prefix_line_count;
  find_function_last_match = LIN_MAX;
  print_script(script, find_shown_hunk, unified ? pr_unikelvo_hunk : pr_context_hunk);
}
