// The walking side of the directory walk on worker processes.  The walk
// itself (listing, sorting, recursion, the loop test and every report of
// its own) stays on this process, in its usual order.  Entries ahead of
// the walk's position go to forked workers (walk_worker.cc), which run
// compare_files on them with standard output and standard error captured
// in memory, as one sequence of segments tagged by stream in the order
// the bytes reached the streams.  When the walk reaches an entry it writes
// that entry's segments to the real streams: the output bytes, the
// diagnostics after a flush of standard output (as the diagnostic printer
// does), and the flush at the end of a differing pair, so stdout, stderr,
// their interleaving and the exit status are those of the one-at-a-time
// walk.  An entry the workers have not reached when the walk gets to it is
// compared here at once.
//
// An entry a worker hands back (a pair of directories it does not walk
// itself, a large pair) is compared here, and so is every entry of a
// worker that ended without answering (a fatal error, a signal), so a
// fatal error shows where and as it would without workers.  The entries
// sent and the answers taken are counted, and every entry of a pair must
// have reached the result when the pair's walk ends: a walk that lost
// one stops with a diagnostic and status 2 rather than report equal
// trees.  The walker never waits for a worker without also waiting for
// room to send it the rest of an entry, and it holds at most about
// held_bytes_limit of answers beyond the one it waits for.
//
// Workers are separate processes because every stage of the comparison
// keeps per-pair state process-wide.  Their descriptors 0, 1 and 2 are
// /dev/null; they end at the end of the outermost walk, or with this
// process.  Pagination keeps the one-at-a-time walk.
#include "walk_pool.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "diag.h"
#include "i18n.h"
#include "threads.h"
#include "walk_frames.h"
#include "walk_gather.h"


