// Reading a side into memory: the binary test, whole-file reads from
// regular files and pipes, text preparation and the failure exits.
#include <fcntl.h>

#include "input_fixture.h"

namespace input_test
{
namespace
{

using ReadTest = InputTest;

// One text to prepare: strip is copied into strip_trailing_cr, expected is the buffer after
// prepare_text, and lacks is the wanted lacks_final_newline.
struct prepare_case {
  const char *name;
  std::string data;
  bool strip;
  std::string expected;
  bool lacks;
};

TEST_F(ReadTest, PrepareText)
{
  // Two rules show in the rows. A missing final newline is appended, except to empty data, and
  // counts as real for stripping, so "b\r" ends as "b\n". Only the carriage return directly before
  // a newline is dropped, so "\r\r\n" keeps its first one. The zero-byte strings need explicit
  // lengths, since a plain literal would end at the first zero.
  const prepare_case cases[] = {
      {"empty", "", false, "", false},
      {"complete", "a\nb\n", false, "a\nb\n", false},
      {"no newline", "abc", false, "abc\n", true},
      {"cr kept", "a\r\nb\r", false, "a\r\nb\r\n", true},
      {"cr stripped", "a\r\nb\r", true, "a\nb\n", true},
      {"lone cr stays", "a\rb\r\n\r\r\n", true, "a\rb\n\r\n", false},
      {"cr only", "\r", true, "\n", true},
      {"nul bytes", std::string("\0a\0\n\0", 5), false, std::string("\0a\0\n\0\n", 6), true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    strip_trailing_cr = c.strip;
    for (bool pipe_side : {false, true}) {
      input_file *f = pipe_side ? piped(c.data) : regular(c.data);
      EXPECT_FALSE(sip(f, true));
      EXPECT_EQ(f->contents_used, 0u); // nothing read with the test skipped
      slurp(f);
      prepare_text(f);
      EXPECT_EQ(bytes(*f), c.expected);
      EXPECT_EQ(f->lacks_final_newline, c.lacks);
      // The buffer is a whole number of 8-byte words with at least one zeroed word after the text:
      // 4 bytes of text need 16, because 8 would leave only 4 spare.
      EXPECT_EQ(f->contents_allocated % 8, 0u);
      EXPECT_GE(f->contents_allocated, f->contents_used + 8);
      EXPECT_EQ(std::string(contents_bytes(*f) + f->contents_used, 8), std::string(8, '\0'));
    }
  }
}

TEST_F(ReadTest, BinaryTestLooksAtTheFirstBufferOnly)
{
  struct binary_case {
    const char *name;
    std::string side0, side1;
    bool text_mode, binary;
  };
  // The 16 x's fill the 16-byte first buffer set below, so the zero byte at offset 16 is the first
  // one the binary test does not see.
  const std::string late_zero = std::string(16, 'x') + std::string(1, '\0') + "\n";
  const binary_case cases[] = {
      {"text", "a\n", "b\n", false, false},
      {"zero in side 0", std::string("a\0\n", 3), "b\n", false, true},
      {"zero in side 1", "a\n", std::string("\0", 1), false, true},
      {"zero after the first buffer", late_zero, late_zero + "y", false, false},
      {"text setting", std::string(40, '\0'), std::string(41, '\0'), true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    text = c.text_mode;
    input_file *a = regular(c.side0);
    input_file *b = regular(c.side1);
    // This has to come before read_pair, because the block size in the status decides how much the
    // binary test reads.
    a->status.st_blksize = b->status.st_blksize = 16;
    EXPECT_EQ(read_pair(a, b), c.binary);
    if (!c.binary) {
      EXPECT_EQ(bytes(*a), c.side0 + (c.side0.back() == '\n' ? "" : "\n"));
    }
  }
}

TEST_F(ReadTest, BinarySideZeroLeavesSideOneUnread)
{
  input_file *a = regular(std::string("\0\n", 2));
  input_file *b = regular("b\n");
  EXPECT_TRUE(read_pair(a, b));
  // The two bytes come from the first buffer of side 0. Its zero byte settles the answer before
  // side 1 is read.
  EXPECT_EQ(a->contents_used, 2u);
  EXPECT_EQ(b->contents_used, 0u);

  input_file *c = regular("c\n");
  input_file *d = regular("d\n");
  EXPECT_TRUE(read_pair(c, d, true)); // the caller's request: nothing read
  EXPECT_EQ(c->contents_used, 0u);
  EXPECT_EQ(d->contents_used, 0u);
}

TEST_F(ReadTest, SameDescriptorSharesOneBuffer)
{
  input_file *a = regular("one\ntwo\n");
  input_file *b = same_as(a);
  EXPECT_FALSE(read_pair(a, b));
  EXPECT_EQ(a->contents, b->contents);
  // Identical sides are all prefix: 4 + 4 bytes and two lines, which leaves nothing to compare on
  // either side.
  EXPECT_EQ(offset(*a, a->prefix_stop), 8);
  EXPECT_EQ(a->prefix_line_count, 2);
  EXPECT_EQ(a->compared_line_count, 0);
  EXPECT_EQ(b->compared_line_count, 0);
}

TEST_F(ReadTest, AbsentSideReadsAsEmpty)
{
  input_file *a = absent();
  input_file *b = regular("x\n");
  EXPECT_FALSE(read_pair(a, b));
  EXPECT_EQ(a->contents_used, 0u);
  // Even with no contents, the one word that follows the text is allocated.
  EXPECT_EQ(a->contents_allocated, 8u);
  EXPECT_FALSE(a->lacks_final_newline);
  EXPECT_EQ(a->compared_line_count, 0);
  EXPECT_EQ(b->compared_line_count, 1);
}

TEST_F(ReadTest, BufferSizes)
{
  // A zero block size gives a one-word first buffer.
  input_file *a = regular("abcdefghij\n");
  a->status.st_blksize = 0;
  EXPECT_FALSE(sip(a, false));
  EXPECT_EQ(a->contents_allocated, 8u);
  EXPECT_EQ(a->contents_used, 8u);
  // The 11-byte file filled the 8-byte buffer, so the end has not been seen yet.
  EXPECT_FALSE(a->at_eof);

  // A regular file gets its final size from its status size.
  slurp(a);
  EXPECT_EQ(a->contents_used, 11u);
  // 11 rounds down to 8, and two more words make 24.
  EXPECT_EQ(a->contents_allocated, 24u);
  EXPECT_TRUE(a->at_eof);
}

TEST_F(ReadTest, LongPipeAndGrowingFile)
{
  std::string big;
  for (int i = 0; big.size() < 3000000; i++)
    big += std::to_string(i) + "\n";
  input_file *p = piped(big);
  sip(p, false);
  // Kept to show below that the buffer of a pipe, whose length is not known beforehand, had to
  // grow to more than twice its first size.
  size_t first = p->contents_allocated;
  slurp(p);
  prepare_text(p);
  EXPECT_TRUE(bytes(*p) == big);
  // Rounding down to a word and adding two leaves 9 to 16 bytes beyond the text. The text already
  // ends in a newline, so prepare_text adds none.
  EXPECT_EQ(p->contents_allocated, big.size() / 8 * 8 + 16);
  EXPECT_GT(p->contents_allocated, 2 * first);

  // Status taken, then the file grows: read to its real end.
  input_file *g = regular("short\n");
  std::string more(100000, 'm');
  // Offset 6 is the length of "short\n", so the new bytes follow directly on the old ones while
  // the status still says 6.
  ASSERT_EQ(pwrite(fds.back(), more.data(), more.size(), 6), static_cast<ssize_t>(more.size()));
  sip(g, false);
  slurp(g);
  EXPECT_TRUE(bytes(*g) == "short\n" + more);
}

TEST_F(ReadTest, ReadErrorEndsTheProcess)
{
  // A directory can be opened for reading, but read() on it fails, which gives a dependable read
  // error.
  int dir = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  fds.push_back(dir);
  input_file f{};
  f.fd = dir;
  f.file_name = "somedir";
  fstat(dir, &f.status);
  EXPECT_EXIT(sip(&f, false), ::testing::ExitedWithCode(2), "somedir: Is a directory");
}

TEST_F(ReadTest, HugeStatusSizeIsMemoryExhausted)
{
  input_file *f = regular("x\n");
  sip(f, true);
  // The size is 2^63 - 4, so adding even the 8 bytes after the text passes INT64_MAX. The sip
  // above skipped its read, which leaves the allocation to slurp.
  f->status.st_size = INT64_MAX - 3;
  EXPECT_EXIT(slurp(f), ::testing::ExitedWithCode(2), "memory exhausted");
}

} // namespace
} // namespace input_test

namespace input_test
{
namespace
{

// Side 1 is compared against side 0 while it is read; only a side 1 that
// differs is kept in storage of its own.
TEST_F(ReadTest, SideOneReadAgainstSideZero)
{
  std::string base;
  for (int i = 0; base.size() < 300000; i++) {
    base += std::to_string(i);
    base += '\n';
  }
  std::string late = base;
  // Byte 250000 is the middle digit of line "43518", far beyond the first 4096-byte buffer. The
  // length stays the same, so only the contents tell the sides apart.
  late[250000] = '#';
  std::string last = base;
  last[last.size() - 2] = '#';
  std::string early = base;
  // Byte 3 is the newline after "1", so this edit also joins two lines into "1#2".
  early[3] = '#';
  struct stream_case {
    const char *name;
    std::string side0, side1; // side 1 as its status describes it
    std::string changed;      // side 1 as it is read, when it changes after the status
    // shared is true where both sides must end up pointing at one buffer.
    bool strip, shared;
  };
  const stream_case cases[] = {
      {"identical", base, base, "", false, true},
      {"identical, no final newline", base + "x", base + "x", "", false, true},
      {"differs late", base, late, "", false, false},
      {"differs in the last line", base, last, "", false, false},
      {"differs in the first buffer", base, early, "", false, false},
      {"grew after its status", base, base, base + "more\n", false, false},
      {"shrank after its status", base, base, base.substr(0, 200000), false, false},
      {"grew, first part differing", base, base, late + "more\n", false, false},
      {"identical, carriage returns stripped", base + "a\r\n", base + "a\r\n", "", true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    strip_trailing_cr = c.strip;
    input_file *a = regular(c.side0);
    input_file *b = regular(c.side1);
    if (!c.changed.empty()) {
      // Side 1 was made last, so its descriptor is at the back of fds. Rewriting it now leaves the
      // size in its status out of date.
      ASSERT_EQ(ftruncate(fds.back(), 0), 0);
      ASSERT_EQ(pwrite(fds.back(), c.changed.data(), c.changed.size(), 0),
                static_cast<ssize_t>(c.changed.size()));
    }
    a->status.st_blksize = b->status.st_blksize = 4096;
    ASSERT_FALSE(read_pair(a, b));
    EXPECT_EQ(a->contents == b->contents, c.shared);
    std::string read = c.changed.empty() ? c.side1 : c.changed;
    // Drops the carriage return of the closing "\r\n", the only one in the data.
    if (c.strip)
      read.erase(read.size() - 2, 1);
    if (read.back() != '\n')
      read += '\n';
    EXPECT_TRUE(bytes(*b) == read) << "side 1 as read differs";
    // A changed side 1 always ends in a newline here. The shortened one does too, as byte 200000
    // falls exactly after line "35184".
    EXPECT_EQ(b->lacks_final_newline, c.side1.back() != '\n' && c.changed.empty());
    // The prefix ends at the start of the line holding the first
    // difference; an appended newline matches nothing.
    const std::string a_bytes = bytes(*a);
    size_t common = 0;
    while (common < a_bytes.size() && common < read.size() && a_bytes[common] == read[common])
      common++;
    // True when the match ran through a newline that was appended to this side. If that holds for
    // one side only, an appended newline met a real one and is taken back; if for both, the two
    // count as equal.
    bool through0 = a->lacks_final_newline && common == a_bytes.size();
    bool through1 = b->lacks_final_newline && common == read.size();
    if (through0 != through1)
      common--;
    // For the early difference common is 3, the last newline before it is at 1, and the prefix
    // ends at 2. For identical sides it is the whole length. common must not be 0, as common - 1
    // would wrap and search the whole text; every case shares at least three bytes.
    size_t line_start = read.rfind('\n', common - 1) + 1;
    EXPECT_EQ(offset(*a, a->prefix_stop), static_cast<lin>(line_start));
  }
}

} // namespace
} // namespace input_test
