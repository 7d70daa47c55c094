// Worker processes for the directory walk.  The walk itself (listing,
// sorting, recursion, the loop test and every report of its own) stays on
// this process, in its usual order.  Entries ahead of the walk's position
// go to forked workers, which run compare_files on them with standard
// output and standard error captured in memory, as one sequence of
// segments tagged by stream in the order the bytes reached the streams.
// When the walk reaches an entry it writes that entry's segments to the
// real streams: the output bytes, the diagnostics after a flush of
// standard output (as the diagnostic printer does), and the flush at the
// end of a differing pair, so stdout, stderr, their interleaving and the
// exit status are those of the one-at-a-time walk.
//
// A worker walks a pair of small directories of regular files itself
// (the statuses of the ancestors come with the entry, for the loop test),
// and hands back, before writing anything, any other pair of directories
// (the walk recurses here) and a pair too large to compare several at a
// time (it is compared here, with all threads).  An entry whose worker
// ended without answering (a fatal error, a signal) is compared here too,
// so a fatal error shows where and as it would without workers.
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
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "i18n.h"
#include "threads.h"

bool walk_worker;

namespace
{

// Entries a worker may hold at once, and entries taken ahead of the walk
// whose output is kept here waiting.
constexpr size_t worker_depth = 32;
// Entries of a directory small enough for one worker to walk.
constexpr size_t leaf_entries = 512;
// Answers a worker sends together.
constexpr size_t answer_batch = 8;
constexpr size_t held_per_worker = 64;
// Entries seen before the workers start, unless the thread size setting
// asks for threads on everything.
constexpr size_t start_entries = 64;

enum class job_state : char { open, here, sent, done, deferred };

struct job {
  job_state state = job_state::open;
  int status = 0;
  size_t holder = 0; // the worker it was sent to
  std::string output; // segments: tag byte (1 or 2), 32-bit length, bytes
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
  size_t entries_since_collect;
  std::vector<worker> workers;
  std::vector<std::unique_ptr<level>> levels;
};

pool_state pool;

void put32(std::string &s, uint32_t v)
{
  s.append(reinterpret_cast<const char *>(&v), sizeof v);
}

uint32_t get32(const char *p)
{
  uint32_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

void put_text(std::string &s, const char *text)
{
  if (!text) {
    put32(s, UINT32_MAX);
    return;
  }
  size_t n = strlen(text);
  put32(s, static_cast<uint32_t>(n));
  s.append(text, n);
}

bool dispatchable(const walk_entry &e)
{
  return (e.name0 && e.name1) || new_file || unidirectional_new_file;
}

// ------------------------------------------------------------ the worker

// The captured streams of the entry being compared.
std::string captured;
size_t last_segment = SIZE_MAX;

ssize_t capture(int tag, const char *buffer, size_t size)
{
  if (size == 0)
    return 0;
  if (last_segment != SIZE_MAX && captured[last_segment] == tag) {
    uint32_t n = get32(&captured[last_segment + 1]) + static_cast<uint32_t>(size);
    memcpy(&captured[last_segment + 1], &n, sizeof n);
  } else {
    last_segment = captured.size();
    captured.push_back(static_cast<char>(tag));
    put32(captured, static_cast<uint32_t>(size));
  }
  captured.append(buffer, size);
  return static_cast<ssize_t>(size);
}

ssize_t capture_out(void *, const char *buffer, size_t size)
{
  return capture(1, buffer, size);
}

ssize_t capture_err(void *, const char *buffer, size_t size)
{
  return capture(2, buffer, size);
}

bool write_fully(int fd, const char *buffer, size_t size)
{
  while (size > 0) {
    ssize_t n = write(fd, buffer, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    buffer += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

[[noreturn]] void worker_main(int fd)
{
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  walk_worker = true;
  int null_fd = open("/dev/null", O_RDWR);
  if (null_fd >= 0) {
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    if (null_fd > STDERR_FILENO)
      close(null_fd);
  }
  // The inherited streams may hold the parent's unwritten bytes: they
  // stay unused, and the descriptors under them lead nowhere.
  cookie_io_functions_t out_io = {nullptr, capture_out, nullptr, nullptr};
  cookie_io_functions_t err_io = {nullptr, capture_err, nullptr, nullptr};
  FILE *out = fopencookie(nullptr, "w", out_io);
  FILE *err = fopencookie(nullptr, "w", err_io);
  if (!out || !err)
    _exit(0);
  setvbuf(out, nullptr, _IOFBF, BUFSIZ);
  setvbuf(err, nullptr, _IONBF, 0);
  stdout = out;
  stderr = err;

  // Answers go back together once no more entries are waiting, so that
  // the walker wakes once per batch rather than once per entry.
  std::string in, answers;
  size_t unsent = 0;
  char buffer[1 << 16];
  // For tests, TESSARY_TEST_WORKER_EXIT=K:N ends worker K (from 0, its
  // place in the pool) without an answer when it is given its Nth entry.
  unsigned test_worker = 0, test_entry = 0, entries = 0;
  if (const char *t = getenv("TESSARY_TEST_WORKER_EXIT"))
    if (sscanf(t, "%u:%u", &test_worker, &test_entry) != 2 || test_worker != pool.workers.size())
      test_entry = 0;
  for (;;) {
    size_t pos = 0;
    while (in.size() - pos >= 4 && in.size() - pos - 4 >= get32(&in[pos])) {
      const char *p = in.data() + pos + 4;
      pos += 4 + get32(&in[pos]);
      const char *texts[4];
      std::string store[4];
      for (int i = 0; i < 4; i++) {
        uint32_t n = get32(p);
        p += 4;
        if (n == UINT32_MAX) {
          texts[i] = nullptr;
        } else {
          store[i].assign(p, n);
          texts[i] = store[i].c_str();
          p += n;
        }
      }
      const char *end = in.data() + pos;
      size_t levels = static_cast<size_t>(end - p) / (2 * sizeof(struct stat));
      std::vector<file_pair> chain(levels > 0 ? levels : 1);
      for (size_t l = 0; l < levels; l++) {
        for (int i = 0; i < 2; i++) {
          memcpy(&chain[l].sides[i].status, p, sizeof(struct stat));
          p += sizeof(struct stat);
        }
        chain[l].parent = l + 1 < levels ? &chain[l + 1] : nullptr;
      }
      file_pair &parent = chain[0];
      parent.sides[0].file_name = texts[0];
      parent.sides[1].file_name = texts[1];
      if (++entries == test_entry)
        _exit(0);
      captured.clear();
      last_segment = SIZE_MAX;
      int status = compare_files(&parent, texts[2], texts[3]);
      fflush(stdout);
      put32(answers, static_cast<uint32_t>(status));
      put32(answers, static_cast<uint32_t>(captured.size()));
      answers += captured;
      // A few answers at a time let the walker hand out more entries
      // before this worker runs out of them.
      if (++unsent >= answer_batch || answers.size() >= (1 << 18)) {
        unsent = 0;
        if (!write_fully(fd, answers.data(), answers.size()))
          _exit(0);
        answers.clear();
      }
    }
    in.erase(0, pos);
    if (!answers.empty()) {
      ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        in.append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (!write_fully(fd, answers.data(), answers.size()))
        _exit(0);
      answers.clear();
      unsent = 0;
    }
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      _exit(0);
    in.append(buffer, static_cast<size_t>(n));
  }
}

// True when both directories hold few entries, none of them (as far as
// the listing tells) a directory or a link: such a pair a worker walks
// itself.  Whatever the answer, the walk is the one-at-a-time walk.
bool small_leaf(const char *name)
{
  DIR *dir = opendir(name);
  if (!dir)
    return false;
  size_t count = 0;
  bool leaf = true;
  while (struct dirent *e = readdir(dir)) {
    if (e->d_type != DT_REG && !(e->d_name[0] == '.' && (!e->d_name[1] ||
                                                         (e->d_name[1] == '.' && !e->d_name[2])))) {
      leaf = false;
      break;
    }
    if (++count > leaf_entries) {
      leaf = false;
      break;
    }
  }
  closedir(dir);
  return leaf;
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
  int count = thread_budget(64);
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
      close(ends[0]);
      for (const worker &w : pool.workers)
        close(w.fd);
      worker_main(ends[1]);
    }
    close(ends[1]);
    if (pid < 0) {
      close(ends[0]);
      break;
    }
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    pool.workers.push_back({pid, ends[0], {}, {}, {}, true});
  }
}

void stop_workers()
{
  for (worker &w : pool.workers)
    close(w.fd);
  for (worker &w : pool.workers) {
    int wstatus;
    while (waitpid(w.pid, &wstatus, 0) < 0 && errno == EINTR)
      continue;
  }
  pool.workers.clear();
  pool.started = false;
  pool.seen = 0;
}

// A worker is gone: what it held is compared here.
void lose_worker(worker &w)
{
  w.alive = false;
  for (job *j : w.queue) {
    j->state = job_state::here;
    pool.held--;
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
      put_text(body, lv->pair->sides[0].file_name);
      put_text(body, lv->pair->sides[1].file_name);
      put_text(body, e.name0);
      put_text(body, e.name1);
      // The statuses of the pair and its ancestors, for the loop test of
      // a directory the worker walks itself.
      for (const file_pair *p = lv->pair; p; p = p->parent)
        for (int i = 0; i < 2; i++)
          body.append(reinterpret_cast<const char *>(&p->sides[i].status),
                      sizeof p->sides[i].status);
      put32(w->out, static_cast<uint32_t>(body.size()));
      w->out += body;
      j->state = job_state::sent;
      j->holder = static_cast<size_t>(w - pool.workers.data());
      w->queue.push_back(j);
      pool.held++;
      progress = true;
    }
  }
}

void take_answers(worker &w)
{
  size_t pos = 0;
  while (w.in.size() - pos >= 8) {
    uint32_t size = get32(&w.in[pos + 4]);
    if (w.in.size() - pos - 8 < size)
      break;
    if (w.queue.empty()) {
      // An answer nothing asked for: trust none of this worker's.
      w.in.clear();
      lose_worker(w);
      return;
    }
    job *j = w.queue.front();
    w.queue.pop_front();
    j->status = static_cast<int>(get32(&w.in[pos]));
    if (j->status == walk_deferred) {
      j->state = job_state::deferred;
      pool.held--;
    } else {
      j->state = job_state::done;
      j->output.assign(w.in, pos + 8, size);
    }
    pos += 8 + size;
  }
  w.in.erase(0, pos);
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
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = recv(w.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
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
  for (size_t i = 0; i < fds.size(); i++)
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
      if (w.alive)
        drain(w);
    hand_out();
    send_out();
    if (j->state != job_state::sent || !holder->alive)
      return;
    // Any worker's answers wake the walker, which hands that worker more
    // entries while the one it waits for is still being compared.
    std::vector<pollfd> fds;
    for (worker &w : pool.workers)
      if (w.alive && !w.queue.empty())
        fds.push_back({w.fd, POLLIN, 0});
    poll(fds.data(), fds.size(), -1);
  }
}

// Writes the captured streams of one entry as the entry itself would
// have written them.
void replay(const std::string &output, int status)
{
  size_t pos = 0;
  while (pos + 5 <= output.size()) {
    int tag = output[pos];
    uint32_t n = get32(&output[pos + 1]);
    const char *bytes = output.data() + pos + 5;
    if (tag == 1) {
      fwrite(bytes, 1, n, stdout);
    } else {
      if (fcntl(STDOUT_FILENO, F_GETFL) >= 0)
        fflush(stdout);
      fwrite(bytes, 1, n, stderr);
      fflush(stderr);
    }
    pos += 5 + n;
  }
  if (status != 0 && fflush(stdout) != 0)
    pfatal_with_name(_("standard output"));
}

} // namespace

bool walk_pool_enter(file_pair *pair, const walk_entry *entries, size_t count)
{
  if (walk_worker || paginate)
    return false;
  if (!pool.started) {
    for (size_t k = 0; k < count; k++)
      pool.seen += dispatchable(entries[k]);
    if (pool.seen < (thread_min_bytes(1) == 0 ? 1 : start_entries))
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
  for (size_t k = 0; k < first; k++)
    lv->jobs[k].state = job_state::here;
  pool.levels.push_back(std::move(lv));
  return true;
}

int walk_pool_entry(size_t k, int (*handle_entry)(file_pair *, const char *, const char *))
{
  level &lv = *pool.levels.back();
  job &j = lv.jobs[k];
  if (++pool.entries_since_collect >= 4) {
    pool.entries_since_collect = 0;
    collect();
  }
  if (j.state == job_state::open) {
    // This entry and those ahead go out; the entry itself is compared
    // here only when no worker can take it.
    hand_out();
    send_out();
  }
  if (j.state == job_state::open)
    j.state = job_state::here;
  while (j.state == job_state::sent)
    await(&j);
  if (j.state == job_state::done) {
    pool.held--;
    std::string output = std::move(j.output);
    // Keep the workers busy while this process writes.
    hand_out();
    send_out();
    replay(output, j.status);
    return j.status;
  }
  const walk_entry &e = lv.entries[k];
  return handle_entry(lv.pair, e.name0, e.name1);
}

void walk_pool_leave(const file_pair *pair, bool entered)
{
  if (entered)
    pool.levels.pop_back();
  if (!pair->parent && !walk_worker) {
    stop_workers();
    pool.started = false;
    pool.seen = 0;
  }
}

bool walk_worker_takes_directories(const file_pair *pair)
{
  for (int i = 0; i < 2; i++)
    if (pair->sides[i].fd != fd_absent && !small_leaf(pair->sides[i].file_name))
      return false;
  return true;
}
