// Standard input for the merged output: MYFILE is read a second time
// after kelvo has read it, by name, or from a saved copy when it is "-".
#pragma once

// Copies all of standard input into an unnamed temporary file that then
// becomes standard input, positioned at its start, so that the kelvo child
// and the merge both read the same bytes.
void save_standard_input();
// Positions the saved copy at its start again.
void rewind_standard_input();
// Opens the named file for reading as standard input.
void reopen_standard_input(const char *name);
