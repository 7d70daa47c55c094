// The if-then-else listing and its format language (ifdef.cc cuts the
// pair into groups and writes lines, ifdef_format.cc interprets the
// directives).  Declared here so that the unit tests can drive the
// interpreters on hand-built groups and in-memory streams.
#pragma once

#include <cstdio>

#include "kelvo.h"

// One stretch of lines of one file: line indexes begin up to (not
// including) end; begin == end is an empty group.
struct line_group {
  const input_file *file;
  lin begin;
  lin end;
};

void print_ifdef_hunk(edit_run *hunk);
void format_ifdef(const char *format, lin begin0, lin end0, lin begin1, lin end1);

// Interprets a group format on out (null: parse only) up to the character
// stop or the end of the text; returns the position of the character that
// ended the scan.  groups[0] is the old file's group, groups[1] the new.
const char *format_group(FILE *out, const char *format, char stop, const line_group groups[2]);

// The number a group letter stands for (e f l m n, upper case for the new
// group), or -1 for any other character.
lin groups_letter_value(const line_group groups[2], char letter);

// Interprets a line format once for each line of the group.
void print_ifdef_lines(FILE *out, const char *format, const line_group *group);

// One numeric or character directive starting at its "%".  A line format
// passes its file and the line index (groups null); a group format passes
// the groups (file null).  Returns the position after the directive, or
// null when it is malformed.
const char *do_printf_spec(FILE *out, const char *spec, const input_file *file, lin line,
                           const line_group groups[2]);

// Reads a character literal after its opening quote; returns the position
// after the closing quote, or null when the literal is malformed.
const char *scan_char_literal(const char *literal, char *value);
