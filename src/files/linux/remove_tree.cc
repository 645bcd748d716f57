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

std::vector<std::string> EntryNames(int fd, RemoveTreeResult& result) {
  errno = 0;
  std::vector<std::string> names = DirectoryEntryNames(fd);
  if (names.empty() && errno != 0) Note(result, errno);
  return names;
}

// Entries that change under the removal (another user swapping a link and a directory in a
// directory of theirs) are looked at again, this many times.
constexpr int kAttempts = 4;

enum class Step { kGone, kFailed, kAgain };

Step Unlink(int parentFd, const std::string& name, int flags, RemoveTreeResult& result) {
  if (unlinkat(parentFd, name.c_str(), flags) == 0) {
    ++result.removed;
    return Step::kGone;
  }
  if (errno == ENOENT) return Step::kGone;
  // Now a directory, no longer one, or given new entries: looked at again.
  if (errno == EISDIR || errno == ENOTDIR || errno == ENOTEMPTY || errno == EEXIST) {
    return Step::kAgain;
  }
  Note(result, errno);
  return Step::kFailed;
}

bool RemoveAt(int parentFd, const std::string& name, int depth, RemoveTreeResult& result);

Step RemoveOnce(int parentFd, const std::string& name, int depth, RemoveTreeResult& result) {
  struct stat info {};
  if (fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return Step::kGone;
    Note(result, errno);
    return Step::kFailed;
  }
  if (!S_ISDIR(info.st_mode)) return Unlink(parentFd, name, 0, result);
  const Common::UniqueFd fd(
      openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    // Swapped for a link or a file since it was looked at: that goes, not what it names.
    if (errno == ELOOP || errno == ENOTDIR) return Step::kAgain;
    if (errno == ENOENT) return Step::kGone;
    Note(result, errno);
    return Step::kFailed;
  }
  if (depth >= kMaxDepth) {
    Note(result, ELOOP);
    return Step::kFailed;
  }
  // Everything below goes through this descriptor, whatever happens to the name meanwhile.
  bool emptied = true;
  for (const std::string& entry : EntryNames(fd.get(), result)) {
    emptied = RemoveAt(fd.get(), entry, depth + 1, result) && emptied;
  }
  const Step step = Unlink(parentFd, name, AT_REMOVEDIR, result);
  // An entry below that could not go keeps the directory: no second look helps.
  if (step == Step::kAgain && !emptied) return Step::kFailed;
  return step;
}

// True when the entry is gone.
bool RemoveAt(int parentFd, const std::string& name, int depth, RemoveTreeResult& result) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const Step step = RemoveOnce(parentFd, name, depth, result);
    if (step != Step::kAgain) return step == Step::kGone;
  }
  Note(result, EBUSY);
  return false;
}

}  // namespace

std::vector<std::string> DirectoryEntryNames(int fd) {
  std::vector<std::string> names;
  const int listed = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
  if (dir == nullptr) {
    const int error = errno;
    if (listed >= 0) close(listed);
    errno = error;
    return names;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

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
