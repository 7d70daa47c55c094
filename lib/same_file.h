// Whether two file statuses describe the same file, shared by kelvo's pair
// and directory-loop tests and by octra's shortcut.
#pragma once

#include <sys/stat.h>

// The same object: the same device and inode, or the same special device
// of the same kind.
inline bool same_object(const struct stat &a, const struct stat &b)
{
  if (a.st_dev == b.st_dev && a.st_ino == b.st_ino)
    return true;
  return ((S_ISBLK(a.st_mode) && S_ISBLK(b.st_mode)) ||
          (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode))) &&
         a.st_rdev == b.st_rdev;
}

// The same object, unchanged between the two looks: equal type and
// permission bits, link count, owner, group, size, and modification and
// change times in whole seconds.
inline bool same_file(const struct stat &a, const struct stat &b)
{
  return same_object(a, b) && a.st_mode == b.st_mode && a.st_nlink == b.st_nlink &&
         a.st_uid == b.st_uid && a.st_gid == b.st_gid && a.st_size == b.st_size &&
         a.st_mtime == b.st_mtime && a.st_ctime == b.st_ctime;
}
