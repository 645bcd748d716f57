/*
 * Resolves entry names against a stored directory path and opens, creates, lists and compares what
 * they lead to. An entry given as UTF-16 text, an iterator or an identifier first becomes a full
 * system path. The file openers pass that path to OpenPosixFile, the directory openers wrap it in
 * another posix_dir, and the listing methods build an iterator on it. Failure comes back as null
 * or false with the reason in the object's stored error, which later calls on the same object may
 * reset, so it has to be read before them.
 */
#include "files/posix/posix_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "core/cmdline/module_path.h"
#include "core/diag/safe_assert.h"
#include "core/linux/system_paths.h"
#include "files/iface/file_errors.h"
#include "files/posix/file_name.h"
#include "files/posix/posix_dir_iter.h"
#include "files/posix/posix_file.h"

namespace {

constexpr const char* kSource = "core/file/unix/posixsp";

constexpr std::size_t kCwdBuffer = 4096;

// An empty result has two meanings that only the return value separates: true for a null or empty
// name, which stands for the directory itself, and false for a non-empty name that could not be
// converted.
bool Convert(const char16_t* name, std::string& out) {
  if (name == nullptr || name[0] == 0) {
    out.clear();
    return true;
  }
  out = ToSystemFileName(name);
  return !out.empty();
}

const std::string& CapturedWorkingDirectory() {
  static const std::string captured = [] {
    char buffer[kCwdBuffer];
    std::memset(buffer, 0, sizeof buffer);
    // On Linux getcwd can give a path without a leading '/' when the directory is unreachable from
    // the root; that case also falls back to "/", because path_ must be absolute.
    if (getcwd(buffer, sizeof buffer) == nullptr || buffer[0] != '/') return std::string("/");
    std::string path = "/";
    AppendNormalizedPath(path, buffer);
    return path;
  }();
  return captured;
}

}  // namespace

posix_dir::posix_dir(std::string path) : path_(std::move(path)) {}

posix_dir::~posix_dir() {
  // EnableNotification is virtual, but inside the destructor the call resolves to posix_dir's own
  // version; it ends the watch while the members still exist.
  if (notification_ != nullptr) EnableNotification(nullptr);
}

rio_dir* OpenCurrentDir() { return new posix_dir(CapturedWorkingDirectory()); }

// On failure `out` keeps its old value and no error is stored, so callers add the code that suits
// them. With path_ "/etc", the name "ssl/../hosts" gives "/etc/hosts".
bool posix_dir::GetFullPath(const char16_t* name, std::string& out) {
  ClearLastError();
  std::string system;
  if (!Convert(name, system)) return false;
  out = path_;
  AppendNormalizedPath(out, system);
  return true;
}

bool posix_dir::ChangePath(const char16_t* name, std::uint32_t code, const char* function,
                           std::string& out) {
  if (GetFullPath(name, out)) return true;
  SetLastError(MakeFileError(code, MV_SITE(function)));
  return false;
}

// Takes only the entry's name from the iterator and joins it to this object's path_, so an
// iterator over another directory would name an entry of this one. The cast turns null and
// iterators of other classes into a refusal.
bool posix_dir::EntryPath(i_dir::iterator* it, std::string& out) {
  ClearLastError();
  auto* entry = dynamic_cast<stat_iterator*>(it);
  const char* name = entry != nullptr && !entry->Failed() ? entry->GetSystemName() : nullptr;
  if (name == nullptr) {
    SetLastError(MakeFileError(FileError::kOpen, MV_SITE("GetPath")));
    return false;
  }
  out = path_;
  AppendNormalizedPath(out, name);
  return true;
}

bool posix_dir::EntryPath(const file_identifier* id, std::string& out) {
  ClearLastError();
  const auto* entry = dynamic_cast<const the_identifier*>(id);
  const char* name = entry != nullptr ? entry->SystemName() : nullptr;
  if (name == nullptr) {
    SetLastError(MakeFileError(FileError::kOpen, MV_SITE("GetPath")));
    return false;
  }
  out = path_;
  AppendNormalizedPath(out, name);
  return true;
}

// ---- opening directories and files ----

// A name that cannot be converted is refused: joining nothing would name this directory.
#define MV_NAME_PATH_OR_RETURN(name, path)                                 \
  std::string path;                                                        \
  if (!GetFullPath((name), path)) {                                        \
    SetLastError(MakeFileError(FileError::kOpen, MV_SITE("GetFullPath"))); \
    return nullptr;                                                        \
  }

rio_dir* posix_dir::OpenDir(const char16_t* name) {
  MV_NAME_PATH_OR_RETURN(name, path);
  return new posix_dir(std::move(path));
}

rio_dir* posix_dir::OpenDir(i_dir::iterator* it) {
  std::string path;
  if (!EntryPath(it, path)) return nullptr;
  return new posix_dir(std::move(path));
}

rio_dir* posix_dir::OpenDir(const file_identifier* id) {
  std::string path;
  if (!EntryPath(id, path)) return nullptr;
  return new posix_dir(std::move(path));
}

