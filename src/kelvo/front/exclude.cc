// The exclusion set of -x and -X: entry names that directory comparisons
// leave out.
//
// The set is a list of groups, newest first.  A literal group is a hash
// set of names sharing one case-fold bit: byte-wise, or over the lowered
// wide characters of the name.  A wildcard group is an ordered array of
// patterns tested with fnmatch (a backslash escapes the next character;
// "*" and "?" also match a leading "."), each with its own case-fold bit.
// A name is excluded when any group matches it.
#include "exclude.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "block_read.h"
#include "xalloc.h"

namespace
{

struct pattern_entry {
  const char *pattern;
  int options;
};

struct exclude_group {
  exclude_group *next;
  bool wildcard;
  int case_fold; // literal groups: FNM_CASEFOLD or 0
  std::unordered_set<std::string> names;
  std::unordered_set<std::wstring> folded_names;
  pattern_entry *patterns;
  size_t pattern_count;
  size_t patterns_allocated;
};

// The name as lowered wide characters; a byte that starts no valid
// character stands for itself, beyond the range of characters.
std::wstring fold_name(const char *name)
{
  std::wstring folded;
  mbstate_t state{};
  size_t left = strlen(name);
  while (left > 0) {
    wchar_t wc;
    size_t n = mbrtowc(&wc, name, left, &state);
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
      folded.push_back(static_cast<wchar_t>(0x110000 + static_cast<unsigned char>(*name)));
      state = mbstate_t{};
      n = 1;
    } else {
      folded.push_back(static_cast<wchar_t>(towlower(static_cast<wint_t>(wc))));
      if (n == 0)
        n = 1;
    }
    name += n;
    left -= n;
  }
  return folded;
}

bool is_wildcard_pattern(const char *pattern)
{
  for (const char *p = pattern; *p; p++) {
    if (*p == '\\' && p[1])
      p++;
    else if (*p == '*' || *p == '?' || *p == '[')
      return true;
  }
  return false;
}

std::string unescape(const char *pattern)
{
  std::string name;
  for (const char *p = pattern; *p; p++) {
    if (*p == '\\' && p[1])
      p++;
    name.push_back(*p);
  }
  return name;
}

} // namespace

struct exclude {
  exclude_group *head;
  // The contents of the pattern files, which wildcard patterns point into;
  // kept with the set until it is released.
  std::vector<char *> pattern_files;
};

struct exclude *new_exclude()
{
  return new exclude{nullptr, {}};
}

void free_exclude(struct exclude *set)
{
  if (!set)
    return;
  while (exclude_group *g = set->head) {
    set->head = g->next;
    free(g->patterns);
    delete g;
  }
  for (char *b : set->pattern_files)
    free(b);
  delete set;
}

void add_exclude(struct exclude *set, const char *pattern, int options)
{
  exclude_group *g = set->head;
  if ((options & EXCLUDE_WILDCARDS) && is_wildcard_pattern(pattern)) {
    if (!g || !g->wildcard) {
      g = new exclude_group{set->head, true, 0, {}, {}, nullptr, 0, 0};
      set->head = g;
    }
    if (g->pattern_count == g->patterns_allocated)
      g->patterns = static_cast<pattern_entry *>(
          x2nrealloc(g->patterns, &g->patterns_allocated, sizeof *g->patterns));
    g->patterns[g->pattern_count++] = {pattern, options};
    return;
  }

  int fold = options & FNM_CASEFOLD;
  if (!g || g->wildcard || g->case_fold != fold) {
    g = new exclude_group{set->head, false, fold, {}, {}, nullptr, 0, 0};
    set->head = g;
  }
  std::string name = (options & EXCLUDE_WILDCARDS) ? unescape(pattern) : std::string(pattern);
  if (fold)
    g->folded_names.insert(fold_name(name.c_str()));
  else
    g->names.insert(std::move(name));
}

bool excluded_file_name(const struct exclude *set, const char *name)
{
  if (!set)
    return false;
  for (const exclude_group *g = set->head; g; g = g->next) {
    if (g->wildcard) {
      for (size_t i = 0; i < g->pattern_count; i++)
        if (fnmatch(g->patterns[i].pattern, name, g->patterns[i].options & FNM_CASEFOLD) == 0)
          return true;
    } else if (g->case_fold ? g->folded_names.count(fold_name(name)) != 0
                            : g->names.count(name) != 0) {
      return true;
    }
  }
  return false;
}

int add_exclude_file(void (*add)(struct exclude *, const char *, int), struct exclude *set,
                     const char *file_name, int options, char line_end)
{
  bool use_stdin = strcmp(file_name, "-") == 0;
  int fd = use_stdin ? STDIN_FILENO : open(file_name, O_RDONLY);
  if (fd < 0)
    return -1;

  // The buffer lives with the set: wildcard patterns point into it.
  size_t allocated = 1024, used = 0;
  char *buf = xcharalloc(allocated);
  int saved_errno = 0;
  for (;;) {
    if (allocated - used < 2)
      buf = static_cast<char *>(x2realloc(buf, &allocated));
    // One byte stays free for a line end added after the last line.
    size_t want = allocated - used - 1;
    size_t n = block_read(fd, buf + used, want);
    if (n == SIZE_MAX) {
      saved_errno = errno;
      break;
    }
    used += n;
    if (n < want)
      break;
  }
  if (!use_stdin && close(fd) != 0 && !saved_errno)
    saved_errno = errno;
  set->pattern_files.push_back(buf);

  if (used > 0 && buf[used - 1] != line_end)
    buf[used++] = line_end;
  char *line = buf;
  for (char *end = buf + used; line < end;) {
    char *stop = static_cast<char *>(memchr(line, line_end, static_cast<size_t>(end - line)));
    char *next = stop + 1;
    // The line end counts as white space, so trailing blanks go with it.
    while (stop > line && isspace(static_cast<unsigned char>(stop[-1])))
      stop--;
    *stop = '\0';
    if (stop > line)
      add(set, line, options);
    line = next;
  }

  if (saved_errno) {
    errno = saved_errno;
    return -1;
  }
  return 0;
}
