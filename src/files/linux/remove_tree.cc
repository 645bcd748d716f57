#include "files/linux/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/linux/unique_fd.h"

namespace {

// Deeper trees than this are left: each level holds a descriptor.
constexpr int kMaxDepth = 256;

void Note(RemoveTreeResult& result, int error) {
  if (result.error == 0) result.error = error;
}

// The names of the directory's entries, "." and ".." left out; read once, so that removing
// them does not disturb the listing.
std::vector<std::string> EntryNames(int fd, RemoveTreeResult& result) {
  std::vector<std::string> names;
  const int listed = dup(fd);
  DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
  if (dir == nullptr) {
    Note(result, errno);
    if (listed >= 0) close(listed);
    return names;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

void Unlink(int parentFd, const std::string& name, int flags, RemoveTreeResult& result) {
  if (unlinkat(parentFd, name.c_str(), flags) == 0) {
    ++result.removed;
  } else if (errno != ENOENT) {
    Note(result, errno);
  }
}

void RemoveAt(int parentFd, const std::string& name, int depth, RemoveTreeResult& result) {
  struct stat info {};
  if (fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) Note(result, errno);
    return;
  }
  if (!S_ISDIR(info.st_mode)) {
    Unlink(parentFd, name, 0, result);
    return;
  }
  const Common::UniqueFd fd(
      openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    // Swapped for a link or a file since it was looked at: that goes, not what it names.
    if (errno == ELOOP || errno == ENOTDIR) {
      Unlink(parentFd, name, 0, result);
    } else if (errno != ENOENT) {
      Note(result, errno);
    }
    return;
  }
  if (depth >= kMaxDepth) {
    Note(result, ELOOP);
    return;
  }
  // Everything below goes through this descriptor, whatever happens to the name meanwhile.
  for (const std::string& entry : EntryNames(fd.get(), result)) {
    RemoveAt(fd.get(), entry, depth + 1, result);
  }
  Unlink(parentFd, name, AT_REMOVEDIR, result);
}

}  // namespace

RemoveTreeResult RemoveTreeAt(int parentFd, const std::string& name) {
  RemoveTreeResult result;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    result.error = EINVAL;
    return result;
  }
  RemoveAt(parentFd, name, 0, result);
  return result;
}

RemoveTreeResult RemoveTree(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  const std::string parent =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : trimmed.substr(0, slash));
  const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  const Common::UniqueFd parentFd(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parentFd) {
    RemoveTreeResult result;
    if (errno != ENOENT) result.error = errno;
    return result;
  }
  return RemoveTreeAt(parentFd.get(), name);
}