// Splits at the last '/': in "/etc/ssl/openssl.cnf" it has index 8, so `head` gets 9 units,
// "/etc/ssl/". Keeping the slash matters for "/hosts", where `head` is "/" and would otherwise be
// empty and name this directory. A name without a slash opens this directory and leaves *path
// alone.
rio_dir* posix_dir::OpenParentDir(const char16_t** path) {
  if (path == nullptr || *path == nullptr) return OpenDir(u".");
  const char16_t* text = *path;
  const char16_t* last = nullptr;
  for (const char16_t* p = text; *p != 0; ++p) {
    if (*p == u'/') last = p;
  }
  if (last == nullptr) return OpenDir(u".");
  const Common::String head(text, static_cast<std::size_t>(last - text) + 1);
  rio_dir* parent = OpenDir(head.c_str());
  // The caller's pointer moves only on success, and it points into the caller's own text, not into
  // `head`.
  if (parent != nullptr) *path = last + 1;
  return parent;
}

rio_dir* posix_dir::OpenSpecialDir(std::uint32_t id) {
  switch (id) {
    case SpecialDir::kVarLib:
      return new posix_dir(Common::GetSystemPathC(Common::SystemPath::kVarLibDir));
    case SpecialDir::kTmp:
      return new posix_dir(Common::GetSystemPathC(Common::SystemPath::kTmpDir));
    case SpecialDir::kVarLog:
      return new posix_dir(Common::GetSystemPathC(Common::SystemPath::kVarLogDir));
    case SpecialDir::kHome:
    case SpecialDir::kUserHome: {
      const char* home = std::getenv("HOME");
      // An unset, empty or relative HOME is refused, because a posix_dir needs an absolute path.
      if (home == nullptr || home[0] != '/') {
        SetLastError(MakeFileError(FileError::kOpen, MV_SITE("OpenSpecialDir")));
        return nullptr;
      }
      std::string path = "/";
      AppendNormalizedPath(path, home);
      return new posix_dir(std::move(path));
    }
    default:
      SetLastError(MakeFileError(FileError::kNotSupported, MV_SITE("OpenSpecialDir")));
      return nullptr;
  }
}

bool posix_dir::EntryPath(const char16_t* name, std::string& out) {
  if (GetFullPath(name, out)) return true;
  SetLastError(MakeFileError(FileError::kOpen, MV_SITE("GetFullPath")));
  return false;
}

// The open of an entry named by a name, an iterator or an identifier.
template <typename Entry>
posix_file* posix_dir::OpenEntry(Entry entry, int flags, bool manualLock) {
  std::string path;
  if (!EntryPath(entry, path)) return nullptr;
  // The last argument is the mode for a new file; it is 0 because the Open methods pass access
  // modes without O_CREAT.
  return OpenPosixFile(*this, path.c_str(), flags, manualLock, 0);
}

ri_file* posix_dir::OpenI(const char16_t* name, bool manualLock) {
  return OpenEntry(name, O_RDONLY, manualLock);
}
ri_file* posix_dir::OpenI(i_dir::iterator* it, bool manualLock) {
  return OpenEntry(it, O_RDONLY, manualLock);
}
ri_file* posix_dir::OpenI(const file_identifier* id, bool manualLock) {
  return OpenEntry(id, O_RDONLY, manualLock);
}

ro_file* posix_dir::OpenO(const char16_t* name, bool manualLock) {
  return OpenEntry(name, O_WRONLY, manualLock);
}
ro_file* posix_dir::OpenO(i_dir::iterator* it, bool manualLock) {
  return OpenEntry(it, O_WRONLY, manualLock);
}
ro_file* posix_dir::OpenO(const file_identifier* id, bool manualLock) {
  return OpenEntry(id, O_WRONLY, manualLock);
}

rio_file* posix_dir::OpenIO(const char16_t* name, bool manualLock) {
  return OpenEntry(name, O_RDWR, manualLock);
}
rio_file* posix_dir::OpenIO(i_dir::iterator* it, bool manualLock) {
  return OpenEntry(it, O_RDWR, manualLock);
}
rio_file* posix_dir::OpenIO(const file_identifier* id, bool manualLock) {
  return OpenEntry(id, O_RDWR, manualLock);
}

rio_file* posix_dir::Create(const char16_t* name, bool manualLock, const AccessRights* rights) {
  std::string path;
  if (!GetFullPath(name, path)) {
    SetLastError(MakeFileError(FileError::kCreate, MV_SITE("Create")));
    return nullptr;
  }
  const unsigned mode = rights != nullptr ? rights->mode : 0644;
  posix_file* file =
      OpenPosixFile(*this, path.c_str(), O_RDWR | O_CREAT | O_TRUNC, manualLock, mode);
  // A plain open failure is reported as a create failure with the original error as its reason;
  // other codes pass through unchanged. The old error has to be taken out before SetLastError
  // replaces it.
  if (file == nullptr && LastError().Code() == FileError::kOpen) {
    Common::Error e = MakeFileError(FileError::kCreate, MV_SITE("Create"));
    e.SetReason(TakeLastError());
    SetLastError(e);
  }
  return file;
}

