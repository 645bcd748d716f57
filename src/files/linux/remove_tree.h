// Removing directory trees that other users may be able to change while they go: below the
// first step every operation goes through directory descriptors (openat with
// O_NOFOLLOW | O_DIRECTORY, fstatat with AT_SYMLINK_NOFOLLOW, unlinkat), never through a
// full path, so an entry swapped for a link while the tree is removed goes as a link and
// whatever the link names stays.
//
//   RemoveTreeResult r = RemoveTree("/opt/tolvane");   // r.error: 0, or the first errno
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct RemoveTreeResult {
  int error = 0;            // the errno of the first failure; 0 when everything went
  std::size_t removed = 0;  // entries removed, the top one included
};

// The names of the open directory's entries, "." and ".." left out, read at once (so that
// removing them does not disturb the listing); empty, with errno set, when it cannot be
// listed.
std::vector<std::string> DirectoryEntryNames(int fd);

// Removes the entry `name` of the open directory `parentFd` with everything below it; an
// entry that is no directory (a file, a link) is simply unlinked. A missing entry is no
// error. An entry that changes while it is removed is looked at again a few times; what
// cannot be removed is left (EBUSY for an entry that kept changing) and the removal goes
// on with the rest.
RemoveTreeResult RemoveTreeAt(int parentFd, const std::string& name);
// The same for a path: the first step opens the parent directory by its path (links there
// are followed, as the caller named them); the last component is never followed.
RemoveTreeResult RemoveTree(const std::string& path);