namespace
{

// Entries a worker may hold at once, and entries taken ahead of the walk
// whose output is kept here waiting.
constexpr size_t worker_depth = 32;
constexpr size_t held_per_worker = 64;
// Entries seen before the workers start, unless the thread size setting
// asks for threads on everything.
constexpr size_t start_entries = 64;

// Output answered but not yet written, over all entries, beyond which
// no more entries go out and only the worker holding the entry waited
// for is read: the answers of the others wait in their sockets and in
// the workers, which stop until they are read.
constexpr size_t held_bytes_limit = size_t{16} << 20;

// open: no one has it; here: this process compares it; sent: a worker
// has it; done: its answer is held; deferred: handed back, compared
// here; written: its output and status have reached the result.
enum class job_state : char { open, here, sent, done, deferred, written };

struct job {
  job_state state = job_state::open;
  int status = 0;
  size_t holder = 0; // the worker it was sent to
  std::string output; // segments: tag byte (1 or 2), 64-bit length, bytes
};

struct level {
  file_pair *pair;
  const walk_entry *entries;
  size_t count;
  size_t cursor; // entries before it are taken (sent or here)
  std::vector<job> jobs;
};

struct worker {
  pid_t pid;
  int fd; // jobs out, answers in; non-blocking
  std::string out, in;
  std::deque<job *> queue; // sent, unanswered, in order
  bool alive;
};

struct pool_state {
  bool started;
  size_t seen;
  size_t held; // sent or done, not yet written
  size_t held_bytes; // output of the done entries
  // Entries sent to workers, and answers taken or entries taken back
  // from a lost worker: equal once the walk has ended.
  size_t handed, answered;
  size_t entries_since_collect;
  std::vector<worker> workers;
  std::vector<std::unique_ptr<level>> levels;
};

pool_state pool;

// True when the answers held and the partial answers read so far have
// reached held_bytes_limit.
bool holding_too_much()
{
  size_t bytes = pool.held_bytes;
  for (const worker &w : pool.workers)
    bytes += w.in.capacity();
  return bytes >= held_bytes_limit;
}

bool dispatchable(const walk_entry &e)
{
  return (e.name0 && e.name1) || new_file || unidirectional_new_file;
}

// ----------------------------------------------------------- the walker

// Moves a descriptor above the standard ones; false when it cannot.
bool above_standard(int *fd)
{
  if (*fd > STDERR_FILENO)
    return true;
  int moved = fcntl(*fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(*fd);
  *fd = moved;
  return moved >= 0;
}

void start_workers()
{
  pool.started = true;
  int count = thread_budget(thread_caps::walk_workers);
  if (count < 2)
    return;
  // Nothing buffered is to be written twice or lost by a worker.
  fflush(stdout);
  for (int i = 0; i < count; i++) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
      break;
    // With a standard descriptor closed, a socket could take its number
    // and receive what was meant for that stream.
    if (!above_standard(&ends[0]) || !above_standard(&ends[1])) {
      close(ends[0]);
      close(ends[1]);
      break;
    }
    // Room for many answers, so that a worker seldom waits for the walk.
    int room = 1 << 20;
    setsockopt(ends[0], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    pid_t pid = fork();
    if (pid == 0) {
      // A worker that kept a walker's end of a socket would hide the end
      // of that worker, or its own, from the walker: it ends at once
      // instead, and the walker compares what it would have been sent.
      bool closed = close(ends[0]) == 0;
      for (const worker &w : pool.workers)
        closed = close(w.fd) == 0 && closed;
      if (!closed)
        _exit(0);
      walk_worker_main(ends[1], pool.workers.size());
    }
    if (pid < 0) {
      close(ends[0]);
      close(ends[1]);
      break;
    }
    if (close(ends[1]) != 0) {
      // The worker's end, if still open here, would keep the walker from
      // seeing that worker end: no worker is started on it.
      kill(pid, SIGKILL);
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR)
        continue;
      close(ends[0]);
      break;
    }
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    pool.workers.push_back({pid, ends[0], {}, {}, {}, true});
  }
}

void stop_workers()
{
  pool.handed = pool.answered = 0;
  pool.held_bytes = 0;
  // Every entry sent is answered or taken back: the workers have nothing
  // left to do, and none is waited for that might not see the end of its
  // socket.
  for (worker &w : pool.workers) {
    close(w.fd);
    kill(w.pid, SIGKILL);
  }
  for (worker &w : pool.workers) {
    int wstatus;
    while (waitpid(w.pid, &wstatus, 0) < 0 && errno == EINTR)
      continue;
  }
  pool.workers.clear();
  pool.started = false;
  pool.seen = 0;
}

// A worker is gone: what it held is compared here.  One that is still
// running (it answered what nothing asked for, or its socket failed) is
// ended, so that the end of the walk never waits for it.
void lose_worker(worker &w)
{
  w.alive = false;
  kill(w.pid, SIGKILL);
  for (job *j : w.queue) {
    j->state = job_state::here;
    pool.held--;
    pool.answered++;
  }
  w.queue.clear();
  w.out.clear();
}

// The next entry no one has taken, innermost pair first (its entries
// come first in walk order), in walk order within a pair.
job *next_open(level **owner, size_t *index)
{
  for (size_t l = pool.levels.size(); l-- > 0;) {
    level &lv = *pool.levels[l];
    while (lv.cursor < lv.count) {
      size_t k = lv.cursor++;
      job &j = lv.jobs[k];
      if (j.state != job_state::open)
        continue;
      if (!dispatchable(lv.entries[k])) {
        j.state = job_state::here;
        continue;
      }
      *owner = &lv;
      *index = k;
      return &j;
    }
  }
  return nullptr;
}

// Hands the next entries to the workers that are down to half their
// depth, one entry to each in turn, so that a few heavy entries (small
// directories a worker walks itself) spread over all of them.
void hand_out()
{
  if (holding_too_much())
    return;
  const size_t limit = held_per_worker * pool.workers.size();
  std::vector<worker *> hungry;
  for (worker &w : pool.workers)
    if (w.alive && w.queue.size() <= worker_depth / 2)
      hungry.push_back(&w);
  for (bool progress = true; progress;) {
    progress = false;
    for (worker *w : hungry) {
      if (w->queue.size() >= worker_depth || pool.held >= limit)
        continue;
      level *lv;
      size_t k;
      job *j = next_open(&lv, &k);
      if (!j)
        return;
      const walk_entry &e = lv->entries[k];
      std::string body;
      const file_pair *parent = e.parent ? e.parent : lv->pair;
      put_text(body, parent->sides[0].file_name);
      put_text(body, parent->sides[1].file_name);
      put_text(body, e.name0);
      put_text(body, e.name1);
      // The statuses of the pair, for the loop test of a directory the
      // worker walks itself.  Those of the ancestors are not needed: a
      // directory that is one of its ancestors holds the next directory
      // on the way down, so it is never one a worker walks (that holds
      // only regular files).  A message of a fixed size keeps a deep
      // walk linear.
      for (int i = 0; i < 2; i++)
        body.append(reinterpret_cast<const char *>(&parent->sides[i].status),
                    sizeof parent->sides[i].status);
      put64(w->out, body.size());
      w->out += body;
      j->state = job_state::sent;
      j->holder = static_cast<size_t>(w - pool.workers.data());
      w->queue.push_back(j);
      pool.held++;
      pool.handed++;
      progress = true;
    }
  }
}

void take_answers(worker &w)
{
  size_t pos = 0;
  while (w.in.size() - pos >= 2 * frame_word) {
    uint64_t size = get64(&w.in[pos + frame_word]);
    if (w.in.size() - pos - 2 * frame_word < size)
      break;
    if (w.queue.empty()) {
      // An answer nothing asked for: trust none of this worker's.
      w.in.clear();
      lose_worker(w);
      return;
    }
    job *j = w.queue.front();
    w.queue.pop_front();
    pool.answered++;
    j->status = static_cast<int>(static_cast<int64_t>(get64(&w.in[pos])));
    if (j->status == walk_deferred) {
      j->state = job_state::deferred;
      pool.held--;
    } else {
      j->state = job_state::done;
      if (pos == 0 && w.in.size() == 2 * frame_word + size) {
        // The whole buffer is this answer (the usual case for a large
        // one): taken over rather than copied.
        j->output.swap(w.in);
        j->output.erase(0, 2 * frame_word);
        w.in.clear();
        pos = 0;
        pool.held_bytes += size;
        continue;
      }
      j->output.assign(w.in, pos + 2 * frame_word, size);
      pool.held_bytes += size;
    }
    pos += 2 * frame_word + size;
  }
  w.in.erase(0, pos);
  // A large answer's room is given back, so that the answers of one
  // worker after another do not each keep theirs.
  if (w.in.capacity() > (size_t{1} << 20) && w.in.size() < w.in.capacity() / 4)
    w.in.shrink_to_fit();
}

// Writes what each worker can take now.
void send_out()
{
  for (worker &w : pool.workers) {
    if (!w.alive || w.out.empty())
      continue;
    ssize_t n = send(w.fd, w.out.data(), w.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0)
      w.out.erase(0, static_cast<size_t>(n));
    else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
      lose_worker(w);
  }
}

// Reads what a worker has answered so far, without waiting.
void drain(worker &w)
{
  // Not on the stack: the walk may be thousands of directories deep
  // when it gets here, and only the walking thread drains.
  static char buffer[1 << 16];
  for (;;) {
    ssize_t n = recv(w.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      // Room for the whole of a large answer at once, rather than in
      // doublings that leave the heap with a trail of freed blocks.
      if (w.in.empty() && static_cast<size_t>(n) >= 2 * frame_word) {
        uint64_t size = get64(buffer + frame_word);
        if (size > sizeof buffer && size < (uint64_t{1} << 40))
          w.in.reserve(2 * frame_word + size);
      }
      w.in.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
      break;
    // End of file or an error: the worker is gone.
    take_answers(w);
    lose_worker(w);
    return;
  }
  take_answers(w);
}

// Takes the answers already there, without waiting, so that workers
// are handed more entries before they run out.
void collect()
{
  if (holding_too_much())
    return;
  std::vector<pollfd> fds;
  std::vector<worker *> owners;
  for (worker &w : pool.workers) {
    if (w.alive && !w.queue.empty()) {
      fds.push_back({w.fd, POLLIN, 0});
      owners.push_back(&w);
    }
  }
  if (fds.empty() || poll(fds.data(), fds.size(), 0) <= 0)
    return;
  for (size_t i = 0; i < fds.size() && !holding_too_much(); i++)
    if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
      drain(*owners[i]);
}

// Waits until the worker holding j answers it (or is gone), collecting
// the other workers' answers and handing out more entries on the way.
void await(job *j)
{
  worker *holder = &pool.workers[j->holder];
  for (;;) {
    for (worker &w : pool.workers)
      if (w.alive && (&w == holder || !holding_too_much()))
        drain(w);
    hand_out();
    send_out();
    if (j->state != job_state::sent || !holder->alive)
      return;
    // Any worker's answers wake the walker, which hands that worker more
    // entries while the one it waits for is still being compared; so does
    // room for what is still to be sent, since a worker may be waiting
    // for the rest of an entry before it can answer anything.
    std::vector<pollfd> fds;
    const bool over = holding_too_much();
    for (worker &w : pool.workers) {
      if (!w.alive)
        continue;
      short events = (&w == holder || (!over && !w.queue.empty()) ? POLLIN : 0) |
                     (w.out.empty() ? 0 : POLLOUT);
      if (events)
        fds.push_back({w.fd, events, 0});
    }
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
      // Without a way to wait for the workers, everything they hold is
      // compared here.
      for (worker &w : pool.workers)
        if (w.alive)
          lose_worker(w);
      return;
    }
  }
}

// Writes the captured streams of one entry as the entry itself would
// have written them.
void replay(const std::string &output, int status)
{
  size_t pos = 0;
  while (pos + 1 + frame_word <= output.size()) {
    int tag = output[pos];
    uint64_t n = get64(&output[pos + 1]);
    const char *bytes = output.data() + pos + 1 + frame_word;
    if (tag == 1) {
      fwrite(bytes, 1, n, stdout);
    } else if (tag != 2) {
      // The beginnings, ends and records of pairs of a gathering walk.
      walk_gather_mark(tag, bytes, n);
    } else {
      if (fcntl(STDOUT_FILENO, F_GETFL) >= 0)
        fflush(stdout);
      fwrite(bytes, 1, n, stderr);
      fflush(stderr);
    }
    pos += 1 + frame_word + n;
  }
  if (status != 0 && fflush(stdout) != 0)
    pfatal_with_name(_("standard output"));
}

} // namespace

