// Moves across the pairs of one directory walk (--color-moved with colour
// on): a line deleted from one file of the tree and added to another is
// coloured as moved in both pairs' listings, which needs every pair's
// changed lines before the first pair is written.
//
// The walk runs once as usual (one at a time or on the workers of
// walk_pool.cc) with standard output and standard error held on a tape in
// memory: segments of a tag byte, a 64-bit length and the bytes, in the
// order they were written.  Besides the two streams (tags 1 and 2) and the
// places where the walk checks that its output was written (7), each
// comparison of a pair's contents is framed by a beginning (4: the names
// to compare it again) and an end (5: its status), and the listing of
// a pair sends its changed-line records (3, moved_lines.cc); a worker puts
// the same segments in its answers, which reach the tape in walk order.
// A pair without changed lines (equal files, a binary pair, a failed
// read) can have no moves: its marks are taken off again at its end.  The
// pairs are numbered in tape order, so the numbering, the moves and the
// output do not depend on the number of workers.  Then find_moved_across
// matches the records of the whole tree, and the tape is written out: a
// pair with lines moved across pairs is compared again with those lines
// known (on the walk's workers, started again, when there are many; they
// find a pair's moves by its names), every other segment is written as it
// was.  The exit status is the gathered walk's (or worse, should a pair
// compared again fail).
//
// Memory: the tape, about the size of the listing, plus 24 bytes per
// changed line.  Past tape_limit, the output of each further pair is let
// go (its beginning becomes 6) and the pair is compared again when
// written.  A pair that ended in trouble is never compared again: its
// messages and listing are written as gathered.  A fatal error while
// gathering writes out what the tape holds before its diagnostic, without
// allocating, so the listing up to the error is not lost.
// Without colour or --color-moved, with -q, or under pagination, none of
// this runs.
#include "walk_gather.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <unistd.h>
#include <vector>

#include "output/color.h"
#include "diag.h"
#include "i18n.h"
#include "output/moved_across.h"
#include "output/moved_lines.h"
#include "threads.h"
#include "walk_frames.h"
#include "walk_pool.h"

bool walk_gathering;

