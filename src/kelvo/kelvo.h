// kelvo's shared records, process-wide settings and the routines that one
// group of the program calls in another.
//
// The groups: front/ (entry, options, directories, exclusion), input/
// (reading, identical ends, line classes), engine/ (search, noise
// reduction, pipeline and change list), output/ (sink, hunk walker and one
// unit per listing format).  Routines private to a group are declared in
// that group's own header.
//
// Numbers: line counts, line indexes and file offsets are signed 64-bit
// (lin); byte sizes are unsigned 64-bit.  Line index 0 is the first line
// after the identical prefix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <regex.h>
#include <sys/stat.h>
#include <vector>

using lin = int64_t;
using word = uint64_t;
constexpr lin LIN_MAX = INT64_MAX;

// ---------------------------------------------------------------- settings

enum output_style_t {
  style_unset = 0,
  style_normal = 1,
  style_context = 2,
  style_unified = 3,
  style_ed = 4,
  style_forward_ed = 5,
  style_rcs = 6,
  style_ifdef = 7,
  style_side_by_side = 8,
};

// White-space modes; tab expansion and trailing space combine as bits
// while the mode is below ws_space_change.
enum ws_mode_t {
  ws_none = 0,
  ws_tab_expansion = 1,
  ws_trailing = 2,
  ws_tab_and_trailing = 3,
  ws_space_change = 4,
  ws_all = 5,
};

// A list of -F or -I patterns and the pattern they compile to.  A list
// whose compiled pattern has no fast-match table is inactive.
struct regexp_list {
  char *pattern_text;
  size_t text_length;
  size_t text_allocated;
  bool has_several;
  struct re_pattern_buffer *compiled;
};

struct exclude; // the exclusion set, front/exclude.cc

extern output_style_t output_style;
extern lin context;
extern lin horizon_lines;
extern lin tabsize;
extern lin width;
extern bool expand_tabs;
extern bool initial_tab;
extern bool suppress_blank_empty;
extern bool left_column;
extern bool suppress_common_lines;
extern bool merjo_merge_assist;
extern lin merjo_half_width;
extern lin merjo_column2_offset;
extern bool paginate;
extern const char *file_label[2];
extern char *switch_string;
extern const char *time_format;
extern bool text;
extern bool brief;
extern bool ignore_case;
extern bool ignore_blank_lines;
extern ws_mode_t ignore_white_space;
extern bool strip_trailing_cr;
extern bool ignore_file_name_case;
extern bool no_dereference_symlinks;
extern bool new_file;
extern bool unidirectional_new_file;
extern bool recursive;
extern bool report_identical_files;
extern bool minimal;
extern bool speed_large_files;
// The search that finds the change list: the default one (with minimal,
// -d), or the patience or histogram search, which match rare common lines
// first and search the stretches between them the default way.
enum class search_algorithm { standard, patience, histogram };
extern search_algorithm algorithm;
// The texts of --anchored: a line beginning with one of them that occurs
// once on each side is matched before any search.
extern std::vector<const char *> anchored_texts;
// --indent-heuristic: the placement of sliding blocks by the indentation
// around them.
extern bool indent_heuristic;
// The least horizon_lines with indent_heuristic: the placing of a run
// reads up to this many lines above the lowest place it can take.
constexpr lin indent_heuristic_horizon = 128;
extern const char *starting_file;
extern struct exclude *excluded;
extern struct regexp_list function_regexp_list;
extern struct re_pattern_buffer function_regexp;
extern struct regexp_list ignore_regexp_list;
extern struct re_pattern_buffer ignore_regexp;
// Group formats indexed by hunk_class (unchanged, old, new, changed) and
// line formats indexed by unchanged, old, new.
extern const char *group_format[4];
extern const char *line_format[3];
extern bool no_kelvo_means_no_output;
extern bool files_can_be_treated_as_binary;

// True when a compiled pattern of a list is in force.
inline bool regexp_active(const struct re_pattern_buffer &re)
{
  return re.fastmap != nullptr;
}

// ---------------------------------------------------------------- records

// Descriptor codes of input_file::fd besides an open descriptor.
constexpr int fd_absent = -1;
constexpr int fd_pending = -2;
// fd_failed: -3 - errno.
inline int fd_failed(int errnum)
{
  return -3 - errnum;
}
inline int fd_failed_errno(int fd)
{
  return -3 - fd;
}

struct input_file {
  int fd;
  const char *file_name;
  struct stat status;

  word *contents; // word-aligned; after the data a zero word
  size_t contents_allocated;
  size_t contents_used;

  // line_starts[k] for line_starts_origin <= k <= known_line_count.
  const char **line_starts;
  lin line_starts_origin;
  lin compared_line_count;
  lin known_line_count;
  lin line_starts_allocated;

  const char *prefix_stop;
  lin prefix_line_count;
  const char *suffix_start;

