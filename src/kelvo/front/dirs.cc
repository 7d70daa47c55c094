// Directory comparison: both sides are listed without ".", ".." and
// excluded names, sorted with the same ordering, and walked in step; every
// name goes back to compare_files, with none on the side that lacks it.
// Recursion happens through that callback, and the parent chain of pairs
// serves the loop test.  The entries of a pair are listed in walk order
// before the first is compared, so that worker processes (walk_pool.cc)
// can compare those ahead while each is reported in its place.
//
// Each directory is read once into one name buffer (grown by doubling
// from 512 bytes) and one array of references, sorted in place and walked
// once; nothing of it remains after its pair.
#include "dirs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <vector>

#include "diag.h"
#include "exclude.h"
#include "i18n.h"
#include "same_file.h"
#include "walk_gather.h"
#include "walk_pool.h"
#include "xalloc.h"

namespace
{

// True while names are ordered by the locale form; a failed comparison
// turns it off, and every sort turns it back on.
bool locale_specific_sorting = true;
// A comparison failed during the current sort.
bool failed_locale_specific_sorting;
// While the entries are listed ahead of the walk, a failing comparison is
// only noted.
bool quiet;
bool quiet_failure;

void sort_listing(dir_listing *listing)
{
  qsort(listing->entry_names, listing->entry_count, sizeof *listing->entry_names,
        compare_names_for_qsort);
}

// Moves an exact partner of other, if one follows among the names equal
// to it under the ordering, to the current position of names.
void prefer_exact_partner(const char **names, size_t pos, const char *other)
{
  for (size_t k = pos + 1; names[k] && compare_names(names[k], other) == 0; k++) {
    int c = strcmp(names[k], other);
    if (c >= 0) {
      if (c == 0) {
        const char *partner = names[k];
        memmove(names + pos + 1, names + pos, (k - pos) * sizeof *names);
        names[pos] = partner;
      }
      return;
    }
  }
}

// The entry at the current positions, advancing them.
walk_entry next_entry(const char **&names0, const char **&names1)
{
  int order = !*names0 ? 1 : !*names1 ? -1 : compare_names(*names0, *names1);
  if (order == 0) {
    int c = strcmp(*names0, *names1);
    if (c < 0)
      prefer_exact_partner(names0, 0, *names1);
    else if (c > 0)
      prefer_exact_partner(names1, 0, *names0);
  }
  const char *name0 = order <= 0 ? *names0++ : nullptr;
  const char *name1 = order >= 0 ? *names1++ : nullptr;
  return {name0, name1, nullptr};
}

// Walks copies of the two lists to find every entry in walk order.
// Returns false, with the lists untouched, when a name comparison fails
// on the way (its report then belongs to its place in the walk).
bool list_entries(const char **names0, const char **names1, std::vector<walk_entry> *entries)
{
  size_t n0 = 0, n1 = 0;
  while (names0[n0])
    n0++;
  while (names1[n1])
    n1++;
  std::vector<const char *> copy0(names0, names0 + n0 + 1), copy1(names1, names1 + n1 + 1);
  const char **p0 = copy0.data(), **p1 = copy1.data();
  quiet_failure = false;
  quiet = true;
  while (*p0 || *p1)
    entries->push_back(next_entry(p0, p1));
  quiet = false;
  if (quiet_failure) {
    entries->clear();
    return false;
  }
  return true;
}

} // namespace

int compare_names(const char *a, const char *b)
{
  if (!locale_specific_sorting)
    return strcmp(a, b);
  errno = 0;
  int r = ignore_file_name_case ? strcasecmp(a, b) : strcoll(a, b);
  if (errno && quiet) {
    quiet_failure = true;
    return strcmp(a, b);
  }
  if (errno) {
    error(0, errno, _("cannot compare file names '%s' and '%s'"), a, b);
    locale_specific_sorting = false;
    failed_locale_specific_sorting = true;
    return strcmp(a, b);
  }
  return r;
}

int compare_names_for_qsort(const void *a, const void *b)
{
  const char *x = *static_cast<const char *const *>(a);
  const char *y = *static_cast<const char *const *>(b);
  int r = compare_names(x, y);
  return r ? r : strcmp(x, y);
}

