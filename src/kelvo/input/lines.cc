// The line table and the equivalence classes of one pair.  Every line of
// the middle (between the identical prefix and suffix) of both sides gets
// a class number, the same for two lines exactly when they count as equal
// under ignore_case and ignore_white_space; the edit-script search then
// compares numbers only.  Classes are found through a chained hash table
// whose chains are walked from the head, new records going to the head:
// with the ignore options equality is not transitive, so the order is
// part of the result.  Bucket -1 holds incomplete last lines, which equal
// only each other.
//
// The hash loop is instantiated once per white-space mode and case flag,
// so the per-byte work has no mode tests; ws_none is a bare rotate-add.
// Each middle line is hashed once; text is compared only on equal hashes,
// bytes before lines_differ.  Of the suffix only the lines the output may
// show are split.  Tables grow by doubling (large ones on huge pages, as
// every large block is; the class records and bucket heads are read at
// random places, where that counts most).  Behind the
// sweep, every few megabytes, the pages of a mapped input are given back
// (those of side 0 too while side 1 is swept), so that the file need not
// be resident all at once; the lines compared again later are read again.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "input.h"
#include "threads.h"
#include "xalloc.h"

const unsigned char prime_offset[64] = {
    0,  0,  1,  1,   3,  1,  3,  1,   5,  3,   3,  9,  3,  1,  3,  19, 15, 1, 5,  1,  3,  9,
    3,  15, 3,  39,  5,  39, 57, 3,   35, 1,   5,  9,  41, 31, 5,  25, 45, 7, 87, 21, 11, 57,
    17, 55, 21, 115, 59, 81, 27, 129, 47, 111, 33, 55, 5,  13, 27, 55, 93, 1, 57, 25};

