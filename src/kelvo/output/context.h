// Routines of the context, unified and ed-style listings that the output
// group shares among its own units and its tests.  Callers elsewhere use
// the entries declared in kelvo.h.
#pragma once

#include <cstdio>

#include "kelvo.h"

// Function-line cache of the current pair: lines below
// find_function_last_search have been searched; find_function_last_match
// is the most recent matching line, or LIN_MAX for none.
extern lin find_function_last_search;
extern lin find_function_last_match;

void mark_ignorable(edit_run *script);
edit_run *find_hunk(edit_run *start);
// The hunk finder of both listings: the groups of find_hunk, with two
// printed groups whose context would overlap joined into one hunk.
edit_run *find_shown_hunk(edit_run *start);
const char *find_function(const char *const *line_table, lin index);
void print_context_function(FILE *stream, const char *line);
void print_context_label(const char *mark, const input_file *file, const char *name,
                         const char *label);
void print_context_number_range(const input_file *file, lin a, lin b);
void print_unikelvo_number_range(const input_file *file, lin a, lin b);
void pr_context_hunk(edit_run *hunk);
void pr_unikelvo_hunk(edit_run *hunk);

void print_ed_hunk(edit_run *hunk);
void pr_forward_ed_hunk(edit_run *hunk);
void print_rcs_hunk(edit_run *hunk);
