// kelvo3's records, settings and the routines its units call in each other.
//
// The pipeline: the driver (options.cc, main.cc) runs kelvo twice through
// read_kelvo (run_kelvo.cc); process_kelvo (listing.cc) parses each normal
// listing in place into a list of two_way_block records; make_3way_kelvo
// (blocks.cc) merges both lists into three_way_block regions; one of the
// outputs (out_listing.cc, out_edscript.cc, out_merge.cc) writes them.
// Records come from record_alloc (records.cc); stdin_copy.cc keeps MYFILE
// readable twice when it is standard input.
//
// Files are numbered by slot: slot 0 is MYFILE, slot 2 the common file
// given second to both kelvo runs, slot 1 the remaining operand.  The
// outputs translate slots to operands (0 MYFILE, 1 OLDFILE, 2 YOURFILE).
//
// Line texts are never copied: every recorded line is a pointer and a size
// into a listing buffer, and the buffers live until the process exits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

using lin = int64_t;

// Control kinds of a two-way hunk, continued by the three-way kinds.  The
// odd_slot_* kinds are consecutive: only slot k stands apart in
// odd_slot_0 + k.
enum kelvo_kind : int32_t {
  kind_invalid = 0,
  kind_add = 1,
  kind_change = 2,
  kind_delete = 3,
  all_distinct = 4,
  odd_slot_0 = 5,
  odd_slot_1 = 6,
  odd_slot_2 = 7,
};

// Lines first..last, 1-based and inclusive; an empty span has last =
// first - 1 and sits after line last.
struct line_span {
  lin first;
  lin last;
};

inline lin span_count(const line_span &s)
{
  return s.last - s.first + 1;
}

// One hunk of one kelvo run: index 0 is the run's first file, index 1 the
// common file.  The arrays of an empty span are null.
struct two_way_block {
  line_span span[2];
  const char **line_text[2];
  uint64_t *line_size[2];
  two_way_block *next;
};

// One region of the common file where slot 0 or slot 1 differs from it,
// with the lines of all three files, indexed by slot.
struct three_way_block {
  kelvo_kind kind;
  line_span span[3];
  const char **line_text[3];
  uint64_t *line_size[3];
  three_way_block *next;
};

// ---------------------------------------------------------------- settings

extern bool text;              // -a: pass "-a" to kelvo
extern bool strip_trailing_cr; // pass "--strip-trailing-cr" to kelvo
extern bool show_2nd;          // show OLDFILE inside conflicts; act on "old" regions
extern bool flagging;          // bracket conflicts with marker lines
extern bool overlap_only;      // leave out regions only YOURFILE changed
extern bool simple_only;       // leave out regions where all three differ
extern bool finalwrite;        // end an ed script with "w\nq\n"
extern bool merge;             // write the merged file
extern bool initial_tab;       // listing lines start with a tab
extern bool edscript;          // an ed script is written
// The words of --algorithm, --anchored and --(no-)indent-heuristic in
// command-line order, passed to kelvo as they are.
extern std::vector<const char *> search_words;
extern const char *kelvo_program;
extern const char *labels[3];

// ---------------------------------------------------------------- storage

// Zero-filled room for count records of the given size, kept until the
// process exits (null for a count of 0).  Stops with "memory exhausted"
// when the size overflows or memory runs out.
void *record_alloc(size_t count, size_t size);
// Frees every record at once, for a driver that parses many listings in
// one process (the fuzz targets); the programs never call it.
void release_records();
template <typename T> T *record_array(lin count)
{
  return static_cast<T *>(record_alloc(static_cast<size_t>(count), sizeof(T)));
}

// ---------------------------------------------------------------- driver

// The fatal routines: a translated message, or a name with the current
// system error text; both end the process with status 2.
[[noreturn]] void fatal(const char *message);
[[noreturn]] void perror_with_exit(const char *name);
// Closes standard output, ending with status 2 when anything went wrong.
void check_stdout();