void walk_lost_entry(const file_pair *pair, const char *name0, const char *name1)
{
  if (name0 || name1)
    error(0, 0, _("directory walk: the entry '%s' of %s and %s was not compared"),
          name0 ? name0 : name1, pair->sides[0].file_name, pair->sides[1].file_name);
  else
    error(0, 0, _("directory walk: an entry under %s and %s was not compared"),
          pair->sides[0].file_name, pair->sides[1].file_name);
  end_program(2);
}



bool walk_pool_enter(file_pair *pair, const walk_entry *entries, size_t count)
{
  if (walk_worker || paginate)
    return false;
  if (!pool.started) {
    for (size_t k = 0; k < count; k++)
      pool.seen += dispatchable(entries[k]);
    if (pool.seen < (threads_forced_on_small_inputs() ? 1 : start_entries))
      return false;
    start_workers();
  }
  return walk_pool_join(pair, entries, count, 0);
}

bool walk_pool_join(file_pair *pair, const walk_entry *entries, size_t count, size_t first)
{
  if (walk_worker || !pool.started || pool.workers.empty())
    return false;
  auto lv = std::make_unique<level>();
  lv->pair = pair;
  lv->entries = entries;
  lv->count = count;
  lv->cursor = first;
  lv->jobs.resize(count);
  // The entries before the join are compared already.
  for (size_t k = 0; k < first; k++)
    lv->jobs[k].state = job_state::written;
  pool.levels.push_back(std::move(lv));
  return true;
}

