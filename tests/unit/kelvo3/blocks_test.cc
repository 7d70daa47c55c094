// kelvo3: the control-line parser, the listing parser and the grouping of
// two-way hunks into three-way regions, on listings given as strings.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "kelvo3.h"

namespace
{

// Checks three stages that build on each other: a control line becomes a kind and two spans, a
// listing becomes a list of two-way blocks, and two such lists become one list of three-way
// regions. The blocks point into the listing text, so that text has to outlive them. edscript is a
// global that changes how a missing final newline is read, so each test that parses a listing
// clears it first.
struct control_row {
  const char *line;
  kelvo_kind kind;
  lin first0, last0, first1, last1;
  size_t rest; // bytes consumed on success
};

class ControlLine : public testing::TestWithParam<control_row>
{
};

TEST_P(ControlLine, ReadsKindSpansAndCursor)
{
  const control_row &row = GetParam();
  two_way_block b{};
  const char *cursor = row.line;
  kelvo_kind kind = process_kelvo_control(&cursor, &b);
  EXPECT_EQ(kind, row.kind);
  // On a bad line the cursor must not have moved; the spans are not checked, so callers should not
  // rely on them.
  if (kind == kind_invalid) {
    EXPECT_EQ(cursor, row.line);
    return;
  }
  EXPECT_EQ(b.span[0].first, row.first0);
  EXPECT_EQ(b.span[0].last, row.last0);
  EXPECT_EQ(b.span[1].first, row.first1);
  EXPECT_EQ(b.span[1].last, row.last1);
  // Trailing blanks are consumed but the newline is not: " 1c2,3 \t\n" leaves the cursor 8 bytes
  // in, on the newline.
  EXPECT_EQ(static_cast<size_t>(cursor - row.line), row.rest);
}

// A single number fills both ends of its span, so "5a6,7" gives 5,5 and 6,7. Blanks may surround
// the letter but not the comma. An add takes no range on the left, a delete none on the right, and
// a range may not run backwards.
INSTANTIATE_TEST_SUITE_P(Table, ControlLine,
                         testing::Values(control_row{"5a6,7\n", kind_add, 5, 5, 6, 7, 5},
                                         control_row{"3,4d2\n", kind_delete, 3, 4, 2, 2, 5},
                                         control_row{"2c2\n", kind_change, 2, 2, 2, 2, 3},
                                         control_row{"1,2 c 3\n", kind_change, 1, 2, 3, 3, 7},
                                         control_row{" 1c2,3 \t\n", kind_change, 1, 1, 2, 3, 8},
                                         control_row{"12,12c7\n", kind_change, 12, 12, 7, 7, 7},
                                         control_row{"1 , 2c3\n", kind_invalid, 0, 0, 0, 0, 0},
                                         control_row{"1, 2c3\n", kind_invalid, 0, 0, 0, 0, 0},
                                         control_row{"1,c3\n", kind_invalid, 0, 0, 0, 0, 0},
                                         control_row{"1c2,\n", kind_invalid, 0, 0, 0, 0, 0},
                                         control_row{"1x2\n", kind_invalid, 0, 0, 0, 0, 0},
                                         control_row{"c2\n", kind_invalid, 0, 0, 0, 0, 0},
                                         control_row{"1c\n", kind_invalid, 0, 0, 0, 0, 0},
                                         control_row{"3,2c1\n", kind_invalid, 0, 0, 0, 0, 0},
                                         control_row{"1,2a3\n", kind_invalid, 0, 0, 0, 0, 0},
                                         control_row{"1d2,3\n", kind_invalid, 0, 0, 0, 0, 0}));

std::string line_at(const two_way_block *b, int side, lin i)
{
  // Built from pointer and size, since the line ends inside the listing and not at a null byte. i
  // counts from 0 within the hunk.
  return std::string(b->line_text[side][i], b->line_size[side][i]);
}

TEST(Listing, HunksSpansAndLines)
{
  edscript = false;
  static const std::string listing = "0a1\n> top\n"
                                     "5a6,7\n> x\n> y\n"
                                     "8,9d9\n< p\n< q\n"
                                     "12c14\n< old\n\\ No newline at end of file\n---\n> new\n";
  two_way_block *b = parse_kelvo_listing(listing.data(), listing.data() + listing.size());
  ASSERT_NE(b, nullptr);
  // The listing parser turns the line number of an empty side into an empty span, with last one
  // below first: "0a1" gives 1,0, so last - first + 1 is 0 lines. process_kelvo_control alone
  // would leave 0,0. Such a side has no line array.
  EXPECT_EQ(b->span[0].first, 1);
  EXPECT_EQ(b->span[0].last, 0);
  EXPECT_EQ(b->line_text[0], nullptr);
  EXPECT_EQ(line_at(b, 1, 0), "top\n");
  b = b->next;
  EXPECT_EQ(b->span[0].first, 6);
  EXPECT_EQ(b->span[0].last, 5);
  EXPECT_EQ(b->span[1].first, 6);
  EXPECT_EQ(b->span[1].last, 7);
  EXPECT_EQ(line_at(b, 1, 1), "y\n");
  b = b->next;
  EXPECT_EQ(b->span[1].first, 10);
  EXPECT_EQ(b->span[1].last, 9);
  EXPECT_EQ(line_at(b, 0, 0), "p\n");
  EXPECT_EQ(b->line_text[1], nullptr);
  b = b->next;
  // Outside ed-script mode the missing newline is not part of the line.
  EXPECT_EQ(line_at(b, 0, 0), "old");
  EXPECT_EQ(line_at(b, 1, 0), "new\n");
  EXPECT_EQ(b->next, nullptr);
  // An empty listing is valid and gives an empty list.
  EXPECT_EQ(parse_kelvo_listing(listing.data(), listing.data()), nullptr);
}

// Three-way regions built from two listings (slot 0 and slot 1 runs, each
// against the common file).  Listings are kept alive for the pointers.
struct region_row {
  const char *name;
  const char *listing0;
  const char *listing1;
  // Per region: kind and the six span numbers.
  std::vector<std::vector<lin>> regions;
};

class Regions : public testing::TestWithParam<region_row>
{
};

TEST_P(Regions, KindsAndSpans)
{
  edscript = false;
  const region_row &row = GetParam();
  // The regions point into the listings, which stay for the whole run.
  static std::list<std::string> listings;
  // A list keeps its elements in place as it grows, so l0 stays valid when the second listing is
  // added. A vector could move the strings and leave the parsed pointers dangling.
  const std::string *l0 = &listings.emplace_back(row.listing0);
  const std::string *l1 = &listings.emplace_back(row.listing1);
  three_way_block *t = make_3way_kelvo(parse_kelvo_listing(l0->data(), l0->data() + l0->size()),
                                       parse_kelvo_listing(l1->data(), l1->data() + l1->size()));
  for (const std::vector<lin> &want : row.regions) {
    // Stops the test before a null region is read when fewer regions come back than expected.
    ASSERT_NE(t, nullptr);
    std::vector<lin> got = {t->kind,         t->span[0].first, t->span[0].last, t->span[1].first,
                            t->span[1].last, t->span[2].first, t->span[2].last};
    EXPECT_EQ(got, want);
    t = t->next;
  }
  EXPECT_EQ(t, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Regions,
    testing::Values(
        region_row{"both_empty", "", "", {}},
        region_row{"only_slot_0", "2c2\n< X\n---\n> b\n", "", {{odd_slot_0, 2, 2, 2, 2, 2, 2}}},
        region_row{"only_slot_1", "", "3d2\n< X\n", {{odd_slot_1, 3, 2, 3, 3, 3, 2}}},
        region_row{"same_change",
                   "2c2\n< X\n---\n> b\n",
                   "2c2\n< X\n---\n> b\n",
                   {{odd_slot_2, 2, 2, 2, 2, 2, 2}}},
        region_row{"same_deletion", "1a2\n> b\n", "1a2\n> b\n", {{odd_slot_2, 2, 1, 2, 1, 2, 2}}},
        region_row{
            "different_insertions", "2d1\n< X\n", "2d1\n< Y\n", {{all_distinct, 2, 2, 2, 2, 2, 1}}},
        region_row{"touching_hunks",
                   "3c3\n< X\n---\n> c\n",
                   "4c4\n< Y\n---\n> d\n",
                   {{all_distinct, 3, 4, 3, 4, 3, 4}}},
        region_row{"chain_switches_high_slot_twice",
                   "2,5c2,5\n< A\n< B\n< C\n< D\n---\n> 2\n> 3\n> 4\n> 5\n"
                   "10,12c10,12\n< E\n< F\n< G\n---\n> 10\n> 11\n> 12\n",
                   "5,9c5,9\n< a\n< b\n< c\n< d\n< e\n---\n> 5\n> 6\n> 7\n> 8\n> 9\n",
                   {{all_distinct, 2, 12, 2, 12, 2, 12}}},
        // Slot 0 adds two lines at the top; its later lines are two ahead.
        region_row{"carried_offset",
                   "1,2d0\n< n1\n< n2\n",
                   "6c6\n< Y\n---\n> f\n",
                   {{odd_slot_0, 1, 2, 1, 0, 1, 0}, {odd_slot_1, 8, 8, 6, 6, 6, 6}}}),
    [](const testing::TestParamInfo<region_row> &info) { return std::string(info.param.name); });

TEST(Regions, LinesOutsideHunksComeFromTheCommonFile)
{
  edscript = false;
  static const std::string l0 = "3c3\n< X\n---\n> c\n", l1 = "4c4\n< Y\n---\n> d\n";
  three_way_block *t = make_3way_kelvo(parse_kelvo_listing(l0.data(), l0.data() + l0.size()),
                                       parse_kelvo_listing(l1.data(), l1.data() + l1.size()));
  ASSERT_NE(t, nullptr);
  auto at = [&](int slot, lin i) {
    return std::string(t->line_text[slot][i], t->line_size[slot][i]);
  };
  EXPECT_EQ(at(0, 0), "X\n");
  EXPECT_EQ(at(0, 1), "d\n");
  EXPECT_EQ(at(1, 0), "c\n");
  EXPECT_EQ(at(1, 1), "Y\n");
  EXPECT_EQ(at(2, 0), "c\n");
  EXPECT_EQ(at(2, 1), "d\n");
  // The common line is shared, not copied.
  EXPECT_EQ(t->line_text[0][1], t->line_text[2][1]);
}

TEST(Regions, ReverseList)
{
  three_way_block a{}, b{}, c{};
  a.next = &b;
  b.next = &c;
  // The list is reversed in place by turning the next pointers, so the old tail is the new head
  // and the old head must end the list.
  three_way_block *r = reverse_kelvo3_blocklist(&a);
  EXPECT_EQ(r, &c);
  EXPECT_EQ(c.next, &b);
  EXPECT_EQ(b.next, &a);
  EXPECT_EQ(a.next, nullptr);
  EXPECT_EQ(reverse_kelvo3_blocklist(nullptr), nullptr);
}

} // namespace
