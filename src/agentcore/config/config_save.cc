// Writing a configuration document back. The file is replaced through a temporary file
// and a rename, so that a full disk, a failing write or a writer killed half-way leaves the
// old file whole: reg.yml and oauth.yml hold the machine's registration. Every step goes
// through the descriptor of the file's directory and of the new file, never through the
// name again: whoever else can write the directory cannot make a save follow a link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ios>
#include <sstream>
#include <system_error>

#include "agentcore/config/config_lock_impl.h"
#include "agentcore/config/config_parser.h"
#include "agentcore/config/home_path.h"
#include "core/linux/unique_fd.h"
#include "files/posix/posix_file.h"

namespace Osk {
namespace {

[[noreturn]] void FailWithErrno(const std::string& path, const char* step, int error) {
  throw std::ios_base::failure("cannot save '" + path + "': " + step,
                               std::error_code(error, std::generic_category()));
}

[[noreturn]] void FailWithErrno(const std::string& path, const char* step) {
  FailWithErrno(path, step, errno);
}

// What the new file inherits: a regular file's owner and mode, which an administrator may
// have chosen. Anything else at the name (a link above all: its target belongs to someone
// else) hands nothing on, and the new file is the process's own with the default mode. A
// file holding a secret is readable by its owner only in any case.
struct Inherited {
  bool regular = false;
  struct stat info {};
};

Inherited LookAt(int directory, const std::string& name) {
  Inherited old;
  old.regular = fstatat(directory, name.c_str(), &old.info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(old.info.st_mode);
  return old;
}

// The file's directory as named, its last component not followed (without a trailing '/',
// which would follow it).
Common::UniqueFd OpenDirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : path.substr(0, slash);
  Common::UniqueFd fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) FailWithErrno(path, "open directory");
  return fd;
}

// The owner first: a change of owner clears the set-id bits that the mode may then hold.
void SetOwnerAndMode(int fd, const Inherited& old, bool ownerOnly, const std::string& path) {
  if (old.regular && fchown(fd, old.info.st_uid, old.info.st_gid) != 0) {
    FailWithErrno(path, "fchown");
  }
  if (ownerOnly) {
    if (fchmod(fd, 0600) != 0) FailWithErrno(path, "fchmod");
  } else if (old.regular) {
    if (fchmod(fd, old.info.st_mode & 07777) != 0) FailWithErrno(path, "fchmod");
  }
}

void WriteAll(int fd, const std::string& text, const std::string& path) {
  // A write beyond the file-size limit fails as on a full disk: the old file stays.
  IgnoreFileSizeSignal();
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) FailWithErrno(path, "write", n < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  if (fsync(fd) != 0) FailWithErrno(path, "fsync");
}

// The temporary file "<name>.tmp", written whole and synced; only this writer uses the
// name, so what stands there was left by one that died and goes first.
void WriteTemporary(int directory, const std::string& temp, const std::string& text,
                    const Inherited& old, bool ownerOnly, const std::string& path) {
  if (unlinkat(directory, temp.c_str(), 0) != 0 && errno != ENOENT) FailWithErrno(path, "unlink");
  const mode_t initial = ownerOnly ? 0600 : 0666;
  Common::UniqueFd fd(openat(directory, temp.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, initial));
  if (!fd) FailWithErrno(path, "create");
  try {
    SetOwnerAndMode(fd.get(), old, ownerOnly, path);
    WriteAll(fd.get(), text, path);
  } catch (...) {
    fd.reset();
    unlinkat(directory, temp.c_str(), 0);
    throw;
  }
}

void ReplaceFile(const std::string& path, const std::string& text, bool ownerOnly) {
  const Common::UniqueFd directory = OpenDirectoryOf(path);
  const std::string name = path.substr(path.rfind('/') + 1);
  const std::string temp = name + ".tmp";
  WriteTemporary(directory.get(), temp, text, LookAt(directory.get(), name), ownerOnly, path);
  if (renameat(directory.get(), temp.c_str(), directory.get(), name.c_str()) != 0) {
    const int error = errno;
    unlinkat(directory.get(), temp.c_str(), 0);
    FailWithErrno(path, "rename", error);
  }
  // The rename itself survives a crash; a file system that cannot sync directories (EINVAL)
  // has nothing to sync.
  if (fsync(directory.get()) != 0 && errno != EINVAL) FailWithErrno(path, "fsync directory");
}

}  // namespace

void ConfigSave(const ConfigParser& config) {
  std::lock_guard<std::mutex> hold(ConfigMutex());
  MakeParentDirs(GetDirName(config.path));
  std::ostringstream text;
  text << config.root;
  ReplaceFile(config.path, text.str(), config.ownerOnly);
}

}  // namespace Osk