  lin *line_classes;
  lin *kept_classes;
  lin *kept_to_real;
  // kept_to_real in 32 bits instead (it is then null), for a large pair
  // whose lines fit.
  uint32_t *kept_to_real32;
  lin kept_count;
  char *change_marks; // valid at indexes -1 .. compared_line_count

  bool lacks_final_newline;
  bool at_eof;
  lin class_limit;

  // Of mapped contents: the pages from the one holding byte clean_below
  // on, and the page of byte pinned_at when pinned, may hold bytes written
  // here; every other page only mirrors the file and can be given back
  // (drop_clean_pages).  All zero (nothing can be given back) otherwise.
  size_t clean_below;
  size_t pinned_at;
  bool pinned;

  // Of a side whose file was mapped for this pair: the file's status then,
  // to tell a file rewritten in place while its pages were still read
  // (end_if_mapped_inputs_changed).
  bool was_mapped;
  struct stat mapped_status;
};

inline const char *contents_bytes(const input_file &f)
{
  return reinterpret_cast<const char *>(f.contents);
}

struct file_pair {
  input_file sides[2];
  struct file_pair *parent;
};

// The pair being compared, copied in before the search; read by the
// search and the output units.
extern input_file files[2];

struct edit_run {
  edit_run *next;
  lin insert_count;
  lin delete_count;
  lin old_line;
  lin new_line;
  bool ignorable;
};

enum hunk_class {
  unchanged_class = 0,
  old_class = 1,
  new_class = 2,
  changed_class = 3,
};

// ------------------------------------------------------- front (front/)

int compare_files(file_pair *parent, const char *name0, const char *name1);
const char *file_type(const struct stat *status);
void set_mtime_to_now(struct stat *status);
char *find_dir_file_pathname(const char *dir, const char *file);
char *file_name_concat(const char *dir, const char *name);
int kelvo_dirs(file_pair *pair, int (*handle_entry)(file_pair *, const char *, const char *));
[[noreturn]] void fatal(const char *message);
[[noreturn]] void pfatal_with_name(const char *name);
void perror_with_name(const char *name);
void check_stdout();

// ------------------------------------------------------- input (input/)

bool read_files(input_file sides[2], bool treat_as_binary);
void file_block_read(input_file *file, size_t size);
bool lines_differ(const char *line1, const char *line2);
// Releases a side's contents, mapped or allocated; contents is null after.
void release_contents(input_file *file);
// The middles of both line tables of a large pair given back while only
// the classes are read (input/park.cc).  park_line_starts returns false,
// with nothing done, for a pair too small for it; unpark_line_starts
// writes every start back as it was.
struct parked_starts {
  const char **first[2]; // the first entry given back
  const char **kept[2];  // its start and that of every page after it
  size_t pages[2];
  // Of a table released whole (under an address-space limit, where pages
  // given back still count): the index of first[] in it, and its entries
  // outside those pages, which a fresh table takes again.
  lin first_index[2];
  const char **edges[2];
};
bool park_line_starts(input_file sides[2], parked_starts *parked);
void unpark_line_starts(input_file sides[2], parked_starts *parked);
// Gives back the pages of both sides' mapped contents that were only read
// (a later read maps them again from the page cache); see input/input_mapping.cc.
void drop_clean_pages(const input_file sides[2]);
// Compares size bytes of two regular files from their starts, in place,
// on up to threads threads, and counts the newlines of the first when
// newlines is not null.  Returns 1 when they differ, 0 when they are the
// same, -1 when they could not be mapped (then nothing is counted and the
// caller reads them).  A file truncated meanwhile ends the process with
// its read error (input/input_mapping.cc).
int compare_mapped_files(int fd0, const char *name0, int fd1, const char *name1, size_t size,
                         int threads, size_t *newlines);
// Ends the process with "NAME: file changed while it was compared" and
// status 2 when the file of a side mapped for this pair has another size,
// modification or status-change time than when it was mapped: its pages
// read since may hold bytes of a newer version than those compared.
void end_if_mapped_inputs_changed(const input_file sides[2]);

// ------------------------------------------------------ engine (engine/)

int kelvo_2_files(file_pair *pair);

// ------------------------------------------------------ output (output/)

extern FILE *outfile;

void setup_output(const char *name0, const char *name1, bool recursive);
void begin_output();
void finish_output();
void message(const char *format, const char *a, const char *b);
void message5(const char *format, const char *a, const char *b, const char *c, const char *d);
void print_message_queue();

hunk_class analyze_hunk(edit_run *hunk, lin *first0, lin *last0, lin *first1, lin *last1);
void *zalloc(size_t size);
char *concat(const char *a, const char *b, const char *c);

void print_normal_script(edit_run *script);
void print_context_script(edit_run *script, bool unified);
void print_context_header(input_file inf[2], const char *const names[2], bool unified);
void print_ed_script(edit_run *script);
void pr_forward_ed_script(edit_run *script);
void print_rcs_script(edit_run *script);
void print_ifdef_script(edit_run *script);
void print_merjo_script(edit_run *script);
