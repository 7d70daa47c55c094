// Routines private to kelvo's input group: reading a pair of files into
// memory, trimming their identical ends, and numbering the lines of the
// rest by equivalence class.  read_files (kelvo.h) is the group's entry;
// the routines here are its stages, exposed so that each can be driven on
// its own.
#pragma once

#include "kelvo.h"

// Allocates the first buffer of a side and, unless skip_test is set,
// reads one buffer-full; true when that data holds a zero byte.
bool sip(input_file *file, bool skip_test);

// Maps a regular file of at least map_min_bytes whole, in place of the
// reading slurp does; false leaves the record as it was.  A mapped side
// has contents_used set to its size and at_eof set, and room for the
// appended newline and the zero word like a read one.
bool map_file(input_file *file);

// Whether a side's contents are a mapping made by map_file.
bool contents_mapped(const input_file &file);

// The least size of a mapped file: TESSARY_MAP_MIN_BYTES when set, else
// 64 KiB.
size_t map_min_bytes();

// Makes the page of p, a byte of file's contents, private to this process
// (a byte rewritten in place), so that a change of a mapped file cannot
// alter the byte afterwards, and keeps that page from being given back.
void pin_byte(input_file *file, char *p);

// Records that the bytes of a side's contents from p on may be rewritten
// in place: their pages are never given back.
void keep_pages_from(input_file *file, const char *p);

// Gives back the pages of a mapped side that lie wholly within [from, to)
// and were never written here: the process's copy goes, and a later read
// maps the file's page again from the page cache.  Nothing for contents
// that are not mapped.  Safe at any time no thread reads the range for
// the data it held, as the data comes back unchanged.
void drop_clean_pages(const input_file &file, const char *from, const char *to);


// Reads the rest of a side into its one contiguous buffer.
void slurp(input_file *file);

// With side 0 read whole, maps side 1 and compares it in place, or, when
// it cannot be mapped, streams it through a small buffer while its bytes
// equal side 0's.  True when side 1 turned out identical; it
// then holds no storage and is to share side 0's.  Otherwise side 1 holds
// every byte read so far, as slurp would have left it midway, and slurp
// is to continue.  *equal_bytes is set to a length of the start known to
// be equal on both sides (possibly 0).
bool read_if_identical(input_file *side0, input_file *side1, size_t *equal_bytes);

// For two large regular files of one size that need no output when
// identical: compares them block by block without reading them into
// memory.  True when they are identical; side 0 then holds only its last
// lines (at least lines_needed whole lines, or the whole file), side 1
// holds nothing and is to share side 0's storage, and *lines_before is
// the number of lines before those held.  False leaves both records as
// they were.
bool read_tail_if_identical(input_file *side0, input_file *side1, lin lines_needed,
                            lin *lines_before);

// Completes a missing last newline, zeroes the word after the data and,
// with strip_trailing_cr, drops each carriage return before a newline.
void prepare_text(input_file *file);

// Drops each carriage return before a newline from data[0, used), which
// ends in a newline, moving the bytes after it down; returns the new
// length and sets *first_changed to the offset the rewrite began at (every
// byte before it is as it was; the returned length when nothing was
// rewritten).  With threads > 1 and
// used >= least_bytes the data is scanned and rewritten in parts on
// threads (carriage_returns.cc); the bytes are the same either way.
size_t strip_carriage_returns(char *data, size_t used, int threads, size_t least_bytes,
                              size_t *first_changed);

// Reads both sides whole and sets prefix_stop, suffix_start, the prefix
// line slots and the first line-table sizes of both records.
void find_identical_ends(input_file sides[2]);

#include "newlines.h" // count_newlines

// Estimated number of lines in size bytes, given lines lines in bytes
// bytes; never below 6.
lin guess_lines(lin lines, lin bytes, lin size);

// Builds the class table, splits and classes both sides (side 0 first),
// sets class_limit on both and releases the table.
void build_line_classes(input_file sides[2]);

// Splits the middle of one side into lines and classes them; records the
// suffix line starts needed for context.  Needs the class table, so it is
// only called from build_line_classes.
void find_and_hash_each_line(input_file *file);

// Records the suffix lines the output may show after the compared_line_count
// compared lines of a side (p: the start of the first of them), growing the
// table as needed, and stores the table, its size and the classes in the
// record.
void finish_line_table(input_file *file, const char **line_starts, lin allocated, lin *classes,
                       const char *p);

// Loads the byte tables of the one-thread loop's hash (white space, case,
// tab expansion) for the current locale.
void load_class_byte_tables();

// The one-thread loop's hash of the line at line under ignore_case and
// ignore_white_space, which the byte tables must hold; returns the position
// just past its newline.
const char *hash_line_as_classed(const char *line, uint64_t *hash);

// One step of the line hash: every byte that counts goes through it.
inline uint64_t hash_step(uint64_t h, unsigned char c)
{
  return ((h << 7) | (h >> 57)) + c;
}

// Splits and classes the middles of both sides on several threads, under
// every white-space and case option; the classes are those
// find_and_hash_each_line gives, number for number.  False, with nothing
// done, when the pair is too small for threads, has more lines than
// threaded_line_limit, or only one thread is to be used.
bool class_lines_on_threads(input_file sides[2]);

// The same with a given thread count and least middle size (both sides'
// middles together), which the thread settings otherwise choose.
bool class_lines_in_parts(input_file sides[2], int threads, size_t least_bytes);

// The most lines (both sides) the threaded classing takes; a pair of more
// goes to the one-thread loop.  2^32 - 2 (its line indexes are 32-bit);
// tests lower it to reach the limit on small inputs.
extern uint64_t threaded_line_limit;

// Whether the tables of a pair take the forms they take under an
// address-space limit (the threaded classing's tags only until widened
// and its shards' lists and tables a group at a time, on one thread too;
// line tables parked by releasing them), on pairs of any size: tests set
// it to reach them.
extern bool lean_as_if_limited;
// Whether the tables take those forms: under an address-space limit, or
// with the test setting.
bool lean_tables_wanted();

// Entry n is 2^n minus the largest prime below 2^n.
extern const unsigned char prime_offset[64];

// Whether the output style keeps the newline appended to a last line.
inline bool ed_like_style()
{
  return output_style == style_ed || output_style == style_forward_ed;
}