namespace
{

struct line_class {
  lin chain_next;
  uint64_t line_hash;
  const char *first_byte;
  size_t byte_length;
};

line_class *equivs;
lin equivs_index;
lin equivs_alloc;
lin *buckets; // addressed from -1
uint64_t nbuckets;

// Side 0 while side 1 is classed, else null.
const input_file *earlier_side;

// The sweep gives back the pages behind it every this many bytes; every
// page under the setting that sends small inputs through the large-input
// code.
ptrdiff_t drop_stride()
{
  static const ptrdiff_t stride = threads_forced_on_small_inputs() ? 4096 : ptrdiff_t{8} << 20;
  return stride;
}

bool white_space_byte[256];
unsigned char lower_byte[256];

// What a byte does to the column under tab expansion; other_space is
// white space that only advances it.
enum class byte_kind : unsigned char { plain, tab, blank, backspace, carriage_return, other_space };
byte_kind kind_of_byte[256];

// Runs of more expanded blanks than this are hashed by their length in
// one step, so that a huge tabsize cannot make hashing crawl.  Lines that
// are equal under tab expansion expand to the same runs, so they still
// hash alike.
constexpr uint64_t blank_run_limit = 64;

template <bool fold> inline unsigned char let_through(unsigned char c)
{
  return fold ? lower_byte[c] : c;
}

inline uint64_t hash_blanks(uint64_t h, uint64_t n)
{
  if (n <= blank_run_limit) {
    for (; n; n--)
      h = hash_step(h, ' ');
    return h;
  }
  return hash_step(h, ' ') ^ (n * 0x9e3779b97f4a7c15u);
}

// The column after a byte or a tab of r columns; 0 when it overflows.
inline lin advance_column(lin column, lin r)
{
  lin next;
  return __builtin_add_overflow(column, r, &next) ? 0 : next;
}

// Whether the white space starting at p runs to the newline; *run_end is
// set to the first byte after the run.
inline bool trailing_run(const unsigned char *p, const unsigned char **run_end)
{
  while (*p != '\n' && white_space_byte[*p])
    p++;
  *run_end = p;
  return *p == '\n';
}

// Hashes the line at p under one white-space mode; returns the position
// just past its newline.
template <ws_mode_t mode, bool fold> const char *hash_line(const char *line, uint64_t *hash)
{
  const unsigned char *p = reinterpret_cast<const unsigned char *>(line);
  uint64_t h = 0;
  unsigned char c;
  if constexpr (mode == ws_none) {
    while ((c = *p++) != '\n')
      h = hash_step(h, let_through<fold>(c));
  } else if constexpr (mode == ws_all) {
    while ((c = *p++) != '\n')
      if (!white_space_byte[c])
        h = hash_step(h, let_through<fold>(c));
  } else if constexpr (mode == ws_space_change) {
    for (;;) {
      c = *p++;
      if (white_space_byte[c]) {
        while (c != '\n' && white_space_byte[c])
          c = *p++;
        if (c == '\n')
          break;
        h = hash_step(h, ' ');
      }
      h = hash_step(h, let_through<fold>(c));
    }
  } else if constexpr (mode == ws_trailing) {
    const unsigned char *interior = p; // bytes before it are known not trailing
    while ((c = *p++) != '\n') {
      if (white_space_byte[c] && p > interior && trailing_run(p, &interior)) {
        p = interior + 1;
        break;
      }
      h = hash_step(h, let_through<fold>(c));
    }
  } else {
    // ws_tab_expansion and ws_tab_and_trailing: tabs become blanks up to
    // the next tab stop; blanks are hashed by runs.  Ordinary bytes take
    // the first test.
    constexpr bool trailing = mode == ws_tab_and_trailing;
    const unsigned char *interior = p;
    lin column = 0;
    uint64_t blanks = 0;
    while ((c = *p++) != '\n') {
      const byte_kind kind = kind_of_byte[c];
      if (kind == byte_kind::plain) {
        if (blanks) {
          h = hash_blanks(h, blanks);
          blanks = 0;
        }
        column = advance_column(column, 1);
        h = hash_step(h, let_through<fold>(c));
        continue;
      }
      if (trailing && kind != byte_kind::backspace && p > interior && trailing_run(p, &interior)) {
        p = interior + 1;
        break;
      }
      if (kind == byte_kind::tab) {
        lin r = tabsize - column % tabsize;
        blanks += static_cast<uint64_t>(r);
        column = advance_column(column, r);
        continue;
      }
      if (kind == byte_kind::blank) {
        blanks++;
        column = advance_column(column, 1);
        continue;
      }
      if (blanks) {
        h = hash_blanks(h, blanks);
        blanks = 0;
      }
      if (kind == byte_kind::backspace)
        column = column ? column - 1 : 0;
      else if (kind == byte_kind::carriage_return)
        column = 0;
      else
        column = advance_column(column, 1);
      h = hash_step(h, let_through<fold>(c));
    }
    if (blanks)
      h = hash_blanks(h, blanks);
  }
  *hash = h;
  return reinterpret_cast<const char *>(p);
}

// Doubles the line table, prefix slots included; classes too when given.
void grow_tables(const char ***line_starts, lin origin, lin *allocated, lin **classes)
{
  constexpr lin limit = INT64_MAX / 8;
  lin old = *allocated;
  if (old >= INT64_MAX / 3 || 2 * old - origin >= limit || old - origin >= limit)
    xalloc_die();
  lin grown = 2 * old - origin;
  const char **base = *line_starts + origin;
  base = static_cast<const char **>(
      xnrealloc(base, static_cast<size_t>(grown - origin), sizeof *base));
  *line_starts = base - origin;
  if (classes)
    *classes =
        static_cast<lin *>(xnrealloc(*classes, static_cast<size_t>(grown), sizeof **classes));
  *allocated = grown;
}

// Makes room for more class records: twice as many, or, when that much
// cannot be had (an address-space limit), an eighth more, then less.
void grow_equivs()
{
  if (equivs_alloc >= INT64_MAX / 64)
    xalloc_die();
  for (lin more = equivs_alloc; more >= 1024 || more == equivs_alloc; more /= 8) {
    const lin grown = equivs_alloc + std::max<lin>(more, 1024);
    void *p = realloc(equivs, static_cast<size_t>(grown) * sizeof *equivs);
    if (p) {
      equivs = static_cast<line_class *>(p);
      advise_huge_pages(p, static_cast<size_t>(grown) * sizeof *equivs);
      equivs_alloc = grown;
      return;
    }
  }
  xalloc_die();
}

// A line hashed ahead of its classing, with its bucket being fetched.
struct hashed_line {
  const char *start;
  size_t length;
  uint64_t hash;
  lin *bucket;
};

// The class of a hashed line: the first record of its chain that it
// equals, or a new record put at the head of the chain.
template <ws_mode_t mode, bool fold> lin line_class_of(const hashed_line &l)
{
  lin cl;
  for (cl = *l.bucket; cl; cl = equivs[cl].chain_next) {
    const line_class &e = equivs[cl];
    if (e.line_hash != l.hash)
      continue;
    if (e.byte_length == l.length) {
      if (memcmp(e.first_byte, l.start, l.length) == 0)
        return cl;
      if ((fold || mode != ws_none) && !lines_differ(e.first_byte, l.start))
        return cl;
    } else if (mode != ws_none && !lines_differ(e.first_byte, l.start)) {
      return cl;
    }
  }
  cl = equivs_index++;
  if (cl == equivs_alloc)
    grow_equivs();
  equivs[cl] = {*l.bucket, l.hash, l.start, l.length};
  *l.bucket = cl;
  return cl;
}

// Lines are hashed this many ahead of their classing, so that the random
// reads overlap instead of stalling one after the other: a line's bucket
// head is fetched when it is hashed, its first chain record half-way to
// its classing, and a quarter of the way before it what the chain walk
// reads next (the text of a record with the same hash, or the second
// record).  The fetches are hints only; the classing order is unchanged.
constexpr int lines_ahead = 32;

template <ws_mode_t mode, bool fold> void split_and_class(input_file *file)
{
  const char *p = file->prefix_stop;
  const char *const suffix = file->suffix_start;
  const char *const end = contents_bytes(*file) + file->contents_used;
  const bool keeps_appended = output_style == style_ed || output_style == style_forward_ed;
  const bool incomplete_apart =
      file->lacks_final_newline && !keeps_appended && (mode == ws_none || mode == ws_tab_expansion);
  const char **line_starts = file->line_starts;
  const lin origin = file->line_starts_origin;
  lin allocated = file->line_starts_allocated;
  lin *classes = static_cast<lin *>(xnmalloc(static_cast<size_t>(allocated), sizeof(lin)));
  lin line = 0;

  hashed_line ring[lines_ahead];
  int pending = 0;
  const char *dropped = p;
  auto hash_into = [&](hashed_line &l) {
    l.start = p;
    p = hash_line<mode, fold>(p, &l.hash);
    l.length = p - 1 - l.start;
    l.bucket = incomplete_apart && p == end ? &buckets[-1] : &buckets[l.hash % nbuckets];
    __builtin_prefetch(l.bucket);
  };
  while (pending < lines_ahead && p < suffix)
    hash_into(ring[pending++]);
  for (unsigned next = 0; pending > 0; next = (next + 1) % lines_ahead) {
    const hashed_line &soon = ring[(next + lines_ahead / 2) % lines_ahead];
    if (pending > lines_ahead / 2 && *soon.bucket)
      __builtin_prefetch(&equivs[*soon.bucket]);
    const hashed_line &nearer = ring[(next + lines_ahead / 4) % lines_ahead];
    if (pending > lines_ahead / 4) {
      if (lin head = *nearer.bucket) {
        const line_class &e = equivs[head];
        if (e.line_hash == nearer.hash)
          __builtin_prefetch(e.first_byte);
        else if (e.chain_next)
          __builtin_prefetch(&equivs[e.chain_next]);
      }
    }
    hashed_line &l = ring[next];
    if (l.start - dropped >= drop_stride()) {
      drop_clean_pages(*file, dropped, l.start);
      if (earlier_side)
        drop_clean_pages(*earlier_side, earlier_side->prefix_stop, earlier_side->suffix_start);
      dropped = l.start;
    }
    lin cl = line_class_of<mode, fold>(l);
    if (line == allocated)
      grow_tables(&line_starts, origin, &allocated, &classes);
    line_starts[line] = l.start;
    classes[line] = cl;
    line++;
    if (p < suffix)
      hash_into(l);
    else
      pending--;
  }
  file->compared_line_count = line;
  finish_line_table(file, line_starts, allocated, classes, p);
}

template <bool fold> void split_and_class_mode(input_file *file)
{
  switch (ignore_white_space) {
  case ws_none:
    return split_and_class<ws_none, fold>(file);
  case ws_tab_expansion:
    return split_and_class<ws_tab_expansion, fold>(file);
  case ws_trailing:
    return split_and_class<ws_trailing, fold>(file);
  case ws_tab_and_trailing:
    return split_and_class<ws_tab_and_trailing, fold>(file);
  case ws_space_change:
    return split_and_class<ws_space_change, fold>(file);
  case ws_all:
    return split_and_class<ws_all, fold>(file);
  }
}

} // namespace