bool dir_read(const input_file *side, dir_listing *listing)
{
  size_t allocated = 512, used = 0;
  listing->entry_count = 0;
  listing->name_buffer = nullptr;
  listing->entry_names = nullptr;

  if (side->fd != fd_absent) {
    DIR *dir = opendir(side->file_name);
    if (!dir)
      return false;
    listing->name_buffer = xcharalloc(allocated);
    for (;;) {
      errno = 0;
      struct dirent *entry = readdir(dir);
      if (!entry)
        break;
      const char *name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
        continue;
      if (excluded_file_name(excluded, name))
        continue;
      size_t length = strlen(name) + 1;
      while (allocated - used < length) {
        if (allocated > SIZE_MAX / 2)
          xalloc_die();
        allocated *= 2;
        listing->name_buffer = static_cast<char *>(xrealloc(listing->name_buffer, allocated));
      }
      memcpy(listing->name_buffer + used, name, length);
      used += length;
      listing->entry_count++;
    }
    int saved_errno = errno;
    if (saved_errno) {
      closedir(dir);
      free(listing->name_buffer);
      listing->name_buffer = nullptr;
      errno = saved_errno;
      return false;
    }
    if (closedir(dir) != 0) {
      saved_errno = errno;
      free(listing->name_buffer);
      listing->name_buffer = nullptr;
      errno = saved_errno;
      return false;
    }
  }

  listing->entry_names =
      static_cast<const char **>(xnmalloc(listing->entry_count + 1, sizeof *listing->entry_names));
  const char *name = listing->name_buffer;
  for (size_t i = 0; i < listing->entry_count; i++) {
    listing->entry_names[i] = name;
    name += strlen(name) + 1;
  }
  listing->entry_names[listing->entry_count] = nullptr;
  return true;
}

void free_dir_listing(dir_listing *listing)
{
  free(listing->entry_names);
  free(listing->name_buffer);
  listing->entry_names = nullptr;
  listing->name_buffer = nullptr;
}

bool dir_loop(const file_pair *pair, int side)
{
  for (const file_pair *p = pair->parent; p; p = p->parent)
    if (same_object(p->sides[side].status, pair->sides[side].status))
      return true;
  return false;
}

int kelvo_dirs(file_pair *pair, int (*handle_entry)(file_pair *, const char *, const char *))
{
  if (walk_gathers_moves(pair)) [[unlikely]] {
    // Moves across the pairs of the tree are coloured: the whole walk is
    // gathered first.
    return walk_with_moves_across(
        pair, [handle_entry](file_pair *p) { return kelvo_dirs(p, handle_entry); });
  }
  const input_file *sides = pair->sides;
  if ((sides[0].fd == fd_absent || dir_loop(pair, 0)) &&
      (sides[1].fd == fd_absent || dir_loop(pair, 1))) {
    error(0, 0, _("%s: recursive directory loop"),
          sides[sides[0].fd == fd_absent ? 1 : 0].file_name);
    return 2;
  }

  dir_listing listing[2];
  int result = 0;
  for (int i = 0; i < 2; i++) {
    if (!dir_read(&sides[i], &listing[i])) {
      perror_with_name(sides[i].file_name);
      result = 2;
      listing[i] = dir_listing{0, nullptr, nullptr};
    }
  }

  if (result == 0) {
    locale_specific_sorting = true;
    failed_locale_specific_sorting = false;
    sort_listing(&listing[0]);
    sort_listing(&listing[1]);
    if (failed_locale_specific_sorting) {
      // locale_specific_sorting is off now: sort both whole, by bytes.
      sort_listing(&listing[0]);
      sort_listing(&listing[1]);
    }

    const char **names0 = listing[0].entry_names;
    const char **names1 = listing[1].entry_names;
    if (!pair->parent && starting_file) {
      while (*names0 && compare_names(*names0, starting_file) < 0)
        names0++;
      while (*names1 && compare_names(*names1, starting_file) < 0)
        names1++;
    }

    // The entries in walk order, found before any is compared when the
    // ordering cannot fail on the way; otherwise a comparison failing
    // during the walk leaves the names in byte order from there on, and
    // the walk goes on from the current positions.
    std::vector<walk_entry> entries;
    bool entered = false;
    if (list_entries(names0, names1, &entries)) {
      entered = walk_pool_enter(pair, entries.data(), entries.size());
      for (size_t k = 0; k < entries.size(); k++) {
        // Workers started deeper in the walk take this pair's later
        // entries too.
        if (!entered)
          entered = walk_pool_join(pair, entries.data(), entries.size(), k);
        int status;
        if (!entered || !walk_pool_entry(k, &status))
          status = handle_entry(pair, entries[k].name0, entries[k].name1);
        // Anything but a status (an entry handed back where it cannot be)
        // would be lost from the result.
        if (status < 0 || status > 2)
          walk_lost_entry(pair, entries[k].name0, entries[k].name1);
        if (status > result)
          result = status;
      }
    } else {
      while (*names0 || *names1) {
        walk_entry e = next_entry(names0, names1);
        int status = handle_entry(pair, e.name0, e.name1);
        if (status > result)
          result = status;
      }
    }
    walk_pool_leave(pair, entered);
  }

  free_dir_listing(&listing[0]);
  free_dir_listing(&listing[1]);
  return result;
}