// Parses the command line into the settings and returns the index of the
// first of the three operands.  Prints help or version text and exits when
// asked; usage errors exit 2.
int parse_kelvo3_options(int argc, char **argv);
// The common operand (1 OLDFILE or 2 YOURFILE) for the current settings,
// swapped away from "-"; stops when more than one operand is "-".
int choose_common_operand(char *const operands[3]);
// Fills operand_of_slot = (0, 3 - common, common) and its inverse.
void make_slot_tables(int common, int slot_of_operand[3], int operand_of_slot[3]);

// ---------------------------------------------------------------- reading

// Runs kelvo on the two names and hands back, in *buffer, its whole
// standard output; returns the end of the data.  Stops on any child
// failure.  The buffer is never freed.
char *read_kelvo(const char *name0, const char *name1, char **buffer);

// Runs kelvo and parses its listing into a list of hunks.
two_way_block *process_kelvo(const char *name0, const char *name1);
// Parses a whole normal listing held in begin..end (which ends with a
// newline) into a list of hunks pointing into it.
two_way_block *parse_kelvo_listing(const char *begin, const char *end);
kelvo_kind process_kelvo_control(const char **cursor, two_way_block *block);
const char *readnum(const char *p, lin *number);
const char *skipwhite(const char *p);
const char *scan_kelvo_line(const char *p, const char **text, uint64_t *size, const char *end,
                            char lead);

// ---------------------------------------------------------------- blocks

extern const three_way_block origin_block;

three_way_block *make_3way_kelvo(two_way_block *list0, two_way_block *list1);
three_way_block *using_to_kelvo3_block(two_way_block *using_[2], two_way_block *last_using[2],
                                       int low_slot, int high_slot, const three_way_block *prev);
three_way_block *create_kelvo3_block(lin low0, lin high0, lin low1, lin high1, lin low2, lin high2);
bool copy_stringlist(const char *const *from_text, const uint64_t *from_size, const char **to_text,
                     uint64_t *to_size, lin count);
bool compare_line_list(const char *const *text_a, const uint64_t *size_a, const char *const *text_b,
                       const uint64_t *size_b, lin count);
three_way_block *reverse_kelvo3_blocklist(three_way_block *head);

// ---------------------------------------------------------------- outputs

// What a region is in terms of operands: all three differ, or only
// MYFILE, only OLDFILE or only YOURFILE stands apart.
enum class region_case { all, mine, old, yours };
// The case of a region for the given slot table; stops on an unknown kind.
region_case classify_region(const three_way_block *b, const int operand_of_slot[3]);
// Whether the ed script and the merged file act on a region of this case,
// and whether they bracket it with conflict markers.
bool region_acted_on(region_case c);
bool region_bracketed(region_case c);
// Writes the lines of one slot of a region as recorded; returns false when
// the last line written lacks a newline.
bool write_region_lines(FILE *out, const char *prefix, const three_way_block *b, int slot);

void output_kelvo3(FILE *out, three_way_block *list, const int slot_of_operand[3],
                   const int operand_of_slot[3]);
bool output_kelvo3_edscript(FILE *out, three_way_block *list, const int slot_of_operand[3],
                            const int operand_of_slot[3], const char *label0, const char *label1,
                            const char *label2);
bool dotlines(FILE *out, const three_way_block *b, int slot);
void undotlines(FILE *out, bool leading_dot, lin first, lin count);

// MYFILE as the merge reads it: a descriptor and one buffer.  errnum is
// the error of the first failed read (0 when none).
struct merge_input {
  int fd;
  char *buffer;
  size_t size;
  size_t pos;
  size_t end;
  bool at_eof;
  int errnum;
};
void init_merge_input(merge_input *in, int fd);
bool output_kelvo3_merge(merge_input *in, FILE *out, three_way_block *list,
                         const int slot_of_operand[3], const int operand_of_slot[3],
                         const char *label0, const char *label1, const char *label2);