void load_class_byte_tables()
{
  for (int c = 0; c < 256; c++) {
    white_space_byte[c] = isspace(c) != 0;
    lower_byte[c] = static_cast<unsigned char>(tolower(c));
  }
  white_space_byte[static_cast<unsigned char>('\n')] = true;
  for (int c = 0; c < 256; c++)
    kind_of_byte[c] = c == '\t'             ? byte_kind::tab
                      : c == ' '            ? byte_kind::blank
                      : c == '\b'           ? byte_kind::backspace
                      : c == '\r'           ? byte_kind::carriage_return
                      : white_space_byte[c] ? byte_kind::other_space
                                            : byte_kind::plain;
}


void finish_line_table(input_file *file, const char **line_starts, lin allocated, lin *classes,
                       const char *p)
{
  const char *const end = contents_bytes(*file) + file->contents_used;
  const bool keeps_appended = output_style == style_ed || output_style == style_forward_ed;
  const lin origin = file->line_starts_origin;
  lin line = file->compared_line_count;
  // The suffix lines the output may show; one more start than lines.
  for (lin i = 0;; i++) {
    if (line == allocated)
      grow_tables(&line_starts, origin, &allocated, nullptr);
    if (p == end) {
      line_starts[line] = file->lacks_final_newline && !keeps_appended ? p - 1 : p;
      break;
    }
    line_starts[line] = p;
    if (i >= context && no_kelvo_means_no_output)
      break;
    line++;
    p = static_cast<const char *>(memchr(p, '\n', end - p)) + 1;
  }
  file->known_line_count = line;
  file->line_starts = line_starts;
  file->line_starts_allocated = allocated;
  file->line_classes = classes;
}