bool walk_pool_entry(size_t k, int *status)
{
  level &lv = *pool.levels.back();
  job &j = lv.jobs[k];
  if (++pool.entries_since_collect >= 4) {
    pool.entries_since_collect = 0;
    collect();
  }
  if (j.state == job_state::open) {
    // The workers have not reached this entry: it is compared here at
    // once, rather than sent and waited for, and those ahead go out.  In
    // a chain of single directories this keeps the walk from waiting for
    // a worker at every level.
    j.state = job_state::here;
    hand_out();
    send_out();
  }
  while (j.state == job_state::sent)
    await(&j);
  if (j.state != job_state::done) {
    j.state = job_state::written;
    return false;
  }
  pool.held--;
  pool.held_bytes -= j.output.size();
  j.state = job_state::written;
  std::string output = std::move(j.output);
  // Keep the workers busy while this process writes.
  hand_out();
  send_out();
  replay(output, j.status);
  *status = j.status;
  return true;
}

void walk_pool_leave(const file_pair *pair, bool entered)
{
  if (entered) {
    // Every entry of the pair, compared here or by a worker, has reached
    // the result.
    const level &lv = *pool.levels.back();
    for (size_t k = 0; k < lv.count; k++)
      if (lv.jobs[k].state != job_state::written)
        walk_lost_entry(lv.pair, lv.entries[k].name0, lv.entries[k].name1);
    pool.levels.pop_back();
  }
  if (!pair->parent && !walk_worker) {
    if (pool.handed != pool.answered)
      walk_lost_entry(pair, nullptr, nullptr);
    stop_workers();
    pool.started = false;
    pool.seen = 0;
  }
}
