// The sink: name escaping, the per-pair header line, the deferred
// message queue and the pager child with each way it can fail.
#include "output_fixture.h"

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Feeds fixed inputs to the escaping, message and pager code and judges the result by return
// value, captured stdout or exit status. The settings are globals, so each test that touches them
// calls reset_output_settings first. A pair passes through setup_output, begin_output and
// finish_output in that order, and outfile is set only between the last two. Cases that must end
// the process run inside EXPECT_EXIT, so their exit does not stop the other tests.
struct escape_case {
  const char *name;
  std::string input;
  std::string expected; // empty: the name itself comes back
};

class OutputEscape : public testing::TestWithParam<escape_case>
{
};

TEST_P(OutputEscape, Quotes)
{
  const escape_case &c = GetParam();
  const char *result = c_escape(c.input.c_str());
  if (c.expected.empty()) {
    // Pointers are compared here, not text: a name that needs no quotes comes back as the same
    // pointer, so there is nothing to free.
    EXPECT_EQ(result, c.input.c_str());
  } else {
    EXPECT_NE(result, c.input.c_str());
    EXPECT_EQ(std::string(result), c.expected);
    free(const_cast<char *>(result));
  }
}

// A byte without an escape letter becomes three octal digits: 0xe9 is 3*64 + 5*8 + 1, hence \351.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputEscape,
    testing::Values(escape_case{"Plain", "dir/a.txt", ""},
                    escape_case{"PrintableAnd127", "~!$'*\x7f", ""},
                    escape_case{"Blank", "new file", "\"new file\""},
                    escape_case{"BlankAndQuote", "a \"b\"", "\"a \\\"b\\\"\""},
                    escape_case{"Tab", "a\tb", "\"a\\tb\""},
                    escape_case{"Letters", "\a\b\n\v\f\r\\", "\"\\a\\b\\n\\v\\f\\r\\\\\""},
                    escape_case{"HighByte", "caf\xe9", "\"caf\\351\""},
                    escape_case{"LowByte", "x\x01y\x1f", "\"x\\001y\\037\""},
                    escape_case{"ByteFF", "\xff", "\"\\377\""}),
    [](const testing::TestParamInfo<escape_case> &info) { return std::string(info.param.name); });

TEST(OutputEscape, EscapeLetters)
{
  EXPECT_EQ(c_escape_char('\t'), 't');
  EXPECT_EQ(c_escape_char('"'), '"');
  // 1 marks a byte to be written in octal, 0 one that stays as it is.
  EXPECT_EQ(c_escape_char('\x80'), 1);
  EXPECT_EQ(c_escape_char('a'), 0);
  EXPECT_EQ(c_escape_char('\x7f'), 0);
}

TEST(OutputMessages, DeferredWhilePaginatingThenPrintedInOrder)
{
  reset_output_settings();
  paginate = true;
  testing::internal::CaptureStdout();
  message("Only in %s: %s\n", "d1", "x");
  message5("File %s is a %s while file %s is a %s\n", "a", "directory", "b", "regular file");
  message("Files %s and %s differ\n", "p", "q");
  fflush(stdout);
  std::string before = testing::internal::GetCapturedStdout();
  EXPECT_EQ(before, "");

  testing::internal::CaptureStdout();
  print_message_queue();
  print_message_queue(); // empty now: prints nothing more
  // Still queued, as paginate is set: a drained queue must accept new messages.
  message("Only in %s: %s\n", "d2", "y");
  print_message_queue();
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Only in d1: x\n"
            "File a is a directory while file b is a regular file\n"
            "Files p and q differ\n"
            "Only in d2: y\n");
  reset_output_settings();
}

TEST(OutputMessages, ImmediateAndMergeAssist)
{
  reset_output_settings();
  testing::internal::CaptureStdout();
  message("Only in %s: %s\n", "d", "x");
  merjo_merge_assist = true;
  message("Only in %s: %s\n", "d", "y");
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Only in d: x\n Only in d: y\n");
  reset_output_settings();
}

TEST(OutputSink, HeaderLineOnlyInDirectoryWalkAndOnce)
{
  reset_output_settings();
  // The switches bring their own leading blank, so the header is "kelvo", then " -r", then each
  // name after a blank.
  char sw[] = " -r";
  switch_string = sw;
  struct {
    const char *name0, *name1;
    bool recursive;
    const char *expected;
  } rows[] = {
      {"old/x", "new/x", true, "kelvo -r old/x new/x\n"},
      {"old dir/x", "new/\tx", true, "kelvo -r \"old dir/x\" \"new/\\tx\"\n"},
      {"a", "b", false, ""},
  };
  for (const auto &r : rows) {
    testing::internal::CaptureStdout();
    setup_output(r.name0, r.name1, r.recursive);
    EXPECT_EQ(outfile, nullptr);
    begin_output();
    EXPECT_EQ(outfile, stdout);
    begin_output();
    finish_output();
    EXPECT_EQ(outfile, nullptr);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), r.expected);
  }
  switch_string = nullptr;
  testing::internal::CaptureStdout();
  setup_output("a", "b", true);
  begin_output();
  finish_output();
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "kelvo a b\n");
  reset_output_settings();
}

