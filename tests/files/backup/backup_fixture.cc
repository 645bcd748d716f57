/*
 * Gives the backup tests their file system helpers and runs backups and restores through a
 * directory object. SetUp makes a source and a destination directory; Backup opens the first and
 * Restore, unless handed a directory, the second. Both fill a request, pass it to IOCTL and then
 * take the result from the directory's last error, so that directory must live until the error has
 * been fetched. The inspection helpers look at links themselves instead of following them, and a
 * mode of 0 means that nothing was found.
 */
#include "backup_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>

#include "core/text/utf.h"
#include "files/posix/posix_dir.h"
#include "support/sandbox.h"

namespace backup_test {

std::unique_ptr<rio_dir> OpenDirAt(const std::string& path) {
  std::unique_ptr<rio_dir> cwd(OpenCurrentDir());
  return std::unique_ptr<rio_dir>(cwd->OpenDir(Common::ConvertFromUtf8(path).c_str()));
}

// On failure the mode is set to 0, which can't be mistaken for a real entry because those carry
// file type bits. A dangling link therefore exists for these helpers.
struct stat Lstat(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) st.st_mode = 0;
  return st;
}

bool Exists(const std::string& path) { return Lstat(path).st_mode != 0; }

// Sorted, as readdir promises no order and callers compare whole lists. A directory that can't be
// opened gives the same empty list as an empty one.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Drops what is below a millisecond: 1 s and 234567890 ns give 1234. A missing path gives 0, as
// the structure starts zeroed.
std::int64_t MtimeMs(const std::string& path) {
  const struct stat st = Lstat(path);
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

// Splits the value back, 1234 becoming 1 s and 234000000 ns, and sets access and modification time
// alike. The flag makes it change a link's own times, not its target's.
void SetMtimeMs(const std::string& path, std::int64_t ms) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = ms / 1000;
  times[0].tv_nsec = times[1].tv_nsec = (ms % 1000) * 1000000;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

bool SetUserXattr(const std::string& path, const std::string& name, const std::string& value) {
  return lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

// The flag tells a missing attribute from one with an empty value, since both return an empty
// string.
std::string GetXattrText(const std::string& path, const std::string& name, bool& present) {
  char buffer[256];
  const ssize_t n = lgetxattr(path.c_str(), name.c_str(), buffer, sizeof buffer);
  present = n >= 0;
  return present ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

EntryState StateOf(const std::string& path) {
  EntryState state;
  const struct stat st = Lstat(path);
  state.mode = st.st_mode;
  if (st.st_mode == 0) return state;
  state.uid = st.st_uid;
  state.gid = st.st_gid;
  state.links = st.st_nlink;
  state.inode = st.st_ino;
  // Only regular files are read: reading a link would show its target, and reading a fifo could
  // block.
  if (S_ISREG(st.st_mode)) state.contents = test_support::ReadFileText(path);
  return state;
}

std::ostream& operator<<(std::ostream& out, const EntryState& state) {
  if (state.mode == 0) return out << "(nothing)";
  // std::oct stays in force on the stream, so std::dec has to follow or the owner and the counts
  // would print in octal too.
  return out << "mode " << std::oct << state.mode << std::dec << " owner " << state.uid << ":"
             << state.gid << " links " << state.links << " inode " << state.inode << " contents '"
             << state.contents.substr(0, 40) << (state.contents.size() > 40 ? "...'" : "'");
}

void RunSandboxChild(const std::string& filter) {
  test_support::SandboxOptions options;
  options.childMaySkip = true;
  test_support::RunTestInSandbox(filter, options);
}

void BackupTest::SetUp() {
  src_ = temp_.File("src");
  dst_ = temp_.File("dst");
  ASSERT_EQ(mkdir(src_.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dst_.c_str(), 0755), 0);
}

Common::Error BackupTest::Backup(const std::string& name, MemorySink& sink, std::uint32_t flags,
                                 BackupCallback* callback) {
  std::unique_ptr<rio_dir> dir = OpenDirAt(src_);
  std::unique_ptr<file_identifier> id;
  // With an empty name no identifier is looked up and the request's item stays null. A name that
  // can't be found returns the directory's error before any backup begins.
  if (!name.empty()) {
    std::unique_ptr<i_dir::iterator> entry(dir->GetIterator(Common::ConvertFromUtf8(name).c_str()));
    if (entry == nullptr) return dir->TakeLastError();
    id.reset(entry->GetIdentifier());
  }
  DirBackupRequest request;
  request.parameters.sink = &sink;
  request.parameters.callback = callback;
  request.parameters.flags = flags;
  request.item = id.get();
  dir->IOCTL(&request);
  return dir->TakeLastError();
}

Common::Error BackupTest::Restore(const std::u16string& name, RestoreSource& source,
                                  std::uint32_t flags, BackupCallback* callback, rio_dir* dir) {
  // Keeps a directory opened here alive until the error has been taken; one passed in stays with
  // the caller.
  std::unique_ptr<rio_dir> own;
  if (dir == nullptr) {
    own = OpenDirAt(dst_);
    dir = own.get();
  }
  DirRestoreRequest request;
  request.parameters.source = &source;
  request.parameters.callback = callback;
  request.parameters.flags = flags;
  // Borrows the caller's characters, so the name must outlive the IOCTL call.
  request.name = name.c_str();
  dir->IOCTL(&request);
  return dir->TakeLastError();
}

Common::Error BackupTest::Restore(const std::string& name, RestoreSource& source,
                                  std::uint32_t flags, BackupCallback* callback, rio_dir* dir) {
  return Restore(Common::ConvertFromUtf8(name), source, flags, callback, dir);
}

}  // namespace backup_test
