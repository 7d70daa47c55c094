// Test fixture of the input-stage tests: input_file records over bytes
// held in anonymous regular files (memfd) or pipes, the settings reset to
// their completed defaults, and readers of the resulting line tables.
#pragma once

#include <csignal>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "diag.h"
#include "input/input.h"

namespace input_test
{

// A seeded stream of draws below n, the same on every run, for the
// generated inputs of the tests.
struct seeded_draws {
  uint64_t state;
  uint64_t operator()(uint64_t n)
  {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (state >> 33) % n;
  }
};

inline std::string bytes(const input_file &f)
{
  return std::string(contents_bytes(f), f.contents_used);
}

class InputTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    output_style = style_normal;
    context = 0;
    horizon_lines = 0;
    tabsize = 8;
    ignore_white_space = ws_none;
    ignore_case = false;
    strip_trailing_cr = false;
    text = false;
    no_kelvo_means_no_output = true;
    function_regexp.fastmap = nullptr;
    signal(SIGPIPE, SIG_IGN);
    exit_failure = 2;
  }

  void TearDown() override
  {
    for (int fd : fds)
      close(fd);
    for (auto &w : writers)
      w.join();
    std::vector<word *> freed;
    for (input_file *f : records) {
      if (f->line_starts)
        free(f->line_starts + f->line_starts_origin);
      free(f->line_classes);
      bool seen = false;
      for (word *w : freed)
        seen |= w == f->contents;
      if (!seen) {
        freed.push_back(f->contents);
        release_contents(f);
      }
      delete f;
    }
  }

  // A side reading data from an anonymous regular file.
  input_file *regular(std::string_view data)
  {
    int fd = memfd_create("input", 0);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    lseek(fd, 0, SEEK_SET);
    return record(fd);
  }

  // A side reading data from a pipe fed by a writer thread.
  input_file *piped(std::string data)
  {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    writers.emplace_back([fd = ends[1], data = std::move(data)] {
      size_t done = 0;
      while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n <= 0)
          break;
        done += static_cast<size_t>(n);
      }
      close(fd);
    });
    return record(ends[0]);
  }

  // Side 1 on the same descriptor as side 0.
  input_file *same_as(input_file *side0)
  {
    auto *f = new input_file(*side0);
    records.push_back(f);
    return f;
  }

  input_file *absent()
  {
    auto *f = new input_file{};
    f->fd = fd_absent;
    f->file_name = "absent";
    records.push_back(f);
    return f;
  }

  // Runs read_files on two records; the pair array is copied back.
  bool read_pair(input_file *a, input_file *b, bool treat_as_binary = false)
  {
    input_file sides[2] = {*a, *b};
    bool binary = read_files(sides, treat_as_binary);
    *a = sides[0];
    *b = sides[1];
    return binary;
  }

  // The text of line i of a side (newline included where it belongs).
  static std::string line(const input_file &f, lin i)
  {
    return std::string(f.line_starts[i], f.line_starts[i + 1]);
  }

  static std::vector<lin> classes(const input_file &f)
  {
    return std::vector<lin>(f.line_classes, f.line_classes + f.compared_line_count);
  }

  static lin offset(const input_file &f, const char *p)
  {
    return p - contents_bytes(f);
  }

  std::vector<std::thread> writers;
  std::vector<int> fds;
  std::vector<input_file *> records;

private:
  input_file *record(int fd)
  {
    auto *f = new input_file{};
    f->fd = fd;
    f->file_name = "side";
    EXPECT_EQ(fstat(fd, &f->status), 0);
    fds.push_back(fd);
    records.push_back(f);
    return f;
  }
};

} // namespace input_test