// ---- listing and describing ----

i_dir::iterator* posix_dir::MakeIterator(const std::string& dirPath, void* stream) {
  return new (std::nothrow) iterator(dirPath, static_cast<DIR*>(stream));
}

i_dir::iterator* posix_dir::MakeSelfIterator(const std::string& fullPath) {
  return new (std::nothrow) self_iterator(fullPath);
}

i_dir::iterator* posix_dir::GetIterator() {
  DIR* stream = opendir(path_.c_str());
  if (stream == nullptr) {
    SetLastError(
        MakePosixFileError(FileError::kOpen, path_.c_str(), nullptr, MV_SITE("GetIterator")));
    return nullptr;
  }
  const std::string dirPath = path_ == "/" ? path_ : path_ + "/";
  i_dir::iterator* it = MakeIterator(dirPath, stream);
  if (it == nullptr) {
    // The iterator takes over the stream only once it exists, so after a failed allocation the
    // stream is closed here.
    closedir(stream);
    SetLastError(MakeFileError(FileError::kNoMemory, MV_SITE("GetIterator")));
    return nullptr;
  }
  // An empty directory still counts as success: the iterator returned has already stored its
  // end-of-file error, which is not copied to this object.
  ClearLastError();
  return it;
}

i_dir::iterator* posix_dir::SelfIteratorAt(const std::string& fullPath) {
  i_dir::iterator* it = MakeSelfIterator(fullPath);
  if (it == nullptr) {
    SetLastError(MakeFileError(FileError::kNoMemory, MV_SITE("GetIterator")));
    return nullptr;
  }
  // The self iterator has already run lstat in its constructor. Its result is copied before the
  // iterator is deleted, and on success the copy also clears an older error of this object.
  SetLastError(it->LastError());
  if (Failed()) {
    delete it;
    return nullptr;
  }
  return it;
}

i_dir::iterator* posix_dir::GetIterator(const char16_t* name) {
  std::string path;
  if (!ChangePath(name, FileError::kOpen, "GetIterator", path)) return nullptr;
  return SelfIteratorAt(path);
}

i_dir::iterator* posix_dir::GetIterator(const file_identifier* id) {
  const auto* entry = dynamic_cast<const the_identifier*>(id);
  if (entry == nullptr || entry->SystemName() == nullptr) {
    SetLastError(MakeFileError(FileError::kOpen, MV_SITE("GetIterator")));
    return nullptr;
  }
  // The name is appended as it stands, without the normalising that EntryPath applies; "/" gets no
  // second separator, which would give "//name".
  std::string path = path_;
  if (path != "/") path.push_back('/');
  path.append(entry->SystemName());
  return SelfIteratorAt(path);
}

i_dir::iterator* posix_dir::GetSelfIterator() { return SelfIteratorAt(path_); }

const char16_t* posix_dir::GetDirPath() {
  if (!dirPathMade_) {
    dirPath_ = FromSystemFileName(path_.c_str());
    if (dirPath_ != u"/") dirPath_.push_back(u'/');
    dirPathMade_ = true;
  }
  return dirPath_.c_str();
}

// Compares path texts only: 0 means the same directory, 1 that `other` lies below this one, 2
// anything else, including the reverse nesting. "/a/b" against "/a/b/c" gives 1.
int posix_dir::CompareLocation(i_dir* other) {
  auto* dir = dynamic_cast<posix_dir*>(other);
  if (dir == nullptr) return 2;
  if (dir == this) return 0;
  const std::string& mine = path_;
  const std::string& theirs = dir->path_;
  if (mine.size() > theirs.size()) return 2;
  if (mine.size() == theirs.size()) return mine == theirs ? 0 : 2;
  if (theirs.compare(0, mine.size(), mine) != 0) return 2;
  // A common prefix must end at a component border: for "/a/b" and "/a/bc" the character at index
  // 4 is 'c', so the answer is 2. The root already ends in '/'.
  const bool boundary = mine.empty() || mine.back() == '/' || theirs[mine.size()] == '/';
  return boundary ? 1 : 2;
}

int posix_dir::CompareIdentifiers(const file_identifier* a, const file_identifier* b) {
  const auto* x = dynamic_cast<const the_identifier*>(a);
  const auto* y = dynamic_cast<const the_identifier*>(b);
  const char* nx = x != nullptr ? x->SystemName() : nullptr;
  const char* ny = y != nullptr ? y->SystemName() : nullptr;
  // A missing name sorts before a present one (null against "a" gives 0 - 1 = -1), and two missing
  // names are equal.
  if (nx == nullptr || ny == nullptr) return (nx != nullptr) - (ny != nullptr);
  return std::strcmp(nx, ny);
}