const char *hash_line_as_classed(const char *line, uint64_t *hash)
{
  if (ignore_case) {
    switch (ignore_white_space) {
    case ws_none:
      return hash_line<ws_none, true>(line, hash);
    case ws_tab_expansion:
      return hash_line<ws_tab_expansion, true>(line, hash);
    case ws_trailing:
      return hash_line<ws_trailing, true>(line, hash);
    case ws_tab_and_trailing:
      return hash_line<ws_tab_and_trailing, true>(line, hash);
    case ws_space_change:
      return hash_line<ws_space_change, true>(line, hash);
    case ws_all:
      return hash_line<ws_all, true>(line, hash);
    }
  }
  switch (ignore_white_space) {
  case ws_none:
    return hash_line<ws_none, false>(line, hash);
  case ws_tab_expansion:
    return hash_line<ws_tab_expansion, false>(line, hash);
  case ws_trailing:
    return hash_line<ws_trailing, false>(line, hash);
  case ws_tab_and_trailing:
    return hash_line<ws_tab_and_trailing, false>(line, hash);
  case ws_space_change:
    return hash_line<ws_space_change, false>(line, hash);
  case ws_all:
    return hash_line<ws_all, false>(line, hash);
  }
  return hash_line<ws_none, false>(line, hash);
}

void find_and_hash_each_line(input_file *file)
{
  if (ignore_case)
    split_and_class_mode<true>(file);
  else
    split_and_class_mode<false>(file);
}

// Gives back the room of a side's tables past its lines, under an
// address-space limit: a table estimated a little short doubles and would
// hold the room of nearly as many lines again for the rest of the run.
// Shrinking a block keeps its place, so nothing is copied.
static void fit_line_tables(input_file *file)
{
  const lin origin = file->line_starts_origin;
  const lin starts = file->known_line_count + 1;
  if (starts >= file->line_starts_allocated)
    return;
  if (void *p = realloc(file->line_starts + origin, size_t(starts - origin) * sizeof(char *))) {
    file->line_starts = static_cast<const char **>(p) - origin;
    file->line_starts_allocated = starts;
  }
  const lin classes = std::max<lin>(file->compared_line_count, 1);
  if (void *p = realloc(file->line_classes, size_t(classes) * sizeof(lin)))
    file->line_classes = static_cast<lin *>(p);
}

void build_line_classes(input_file sides[2])
{
  load_class_byte_tables();
  if (class_lines_on_threads(sides))
    return;
  lin wanted = sides[0].line_starts_allocated + sides[1].line_starts_allocated + 1;
  if (wanted >= INT64_MAX / 32)
    xalloc_die();
  // A record for every line, unless that much cannot be had: then fewer,
  // grown as classes appear (a pair of mostly equal sides needs about
  // half).  Under an address-space limit, records for side 0's lines
  // first, so that the tables of side 1 still fit beside them.  The
  // classes found are the same either way.
  equivs_alloc = address_space_limited() ? sides[0].line_starts_allocated + 1 : wanted;
  while (!(equivs = static_cast<line_class *>(
               try_nmalloc(static_cast<size_t>(equivs_alloc), sizeof *equivs)))) {
    if (equivs_alloc <= 1024)
      xalloc_die();
    equivs_alloc = std::max<lin>(equivs_alloc / 2, 1024);
  }
  equivs_index = 1;

  int n = 9;
  while ((uint64_t{1} << n) < static_cast<uint64_t>(equivs_alloc / 3))
    n++;
  nbuckets = (uint64_t{1} << n) - prime_offset[n];
  if (nbuckets >= static_cast<uint64_t>(INT64_MAX) / 8)
    xalloc_die();
  lin *heads = static_cast<lin *>(xcalloc(nbuckets + 1, sizeof *heads));
  buckets = heads + 1;

  find_and_hash_each_line(&sides[0]);
  earlier_side = &sides[0];
  find_and_hash_each_line(&sides[1]);
  earlier_side = nullptr;
  sides[0].class_limit = sides[1].class_limit = equivs_index;

  free(equivs);
  free(heads);
  equivs = nullptr;
  buckets = nullptr;
  if (address_space_limited())
    for (int f = 0; f < 2; f++)
      fit_line_tables(&sides[f]);
}
