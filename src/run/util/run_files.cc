#include "run/util/run_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/linux/system_paths.h"
#include "files/linux/remove_tree.h"
#include "run/log/trace_log.h"
#include "run/util/resource_extract.h"

namespace {

constexpr int kNameAttempts = 100;

SharedDirectory Refused(SharedDirectory directory, int error, const std::string& why) {
  directory.fd.reset();
  directory.error = error;
  directory.refusal = directory.path + " " + why;
  return directory;
}

std::string OctalMode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// What keeps the directory from holding root's secrets, or "".
std::string Unfit(const struct stat& info) {
  if (S_ISLNK(info.st_mode)) return "is a symbolic link";
  if (!S_ISDIR(info.st_mode)) return "is not a directory";
  if (info.st_uid != geteuid()) {
    return "belongs to user " + std::to_string(info.st_uid) + ", not to root";
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return "may be written by group or others (mode " + OctalMode(info.st_mode) + ")";
  }
  return "";
}

int ErrorOf(const struct stat& info) {
  if (S_ISLNK(info.st_mode)) return ELOOP;
  return S_ISDIR(info.st_mode) ? EPERM : ENOTDIR;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Whether `name` is "<prefix>" and six letters or digits.
bool IsRunFileName(const std::string& name, const std::string& prefix) {
  return name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes the file when it is still a regular file of ours that no live run holds locked.
void RemoveIfDead(int directory, const std::string& path, const std::string& name) {
  const Common::UniqueFd fd(
      openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!fd || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
      flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    return;
  }
  // The name may have gone to another run's file meanwhile: only this one goes.
  struct stat named {};
  if (fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      named.st_ino != info.st_ino || named.st_dev != info.st_dev) {
    return;
  }
  if (unlinkat(directory, name.c_str(), 0) == 0) {
    TraceLog::Info("Removed %s/%s, left by a run that ended early", path.c_str(), name.c_str());
  }
}

}  // namespace

SharedDirectory OpenRootSharedDirectory(const std::string& path) {
  SharedDirectory directory;
  directory.path = path;
  const std::size_t slash = path.find_last_of('/');
  const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const Common::UniqueFd parentFd(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parentFd) return Refused(std::move(directory), errno, std::strerror(errno));
  const bool made = mkdirat(parentFd.get(), name.c_str(), 0755) == 0;
  if (!made && errno != EEXIST) {
    return Refused(std::move(directory), errno,
                   std::string("cannot be made: ") + std::strerror(errno));
  }
  struct stat info {};
  if (fstatat(parentFd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return Refused(std::move(directory), errno, std::strerror(errno));
  }
  if (const std::string why = Unfit(info); !why.empty() && !made) {
    return Refused(std::move(directory), ErrorOf(info), why);
  }
  directory.fd.reset(
      openat(parentFd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!directory.fd) return Refused(std::move(directory), errno, std::strerror(errno));
  // The umask left a new directory narrower; what is checked is what was opened.
  if (made) fchmod(directory.fd.get(), 0755);
  if (fstat(directory.fd.get(), &info) != 0) {
    return Refused(std::move(directory), errno, std::strerror(errno));
  }
  if (const std::string why = Unfit(info); !why.empty()) {
    return Refused(std::move(directory), ErrorOf(info), why);
  }
  return directory;
}

RunFile::~RunFile() { Remove(); }

void RunFile::Remove() {
  // The name goes while the lock is held: no other run removes a file of a live one.
  if (directory_ && !name_.empty()) unlinkat(directory_.get(), name_.c_str(), 0);
  fd_.reset();
  directory_.reset();
  name_.clear();
  path_.clear();
}

bool RunFile::Create(const SharedDirectory& directory, const char* prefix,
                     const std::string& content) {
  Remove();
  if (!directory.fd) {
    errno = EBADF;
    return false;
  }
  directory_.reset(fcntl(directory.fd.get(), F_DUPFD_CLOEXEC, 3));
  if (!directory_) return false;
  // Unnamed until it is written and locked: a sweeping run never meets it unlocked, the
  // program it is for never meets it half written.
  fd_.reset(openat(directory_.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  const bool unnamed = static_cast<bool>(fd_);
  if (unnamed && (fchmod(fd_.get(), 0600) != 0 || flock(fd_.get(), LOCK_EX) != 0 ||
                  !WriteAll(fd_.get(), content))) {
    const int error = errno;
    Remove();
    errno = error;
    return false;
  }
  if (!Name(directory, prefix, unnamed)) {
    const int error = errno;
    Remove();
    errno = error;
    return false;
  }
  if (!unnamed && !WriteAll(fd_.get(), content)) {
    const int error = errno;
    Remove();
    errno = error;
    return false;
  }
  return true;
}

// A file system without unnamed files gets the file made under its name and locked at
// once: a run that sweeps just then may take it for a dead one and remove it.
bool RunFile::Name(const SharedDirectory& directory, const char* prefix, bool unnamed) {
  const std::string fdPath =
      Common::GetSystemPath(Common::SystemPath::kProcSelfFd) + "/" + std::to_string(fd_.get());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = std::string(prefix) + "XXXXXX";
    RandomizeTemplate(name);
    int rc;
    if (unnamed) {
      rc = linkat(fd_.get(), "", directory_.get(), name.c_str(), AT_EMPTY_PATH);
      if (rc != 0 && (errno == ENOENT || errno == EPERM)) {
        rc = linkat(AT_FDCWD, fdPath.c_str(), directory_.get(), name.c_str(), AT_SYMLINK_FOLLOW);
      }
    } else {
      fd_.reset(openat(directory_.get(), name.c_str(),
                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      rc = fd_ && fchmod(fd_.get(), 0600) == 0 && flock(fd_.get(), LOCK_EX) == 0 ? 0 : -1;
      if (rc != 0 && fd_) {
        const int error = errno;
        unlinkat(directory_.get(), name.c_str(), 0);
        errno = error;
      }
    }
    if (rc == 0) {
      name_ = name;
      path_ = directory.path + "/" + name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

void RemoveDeadRunFiles(const std::string& path, const char* prefix) {
  struct stat info {};
  // Nothing to sweep where there is nothing, and nothing is made for it.
  if (lstat(path.c_str(), &info) != 0) return;
  const SharedDirectory directory = OpenRootSharedDirectory(path);
  if (!directory.fd) return;
  for (const std::string& name : DirectoryEntryNames(directory.fd.get())) {
    if (IsRunFileName(name, prefix)) RemoveIfDead(directory.fd.get(), path, name);
  }
}
