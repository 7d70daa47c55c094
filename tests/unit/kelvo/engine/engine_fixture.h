// A pair of hand-built class vectors for the engine tests: the sides get
// line_classes, compared_line_count and class_limit as the line-class
// stage would leave them, plus change-mark storage with guard bytes when
// the test drives a single stage.  Marks read back as strings of '0'/'1'.
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"

struct engine_pair {
  std::vector<lin> classes[2];
  std::vector<char> mark_block;
  input_file sides[2] = {};

  // Classes are given as strings, one character per line.
  engine_pair(const std::string &old_lines, const std::string &new_lines)
  {
    std::vector<lin> a, b;
    for (char c : old_lines)
      a.push_back(static_cast<unsigned char>(c));
    for (char c : new_lines)
      b.push_back(static_cast<unsigned char>(c));
    init(a, b);
  }
  engine_pair(const std::vector<lin> &a, const std::vector<lin> &b)
  {
    init(a, b);
  }

  void init(const std::vector<lin> &a, const std::vector<lin> &b)
  {
    classes[0] = a;
    classes[1] = b;
    lin limit = 1;
    for (int f = 0; f < 2; ++f)
      for (lin c : classes[f])
        limit = c + 1 > limit ? c + 1 : limit;
    for (int f = 0; f < 2; ++f) {
      sides[f].line_classes = classes[f].data();
      sides[f].compared_line_count = static_cast<lin>(classes[f].size());
      sides[f].class_limit = limit;
    }
  }

  // Own mark storage for tests that set marks by hand.
  void own_marks()
  {
    const lin P = sides[0].compared_line_count, Q = sides[1].compared_line_count;
    mark_block.assign(static_cast<size_t>(P + Q + 4), 0);
    sides[0].change_marks = mark_block.data() + 1;
    sides[1].change_marks = mark_block.data() + P + 3;
  }
  void set_marks(int f, const std::string &marks)
  {
    for (size_t i = 0; i < marks.size(); ++i)
      sides[f].change_marks[i] = marks[i] == '1';
  }
  std::string marks(int f) const
  {
    std::string s;
    for (lin i = 0; i < sides[f].compared_line_count; ++i)
      s += sides[f].change_marks[i] ? '1' : '0';
    return s;
  }
  lin marked() const
  {
    lin n = 0;
    for (int f = 0; f < 2; ++f)
      for (lin i = 0; i < sides[f].compared_line_count; ++i)
        n += sides[f].change_marks[i] != 0;
    return n;
  }
};

// Saves and restores the engine's settings around a test.
struct engine_settings {
  bool saved_minimal = minimal;
  bool saved_speed = speed_large_files;
  engine_settings(bool want_minimal, bool want_speed)
  {
    minimal = want_minimal;
    speed_large_files = want_speed;
  }
  ~engine_settings()
  {
    minimal = saved_minimal;
    speed_large_files = saved_speed;
  }
};
