/*
 * Opens files for appending or bounded reading and accepts only regular ones. Both ways open
 * without blocking and pass through KeepRegular, which checks the opened descriptor rather than
 * the path, so a file swapped in later is not what gets used. The stream and whole-file readers
 * build on these two opens.
 */
#include "files/linux/safe_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// With O_NOFOLLOW a link as last component fails with ELOOP, even a dangling one.
constexpr int kAppend = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// Checks the opened file and gives it back blocking: an open with O_NONBLOCK returns at
// once even on a FIFO without a writer, and only a regular file is wanted.
Common::UniqueFd KeepRegular(Common::UniqueFd fd) {
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return Common::UniqueFd();
  if (!S_ISREG(info.st_mode)) {
    errno = EINVAL;
    return Common::UniqueFd();
  }
  const int flags = fcntl(fd.get(), F_GETFL);
  // F_SETFL replaces the whole set of status flags, so the current ones are read first to keep
  // O_APPEND.
  if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return Common::UniqueFd();
  return fd;
}

}  // namespace

Common::UniqueFd OpenAppendOnly(const std::string& path, unsigned mode) {
  // A file removed between the two opens is simply made again.
  for (int round = 0; round < 3; ++round) {
    // O_EXCL tells a new file from an existing one, so only a new file has its mode set.
    Common::UniqueFd created(open(path.c_str(), kAppend | O_CREAT | O_EXCL, mode & 07777));
    if (created) {
      // The umask cuts the mode given to open: 0666 under 022 becomes 0644. fchmod restores the
      // full value.
      if (fchmod(created.get(), mode & 07777) != 0) return Common::UniqueFd();
      return KeepRegular(std::move(created));
    }
    if (errno != EEXIST) return Common::UniqueFd();
    Common::UniqueFd existing(open(path.c_str(), kAppend));
    if (existing) return KeepRegular(std::move(existing));
    if (errno != ENOENT) return Common::UniqueFd();
  }
  return Common::UniqueFd();
}

std::FILE* OpenAppendStream(const std::string& path, unsigned mode) {
  Common::UniqueFd fd = OpenAppendOnly(path, mode);
  if (!fd) return nullptr;
  std::FILE* stream = fdopen(fd.get(), "a");
  // From here fclose closes the descriptor; keeping it in fd would close it twice.
  if (stream != nullptr) fd.release();
  return stream;
}

Common::UniqueFd OpenRegularForReading(const std::string& path, std::uint64_t maxSize) {
  // Links are followed here, unlike when appending.
  Common::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return fd;
  fd = KeepRegular(std::move(fd));
  if (!fd) return fd;
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return Common::UniqueFd();
  if (static_cast<std::uint64_t>(info.st_size) > maxSize) {
    errno = EFBIG;
    return Common::UniqueFd();
  }
  return fd;
}

int ReadSmallRegularFile(const std::string& path, std::uint64_t maxSize, std::string& content) {
  content.clear();
  Common::UniqueFd fd = OpenRegularForReading(path, maxSize);
  if (!fd) return errno;
  char block[65536];
  for (;;) {
    const ssize_t n = read(fd.get(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    // The file can grow after its size was checked, so the total is tested before each append: 90
    // bytes held plus 20 read exceeds a limit of 100. Exactly 100 is accepted.
    if (content.size() + static_cast<std::size_t>(n) > maxSize) {
      content.clear();
      return EFBIG;
    }
    content.append(block, static_cast<std::size_t>(n));
  }
}
