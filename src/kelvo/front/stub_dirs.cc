// TEMPORARY stand-in for the directory walk and the exclusion set, so that
// the entry routine links and runs until the real units land; delete this
// file then.  Names are ordered by bytes, exclusions are literal names.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unordered_set>

#include "dirs.h"
#include "exclude.h"
#include "xalloc.h"

// Keeps excluded names in a hash set and walks two directories in step, passing their entries to a
// callback. kelvo_dirs reads both sides through dir_read, which drops excluded names, then sorts
// and merges them and returns the worst status. The global set excluded must exist before a
// directory is read.
struct exclude {
  std::unordered_set<std::string> names;
};

struct exclude *new_exclude()
{
  return new exclude;
}

void add_exclude(struct exclude *set, const char *pattern, int)
{
  set->names.insert(pattern);
}

// Adds each non-empty line of the file through add, including a last line without a line end. The
// name "-" reads standard input, which is left open. If the file cannot be opened it returns -1
// with errno from fopen, which the -X case reports.
int add_exclude_file(void (*add)(struct exclude *, const char *, int), struct exclude *set,
                     const char *file_name, int options, char line_end)
{
  FILE *f = strcmp(file_name, "-") == 0 ? stdin : fopen(file_name, "r");
  if (!f)
    return -1;
  std::string line;
  for (int c; (c = getc(f)) != EOF;) {
    if (c != line_end) {
      line += static_cast<char>(c);
      continue;
    }
    if (!line.empty())
      add(set, line.c_str(), options);
    line.clear();
  }
  if (!line.empty())
    add(set, line.c_str(), options);
  if (f != stdin)
    fclose(f);
  return 0;
}

bool excluded_file_name(const struct exclude *set, const char *name)
{
  return set->names.count(name) != 0;
}

// An absent side succeeds with an empty listing, so the other side's entries all appear unmatched.
bool dir_read(const input_file *side, dir_listing *listing)
{
  *listing = {0, nullptr, nullptr};
  std::string names;
  if (side->fd != fd_absent) {
    DIR *d = opendir(side->file_name);
    if (!d)
      return false;
    for (struct dirent *e; (e = readdir(d));) {
      if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0 ||
          excluded_file_name(excluded, e->d_name))
        continue;
      // The zero byte is stored too: "a" and "bc" become a 5-byte run with names at offsets 0 and
      // 2. Pointers are taken only after the final copy, as the string may move while growing.
      names.append(e->d_name, strlen(e->d_name) + 1);
      listing->entry_count++;
    }
    closedir(d);
  }
  listing->name_buffer = static_cast<char *>(xmemdup(names.data(), names.size() + 1));
  listing->entry_names = xnew_array<const char *>(listing->entry_count + 1);
  const char *p = listing->name_buffer;
  for (size_t i = 0; i < listing->entry_count; i++, p += strlen(p) + 1)
    listing->entry_names[i] = p;
  listing->entry_names[listing->entry_count] = nullptr;
  return true;
}

void free_dir_listing(dir_listing *listing)
{
  free(listing->entry_names);
  free(listing->name_buffer);
}

int compare_names(const char *a, const char *b)
{
  return strcmp(a, b);
}

int compare_names_for_qsort(const void *a, const void *b)
{
  return strcmp(*static_cast<const char *const *>(a), *static_cast<const char *const *>(b));
}

int kelvo_dirs(file_pair *pair, int (*handle_entry)(file_pair *, const char *, const char *))
{
  dir_listing l[2];
  int status = 0;
  for (int i = 0; i < 2; i++) {
    if (!dir_read(&pair->sides[i], &l[i])) {
      perror_with_name(pair->sides[i].file_name);
      l[i] = {0, nullptr, nullptr};
      status = 2;
    }
  }
  if (status == 0) {
    for (auto &li : l)
      qsort(li.entry_names, li.entry_count, sizeof *li.entry_names, compare_names_for_qsort);
    size_t i = 0, j = 0;
    while (i < l[0].entry_count || j < l[1].entry_count) {
      const char *a = i < l[0].entry_count ? l[0].entry_names[i] : nullptr;
      const char *b = j < l[1].entry_count ? l[1].entry_names[j] : nullptr;
      // An exhausted side sorts last. With {a, c} and {b, c} the calls are (a, null), (null, b),
      // (c, c); equal names advance both sides.
      int order = !a ? 1 : !b ? -1 : strcmp(a, b);
      int s = handle_entry(pair, order <= 0 ? a : nullptr, order >= 0 ? b : nullptr);
      i += order <= 0;
      j += order >= 0;
      if (s > status)
        status = s;
    }
  }
  for (auto &li : l)
    free_dir_listing(&li);
  return status;
}