namespace
{

enum : char {
  tag_out = 1,
  tag_err = 2,
  tag_records = 3,
  tag_begin = 4,
  tag_end = 5,
  tag_begin_dropped = 6,
  tag_flush = 7,
};

// TESSARY_WALK_TAPE_BYTES replaces it, so that the tests reach it with
// small trees.
size_t tape_limit()
{
  static const long long forced = numeric_setting("TESSARY_WALK_TAPE_BYTES");
  return forced >= 0 ? static_cast<size_t>(forced) : size_t{32} << 20;
}

std::string tape;
size_t last_segment = SIZE_MAX; // of tag 1 or 2, which the next one of its tag extends
size_t pair_at = SIZE_MAX;      // the beginning of the pair being compared
bool pair_records_seen;         // and whether it sent its records
FILE *real_out, *real_err;

// Room first, so that an allocation that fails leaves the tape whole for
// the fatal path that writes it out.
void put_segment(int tag, const char *bytes, size_t size)
{
  tape.reserve(tape.size() + 1 + frame_word + size);
  if (last_segment != SIZE_MAX && tape[last_segment] == tag) {
    uint64_t n = get64(&tape[last_segment + 1]) + size;
    memcpy(&tape[last_segment + 1], &n, sizeof n);
  } else {
    last_segment = tag == tag_out || tag == tag_err ? tape.size() : SIZE_MAX;
    tape.push_back(static_cast<char>(tag));
    put64(tape, size);
  }
  tape.append(bytes, size);
}

bool tape_let_go; // the process is ending: the streams write through

void let_tape_go();

ssize_t tape_out(void *, const char *bytes, size_t size)
{
  if (tape_let_go || ending_process_here()) [[unlikely]] {
    let_tape_go();
    return static_cast<ssize_t>(fwrite(bytes, 1, size, real_out));
  }
  put_segment(tag_out, bytes, size);
  return static_cast<ssize_t>(size);
}

ssize_t tape_err(void *, const char *bytes, size_t size)
{
  if (tape_let_go || ending_process_here()) [[unlikely]] {
    let_tape_go();
    if (fcntl(STDOUT_FILENO, F_GETFL) >= 0)
      fflush(real_out);
    return static_cast<ssize_t>(fwrite(bytes, 1, size, real_err));
  }
  put_segment(tag_err, bytes, size);
  return static_cast<ssize_t>(size);
}

void send_records(const char *bytes, size_t size)
{
  walk_gather_mark(tag_records, bytes, size);
}

// Whether the end of a pair (its status) says trouble.
bool pair_troubled(const char *end)
{
  return static_cast<int64_t>(get64(end)) > 1;
}

// Past the limit, the streams of the pair just ended are let go: only its
// beginning (marked to be compared again), records and end stay.
void drop_pair_output()
{
  std::string kept;
  for (size_t pos = pair_at; pos < tape.size();) {
    char tag = tape[pos];
    size_t n = 1 + frame_word + get64(&tape[pos + 1]);
    if (tag != tag_out && tag != tag_err)
      kept.append(tape, pos, n);
    pos += n;
  }
  kept[0] = tag_begin_dropped;
  tape.resize(pair_at);
  tape += kept;
  last_segment = SIZE_MAX;
}

// Writes a stream segment as the walk would have written it.
void write_stream(int tag, const char *bytes, size_t size)
{
  if (tag == tag_out) {
    fwrite(bytes, 1, size, stdout);
    return;
  }
  if (fcntl(STDOUT_FILENO, F_GETFL) >= 0)
    fflush(stdout);
  fwrite(bytes, 1, size, stderr);
  fflush(stderr);
}

void restore_streams()
{
  // The real streams first: whatever the flush below leads to writes
  // there, never again to the tape being closed.
  FILE *out = stdout, *err = stderr;
  stdout = real_out;
  stderr = real_err;
  fflush(out);
  fclose(out);
  fclose(err);
  walk_gathering = false;
  moved_records_sink = nullptr;
}

// The process is ending while gathering (its fatal diagnostic is being
// written, from whatever was writing to the tape): what the tape holds is
// written out, once, and the held streams then write straight to the real
// ones.  Nothing here allocates, so that running out of memory reaches
// the user as one message after the listing so far.
void let_tape_go()
{
  if (tape_let_go)
    return;
  tape_let_go = true;
  stdout = real_out;
  stderr = real_err;
  for (size_t pos = 0; pos + 1 + frame_word <= tape.size();) {
    int tag = tape[pos];
    uint64_t n = get64(&tape[pos + 1]);
    if (n > tape.size() - pos - 1 - frame_word)
      break;
    if (tag == tag_out || tag == tag_err)
      write_stream(tag, &tape[pos + 1 + frame_word], n);
    pos += 1 + frame_word + n;
  }
}

// The process ends while gathering: the tape, then what the held streams
// still buffer.
void write_tape_at_the_end()
{
  FILE *out = stdout, *err = stderr;
  let_tape_go();
  if (out != real_out) {
    fflush(out);
    fflush(err);
  }
  walk_gathering = false;
  moved_records_sink = nullptr;
}

const char *take_text(const char *&p)
{
  uint64_t n = get64(p);
  p += frame_word;
  if (n == UINT64_MAX)
    return nullptr;
  const char *text = p;
  p += n + 1;
  return text;
}

// A pair to compare again: its parent and entry as its beginning gave
// them, and its lines moved across pairs.
struct again {
  file_pair parent;
  walk_entry entry;
  const moved_ranges *moves;
};

again read_again(const char *body, const moved_ranges *moves)
{
  const char *p = body;
  again a = {};
  for (int i = 0; i < 2; i++)
    a.parent.sides[i].file_name = take_text(p);
  a.entry.name0 = take_text(p);
  a.entry.name1 = take_text(p);
  for (int i = 0; i < 2; i++) {
    memcpy(&a.parent.sides[i].status, p, sizeof(struct stat));
    p += sizeof(struct stat);
  }
  a.moves = moves;
  return a;
}

// The moves of the pairs compared again, by their names, for the workers
// that compare them.
std::unordered_map<std::string, const moved_ranges *> moves_by_names;

std::string names_key(const char *const names[4])
{
  std::string key;
  for (int i = 0; i < 4; i++) {
    key.push_back(names[i] ? '\2' : '\1');
    if (names[i])
      key.append(names[i]).push_back('\0');
  }
  return key;
}

int compare_again(const again &a)
{
  moved_across_pairs = a.moves;
  int status = compare_files(const_cast<file_pair *>(&a.parent), a.entry.name0, a.entry.name1);
  moved_across_pairs = nullptr;
  return status;
}

} // namespace

bool walk_gathers_moves(const file_pair *pair)
{
  return !pair->parent && !walk_worker && !walk_gathering && color_output && !brief &&
         color_moved != moved_mode::no && !paginate;
}

