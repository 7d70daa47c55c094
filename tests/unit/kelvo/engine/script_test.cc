// The change list built from the change marks, in both orders, and the
// whole line stage on a small pair.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine_fixture.h"

namespace
{

struct run_fields {
  lin old_line, new_line, delete_count, insert_count;
  bool operator==(const run_fields &) const = default;
};

std::vector<run_fields> fields_of(edit_run *script)
{
  std::vector<run_fields> v;
  for (edit_run *r = script; r; r = r->next) {
    v.push_back({r->old_line, r->new_line, r->delete_count, r->insert_count});
    EXPECT_FALSE(r->ignorable);
  }
  free_script(script);
  return v;
}

TEST(engine_script, both_orders)
{
  // Old a b c d e f, new a X c d Y Z f: b changed to X, e to Y Z; then a
  // deletion at the very start and an insertion at the very end.
  struct row {
    const char *old_marks, *new_marks;
    std::vector<run_fields> ascending;
  };
  const row rows[] = {
      {"010010", "0100110", {{1, 1, 1, 1}, {4, 4, 1, 2}}},
      {"100", "00", {{0, 0, 1, 0}}},
      {"00", "001", {{2, 2, 0, 1}}},
      {"1", "1", {{0, 0, 1, 1}}},
      {"", "", {}},
      {"0100", "0001", {{1, 1, 1, 0}, {4, 3, 0, 1}}},
  };
  for (const row &r : rows) {
    std::string o(r.old_marks), n(r.new_marks);
    engine_pair p(std::string(o.size(), 'a'), std::string(n.size(), 'a'));
    p.own_marks();
    p.set_marks(0, o);
    p.set_marks(1, n);
    EXPECT_EQ(fields_of(build_script(p.sides)), r.ascending) << o << " " << n;
    std::vector<run_fields> descending(r.ascending.rbegin(), r.ascending.rend());
    EXPECT_EQ(fields_of(build_reverse_script(p.sides)), descending) << o << " " << n;
  }
}

TEST(engine_script, add_change_links_in_front)
{
  edit_run *tail = add_change(5, 6, 1, 0, nullptr);
  edit_run *head = add_change(1, 2, 3, 4, tail);
  EXPECT_EQ(head->next, tail);
  EXPECT_EQ(fields_of(head), (std::vector<run_fields>{{1, 2, 3, 4}, {5, 6, 1, 0}}));
}

// The whole line stage on the x A A y case: discarding keeps everything,
// the search places the insertion, shifting moves it to the third A.
TEST(engine_script, whole_stage_lists_shifted_run)
{
  engine_settings settings(false, false);
  engine_pair p("xAAy", "xAAAy");
  mark_changes(p.sides);
  EXPECT_EQ(p.marks(1), "00010");
  EXPECT_EQ(fields_of(build_script(p.sides)), (std::vector<run_fields>{{3, 3, 0, 1}}));
  release_change_marks(p.sides);
}

} // namespace