// A scratch directory holding stand-in pagers.
struct pager_dir {
  std::string path;
  pager_dir()
  {
    // mkdtemp writes the final name into its argument, so this must be a writable array.
    char tmpl[] = "/tmp/tessary-pager-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~pager_dir()
  {
    std::string cmd = "rm -rf '" + path + "'";
    if (system(cmd.c_str()) != 0)
      ADD_FAILURE() << cmd;
  }
  std::string script(const char *name, const char *body)
  {
    std::string file = path + "/" + name;
    FILE *f = fopen(file.c_str(), "w");
    fprintf(f, "#!/bin/sh\n%s\n", body);
    fclose(f);
    chmod(file.c_str(), 0755);
    return file;
  }
};

TEST(OutputPager, PipesListingWithHeaderAfterEarlierOutput)
{
  reset_output_settings();
  pager_dir dir;
  // printf repeats its format for each argument, so the brackets show that -h and the whole header
  // arrive as two arguments, whatever blanks the header holds.
  std::string pager = dir.script("pager", "printf '[%s]' \"$@\"; echo; exec cat");
  const char *saved = pr_program;
  pr_program = pager.c_str();
  paginate = true;
  char sw[] = " -l '--width=80'";
  switch_string = sw;
  testing::internal::CaptureStdout();
  // This text may still sit in the stdio buffer when the pager starts; unless it is flushed before
  // that, it lands after the pager's output.
  fputs("earlier\n", stdout);
  setup_output("a b", "c", false);
  begin_output();
  ASSERT_NE(outfile, stdout);
  fputs("1c1\n", outfile);
  // The pager writes to the captured descriptor itself, so finish_output has to wait for it to end
  // before the text is read back.
  finish_output();
  EXPECT_EQ(outfile, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "earlier\n[-h][kelvo -l '--width=80' \"a b\" c]\n1c1\n");
  pr_program = saved;
  reset_output_settings();
}

struct pager_failure {
  const char *name;
  const char *body; // script body, or null for the path itself
  const char *path;
  // An @ gives way to the script's path, known only at run time.
  const char *expected;
};

// The text as a POSIX extended pattern matching itself.
std::string regex_quote(const std::string &text)
{
  std::string out;
  for (char c : text) {
    // Unescaped, the parentheses of "(exit status 3)" would form a group and no longer match
    // themselves.
    if (strchr("\\^$.|?*+()[]{}", c))
      out += '\\';
    out += c;
  }
  return out;
}

class OutputPagerFailure : public testing::TestWithParam<pager_failure>
{
};

TEST_P(OutputPagerFailure, EndsRunWithStatus2)
{
  const pager_failure &c = GetParam();
  pager_dir dir;
  std::string pager = c.body ? dir.script("pager", c.body) : c.path;
  std::string expected = c.expected;
  size_t at = expected.find("@");
  if (at != std::string::npos)
    expected.replace(at, 1, pager);
  // The block runs in a child process whose stderr is matched against the pattern. Its exit(0) is
  // reached only when the failure went unnoticed, and then the status check fails. exit destroys
  // no locals, so the parent still removes the script directory.
  EXPECT_EXIT(
      {
        reset_output_settings();
        pr_program = pager.c_str();
        paginate = true;
        setup_output("a", "b", false);
        begin_output();
        finish_output();
        exit(0);
      },
      testing::ExitedWithCode(2), regex_quote(expected));
}

// "/" exists but is a directory, so it gives a different message from a missing path. The newline
// after "failed" in the signal row checks that no exit status is named for a killed pager.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputPagerFailure,
    testing::Values(
        pager_failure{"Missing", nullptr, "/nonexistent/pr",
                      "subsidiary program '/nonexistent/pr' not found"},
        pager_failure{"NotRunnable", nullptr, "/", "subsidiary program '/' could not be invoked"},
        pager_failure{"ExitStatus", "exit 3", nullptr,
                      "subsidiary program '@' failed (exit status 3)"},
        pager_failure{"Signal", "kill -9 $$", nullptr, "subsidiary program '@' failed\n"}),
    [](const testing::TestParamInfo<pager_failure> &info) { return std::string(info.param.name); });

} // namespace

namespace
{

// A pager that leaves without reading: with SIGPIPE ignored the writes
// fail, and the pair's end reports it instead of passing for success.
TEST(OutputPager, WriteErrorOnPipeIsFatal)
{
  pager_dir dir;
  std::string pager = dir.script("pager", "exec 0<&-; exit 0");
  // The pager exits with 0, so only the failed writes can reveal the loss. 64 blocks of 65536
  // bytes make 4 MiB, more than a pipe normally holds, so they cannot all be absorbed. Without
  // SIG_IGN the signal would kill the process before it could exit with 2.
  EXPECT_EXIT(
      {
        reset_output_settings();
        signal(SIGPIPE, SIG_IGN);
        pr_program = pager.c_str();
        paginate = true;
        setup_output("a", "b", false);
        begin_output();
        std::string block(1 << 16, 'x');
        for (int i = 0; i < 64; i++)
          fwrite(block.data(), 1, block.size(), outfile);
        finish_output();
        exit(0);
      },
      testing::ExitedWithCode(2), ": write failed\n");
}

} // namespace