int walk_with_moves_across(file_pair *pair, const std::function<int(file_pair *)> &walk)
{
  cookie_io_functions_t out_io = {nullptr, tape_out, nullptr, nullptr};
  cookie_io_functions_t err_io = {nullptr, tape_err, nullptr, nullptr};
  FILE *out = fopencookie(nullptr, "w", out_io);
  FILE *err = fopencookie(nullptr, "w", err_io);
  if (!out || !err) {
    if (out)
      fclose(out);
    if (err)
      fclose(err);
    return walk(pair);
  }
  setvbuf(out, nullptr, _IOFBF, BUFSIZ);
  setvbuf(err, nullptr, _IONBF, 0);
  fflush(stdout);
  real_out = stdout;
  real_err = stderr;
  stdout = out;
  stderr = err;
  walk_gathering = true;
  moved_records_sink = send_records;
  end_program_flush = write_tape_at_the_end;
  int result = walk(pair);
  end_program_flush = nullptr;
  restore_streams();

  // The records of every pair, numbered in tape order.
  std::vector<pair_records> records;
  std::vector<size_t> begins;
  for (size_t pos = 0; pos < tape.size();) {
    char tag = tape[pos];
    uint64_t n = get64(&tape[pos + 1]);
    const char *bytes = &tape[pos + 1 + frame_word];
    if (tag == tag_begin || tag == tag_begin_dropped) {
      records.emplace_back();
      begins.push_back(pos);
    } else if (tag == tag_records && !records.empty() &&
               !parse_moved_records(bytes, n, &records.back())) {
      records.back() = pair_records();
    } else if (tag == tag_end && !records.empty() && pair_troubled(bytes)) {
      // A pair in trouble is written as it was, messages and all: it
      // takes no part in the moves, so it is not compared again.
      records.back() = pair_records();
    }
    pos += 1 + frame_word + n;
  }
  std::vector<moved_ranges> moves = find_moved_across(records);
  std::vector<pair_records>().swap(records);

  // The pairs with lines moved across pairs, and those whose output was
  // let go, are compared again, on workers when there are many.
  std::vector<again> agains;
  size_t k = 0;
  for (size_t at : begins) {
    const moved_ranges &m = moves[k++];
    if (tape[at] == tag_begin_dropped || !m.side[0].empty() || !m.side[1].empty())
      agains.push_back(read_again(&tape[at + 1 + frame_word], &m));
  }
  std::vector<walk_entry> entries;
  for (again &a : agains) {
    a.entry.parent = &a.parent;
    entries.push_back(a.entry);
    const char *names[4] = {a.parent.sides[0].file_name, a.parent.sides[1].file_name,
                            a.entry.name0, a.entry.name1};
    moves_by_names[names_key(names)] = a.moves;
  }
  const bool entered = !entries.empty() && walk_pool_enter(pair, entries.data(), entries.size());

  k = 0;
  size_t j = 0;
  for (size_t pos = 0; pos < tape.size();) {
    char tag = tape[pos];
    uint64_t n = get64(&tape[pos + 1]);
    const char *bytes = &tape[pos + 1 + frame_word];
    pos += 1 + frame_word + n;
    if (tag == tag_out || tag == tag_err) {
      write_stream(tag, bytes, n);
    } else if (tag == tag_begin || tag == tag_begin_dropped) {
      const moved_ranges &m = moves[k++];
      if (j == agains.size() || agains[j].moves != &m)
        continue;
      int status;
      if (!entered || !walk_pool_entry(j, &status))
        status = compare_again(agains[j]);
      j++;
      if (status > result)
        result = status;
      // What the pair wrote the first time is left out.
      while (pos < tape.size() && tape[pos] != tag_end)
        pos += 1 + frame_word + get64(&tape[pos + 1]);
    } else if (tag == tag_flush) {
      if (fflush(stdout) != 0)
        pfatal_with_name(_("standard output"));
    }
  }
  if (entered)
    walk_pool_leave(pair, true);
  moves_by_names.clear();
  std::string().swap(tape);
  last_segment = pair_at = SIZE_MAX;
  return result;
}

const moved_ranges *walk_gather_moves_of(const char *const names[4])
{
  if (moves_by_names.empty())
    return nullptr;
  auto at = moves_by_names.find(names_key(names));
  return at == moves_by_names.end() ? nullptr : at->second;
}

void walk_gather_pair_begin(const file_pair *parent, const char *name0, const char *name1)
{
  std::string body;
  // Each text with its zero byte, so that the names can be used in place.
  auto put = [&body](const char *text) {
    put_text(body, text);
    if (text)
      body.push_back('\0');
  };
  put(parent->sides[0].file_name);
  put(parent->sides[1].file_name);
  put(name0);
  put(name1);
  for (int i = 0; i < 2; i++)
    body.append(reinterpret_cast<const char *>(&parent->sides[i].status),
                sizeof parent->sides[i].status);
  walk_gather_mark(tag_begin, body.data(), body.size());
}

void walk_gather_pair_end(int status)
{
  std::string body;
  put64(body, static_cast<uint64_t>(static_cast<int64_t>(status)));
  walk_gather_mark(tag_end, body.data(), body.size());
}

void walk_gather_flush()
{
  walk_gather_mark(tag_flush, "", 0);
}

void walk_gather_mark(int tag, const char *bytes, size_t size)
{
  fflush(stdout);
  std::string &to = walk_worker ? walk_worker_captured() : tape;
  if (walk_worker) {
    to.push_back(static_cast<char>(tag));
    put64(to, size);
    to.append(bytes, size);
  } else {
    put_segment(tag, bytes, size);
  }
  if (tag == tag_begin) {
    pair_at = to.size() - (1 + frame_word + size);
    pair_records_seen = false;
  } else if (tag == tag_records) {
    pair_records_seen = true;
  } else if (tag == tag_end && pair_at != SIZE_MAX) {
    if (!pair_records_seen) {
      // A pair without changed lines has no moves: its marks go.
      to.erase(pair_at, 1 + frame_word + get64(&to[pair_at + 1]));
      to.resize(to.size() - (1 + frame_word + size));
      last_segment = SIZE_MAX;
    } else if (!walk_worker && tape.size() > tape_limit() && !pair_troubled(bytes)) {
      drop_pair_output();
    }
    pair_at = SIZE_MAX;
  }
}
