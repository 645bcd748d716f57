// The key directory as the run takes it: opened once without following a link, checked to be
// a directory of the run's own user (root), its mode set on the descriptor; the files the run
// writes, reads and removes there go through that descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/error/error.h"
#include "core/linux/unique_fd.h"
#include "files/util/file_io.h"
#include "kmod/secureboot/secure_boot_impl.h"
#include "run/log/trace_log.h"
#include "run/util/setup_utils.h"

namespace {

constexpr const char* kSource = "kmod/secureboot/key_directory";
constexpr std::uint32_t kKeyError = 0x2E40003;
constexpr mode_t kKeyDirMode = 0700;
// A key file is a few kilobytes; anything far larger is not one of ours.
constexpr std::uint64_t kLargestKeyFile = 1 << 20;

using SecureBootUtils::Impl::KeyDir;

Common::Error KeyDirError(const std::string& why, int error, const char* function) {
  Common::Error failed(kKeyError, ("Secure Boot key directory " + KeyDir() + " " + why).c_str(),
                       MV_SITE(function));
  if (error != 0) Common::AddPosixError(failed, error);
  return failed;
}

Common::Error KeyFileError(const char* what, const char* name, int error, const char* function) {
  Common::Error failed(kKeyError, (std::string(what) + " " + KeyDir() + "/" + name).c_str(),
                       MV_SITE(function));
  if (error != 0) Common::AddPosixError(failed, error);
  return failed;
}

// The directory's own entry, made when missing (its parents with the usual mode); an entry
// already there, whatever it is, is left for the check.
void MakeKeyDirEntry() {
  const std::string& dir = KeyDir();
  const std::size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0) MakeDirs(dir.substr(0, slash).c_str(), 0755);
  if (mkdir(dir.c_str(), kKeyDirMode) != 0 && errno != EEXIST) {
    throw KeyDirError("cannot be created", errno, "OpenKeyDir");
  }
}

// Why the directory cannot be opened as one: a link and a non-directory are named as such
// (the name looked at through a descriptor of its own, which follows nothing).
Common::Error OpenFailure(int error) {
  const Common::UniqueFd entry(open(KeyDir().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (entry && fstat(entry.get(), &info) == 0 && S_ISLNK(info.st_mode)) {
    return KeyDirError("is a symbolic link: refused", 0, "OpenKeyDir");
  }
  if (error == ENOTDIR) return KeyDirError("is not a directory: refused", 0, "OpenKeyDir");
  return KeyDirError("cannot be opened", error, "OpenKeyDir");
}

void Check(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) throw KeyDirError("cannot be examined", errno, "OpenKeyDir");
  if (!S_ISDIR(info.st_mode)) throw KeyDirError("is not a directory: refused", 0, "OpenKeyDir");
  if (info.st_uid != geteuid()) {
    throw KeyDirError("belongs to user " + std::to_string(info.st_uid) + ", not to root: refused",
                      0, "OpenKeyDir");
  }
  if ((info.st_mode & 07777) != kKeyDirMode && fchmod(fd, kKeyDirMode) != 0) {
    throw KeyDirError("cannot be made readable by root only", errno, "OpenKeyDir");
  }
}

bool WriteAll(int fd, const std::uint8_t* data, std::uint64_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace

namespace SecureBootUtils::Impl {

Common::UniqueFd OpenKeyDir(bool create) {
  if (create) MakeKeyDirEntry();
  Common::UniqueFd fd(open(KeyDir().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT && !create) return fd;
    throw OpenFailure(errno);
  }
  Check(fd.get());
  return fd;
}

bool KeyDirAccepted() {
  try {
    (void)OpenKeyDir(false);
    return true;
  } catch (const Common::Error& error) {
    TraceLog::ErrorDump(error);
    return false;
  }
}

bool HasKeyFile(int dir, const char* name) {
  struct stat info {};
  return fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// A new file under a temporary name, renamed over the name only when it is whole: a link or
// another file at the name is replaced, never followed or written into.
void WriteKeyFile(int dir, const char* name, const std::uint8_t* data, std::uint64_t size) {
  const std::string temporary = std::string(name) + ".new";
  (void)unlinkat(dir, temporary.c_str(), 0);  // left by a run that was killed here
  const Common::UniqueFd file(
      openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) throw KeyFileError("Cannot create", temporary.c_str(), errno, "WriteKeyFile");
  // The umask may have taken bits the owner needs.
  if (fchmod(file.get(), 0600) != 0 || !WriteAll(file.get(), data, size) ||
      renameat(dir, temporary.c_str(), dir, name) != 0) {
    const int error = errno;
    (void)unlinkat(dir, temporary.c_str(), 0);
    throw KeyFileError("Cannot write", name, error, "WriteKeyFile");
  }
}

FileUtils::BinaryData ReadKeyFile(int dir, const char* name) {
  const Common::UniqueFd file(openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!file || fstat(file.get(), &info) != 0) {
    throw KeyFileError("Cannot open", name, errno, "ReadKeyFile");
  }
  if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > kLargestKeyFile) {
    throw KeyFileError("Not a key file:", name, 0, "ReadKeyFile");
  }
  FileUtils::BinaryData data;
  data.size = static_cast<std::uint64_t>(info.st_size);
  data.bytes.reset(new std::uint8_t[data.size + 1]);
  std::uint64_t done = 0;
  while (done < data.size) {
    const ssize_t n = read(file.get(), data.bytes.get() + done, data.size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      explicit_bzero(data.bytes.get(), done);
      throw KeyFileError("Cannot read", name, error, "ReadKeyFile");
    }
    if (n == 0) break;
    done += static_cast<std::uint64_t>(n);
  }
  data.size = done;
  return data;
}

}  // namespace SecureBootUtils::Impl
