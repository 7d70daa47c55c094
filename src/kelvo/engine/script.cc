// The change list: runs of consecutive changed lines built from the
// change marks, in ascending order for every printer but ed's and in
// descending order for the ed printer, which edits from the end of the
// file so that earlier line numbers stay valid.
//
// Invariants: every run has delete_count + insert_count >= 1 and runs
// never touch (an unchanged line on each side lies between two runs).
// The guard bytes of change_marks stop the scans without bounds tests.
// One allocation per run, released by free_script.
#include <cstdlib>

#include "engine/engine.h"
#include "xalloc.h"

edit_run *add_change(lin old_line, lin new_line, lin delete_count, lin insert_count, edit_run *next)
{
  edit_run *run = static_cast<edit_run *>(xmalloc(sizeof *run));
  *run = {next, insert_count, delete_count, old_line, new_line, false};
  return run;
}

edit_run *build_script(input_file sides[2])
{
  const char *const c0 = sides[0].change_marks;
  const char *const c1 = sides[1].change_marks;
  lin a = sides[0].compared_line_count;
  lin b = sides[1].compared_line_count;
  edit_run *script = nullptr;

  while (a >= 0 || b >= 0) {
    if (c0[a - 1] || c1[b - 1]) {
      const lin end0 = a, end1 = b;
      while (c0[a - 1])
        --a;
      while (c1[b - 1])
        --b;
      script = add_change(a, b, end0 - a, end1 - b, script);
    }
    --a;
    --b;
  }
  return script;
}

edit_run *build_reverse_script(input_file sides[2])
{
  const char *const c0 = sides[0].change_marks;
  const char *const c1 = sides[1].change_marks;
  const lin n0 = sides[0].compared_line_count;
  const lin n1 = sides[1].compared_line_count;
  lin a = 0, b = 0;
  edit_run *script = nullptr;

  while (a < n0 || b < n1) {
    if (c0[a] || c1[b]) {
      const lin start0 = a, start1 = b;
      while (c0[a])
        ++a;
      while (c1[b])
        ++b;
      script = add_change(start0, start1, a - start0, b - start1, script);
    }
    ++a;
    ++b;
  }
  return script;
}

void free_script(edit_run *script)
{
  while (script) {
    edit_run *next = script->next;
    free(script);
    script = next;
  }
}
