// The worker side of the directory walk: a forked process that takes
// entries from the walker (walk_pool.cc) over its socket, runs
// compare_files on each with standard output and standard error captured
// in memory, and sends back each entry's status and captured streams, in
// the order the entries came (walk_frames.h has the messages).
//
// A worker walks a pair of small directories of regular files itself.
// It hands back, before writing anything, only an entry the walker sent:
// a pair of directories it does not walk itself, or a pair too large to
// compare several at a time.  An entry met inside a directory the worker
// walks itself is compared where it is met, so nothing it finds there
// can go missing from the answer.  Each worker runs on one thread: the
// workers share the process's thread budget, and the walker keeps the
// large pairs, which it compares with all threads.
#include "walk_pool.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "diag.h"
#include "threads.h"
#include "walk_frames.h"
#include "output/moved_lines.h"
#include "walk_gather.h"

bool walk_worker;

namespace
{

// Entries of a directory small enough for one worker to walk.
constexpr size_t leaf_entries = 512;
// Answers a worker sends together.
constexpr size_t answer_batch = 8;
// The captured streams of the entry being compared.
std::string captured;
size_t last_segment = SIZE_MAX;
// The parent built for the entry the walker sent: only that entry may be
// handed back.
const file_pair *job_parent;

ssize_t capture(int tag, const char *buffer, size_t size)
{
  if (size == 0)
    return 0;
  if (last_segment != SIZE_MAX && captured[last_segment] == tag) {
    uint64_t n = get64(&captured[last_segment + 1]) + size;
    memcpy(&captured[last_segment + 1], &n, sizeof n);
  } else {
    last_segment = captured.size();
    captured.push_back(static_cast<char>(tag));
    put64(captured, size);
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


// True when both directories hold few entries, none of them (as far as
// the listing tells) a directory or a link, and none of them so large
// that its pair may be above walk_worker_bytes: such a pair a worker
// walks itself.  Whatever the answer, the walk is the one-at-a-time walk.
bool small_leaf(const char *name)
{
  DIR *dir = opendir(name);
  if (!dir)
    return false;
  const off_t large = walk_worker_bytes() / 2;
  size_t count = 0;
  bool leaf = true;
  while (struct dirent *e = readdir(dir)) {
    const char *n = e->d_name;
    if (n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2])))
      continue;
    struct stat st;
    if (e->d_type != DT_REG || ++count > leaf_entries ||
        fstatat(dirfd(dir), n, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > large) {
      leaf = false;
      break;
    }
  }
  closedir(dir);
  return leaf;
}

} // namespace

[[noreturn]] void walk_worker_main(int fd, size_t index)
{
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  walk_worker = true;
  // A fatal error here ends this process only: what the walker may have
  // left to write at its end is its own.
  end_program_flush = nullptr;
  // The workers share the process's one thread budget: each runs on one
  // thread, the walker keeps the large pairs for all of them.
  limit_thread_budget(1);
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
    if (sscanf(t, "%u:%u", &test_worker, &test_entry) != 2 || test_worker != index)
      test_entry = 0;
  for (;;) {
    size_t pos = 0;
    while (in.size() - pos >= frame_word && in.size() - pos - frame_word >= get64(&in[pos])) {
      const char *p = in.data() + pos + frame_word;
      pos += frame_word + get64(&in[pos]);
      const char *texts[4];
      std::string store[4];
      for (int i = 0; i < 4; i++) {
        uint64_t n = get64(p);
        p += frame_word;
        if (n == UINT64_MAX) {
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
      job_parent = &parent;
      // Lines moved across the pairs of a gathered walk, when it compares
      // the pair again.
      moved_across_pairs = walk_gather_moves_of(texts);
      int status = compare_files(&parent, texts[2], texts[3]);
      moved_across_pairs = nullptr;
      job_parent = nullptr;
      fflush(stdout);
      put64(answers, static_cast<uint64_t>(static_cast<int64_t>(status)));
      put64(answers, captured.size());
      if (captured.size() >= (1 << 18)) {
        // A large answer goes out as it is, not copied behind the others.
        if (!write_fully(fd, answers.data(), answers.size()) ||
            !write_fully(fd, captured.data(), captured.size()))
          _exit(0);
        answers.clear();
        unsent = 0;
        std::string().swap(captured);
        continue;
      }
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

std::string &walk_worker_captured()
{
  last_segment = SIZE_MAX;
  return captured;
}

bool walk_worker_hands_back(const file_pair *parent)
{
  return walk_worker && parent == job_parent;
}

off_t walk_worker_bytes()
{
  static const long long forced = numeric_setting("TESSARY_WALK_LARGE_BYTES");
  return forced >= 0 ? static_cast<off_t>(forced) : off_t{16} << 20;
}

bool walk_worker_takes_directories(const file_pair *pair)
{
  for (int i = 0; i < 2; i++)
    if (pair->sides[i].fd != fd_absent && !small_leaf(pair->sides[i].file_name))
      return false;
  return true;
}
