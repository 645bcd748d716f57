// DirectoryExist and EnumerateFilesInDirectory: the functions of file_io.h
// that look at entry kinds and follow symbolic links.
#include "core/catalogue/message_ids.h"
#include "files/iface/file_errors.h"
#include "files/posix/posix_dir.h"
#include "files/util/file_io.h"
#include "files/util/os_path.h"

namespace FileUtils {
namespace {

constexpr const char* kSource = "enterprise/common/file_utils/source/file_io";
// As many links as the kernel follows in one path resolution.
constexpr int kMaxLinkHops = 40;

template <typename T>
using Owned = std::unique_ptr<T>;

Common::String DirPath(i_dir& dir) {
  const char16_t* path = dir.GetDirPath();
  return path != nullptr ? Common::String(path) : Common::String();
}

// Where a chain of symbolic links ends: the kind of the final entry, its
// directory's path and its name.
struct LinkEnd {
  bool found = false;
  std::uint32_t kind = FileType::kRegular;
  Common::String directory;
  Common::String name;
};

// Each target that is not absolute is taken from the directory of the link
// that holds it, not from the working directory.
LinkEnd FollowLink(Common::String linkDirectory, Common::String target) {
  for (int hop = 0; hop < kMaxLinkHops && !target.empty(); ++hop) {
    const Common::String path = target.front() == u'/' ? target : JoinPath(linkDirectory, target);
    Owned<rio_dir> current(OpenCurrentDir());
    const char16_t* name = path.c_str();
    Owned<rio_dir> parent(current->OpenParentDir(&name));
    if (!parent) return {};
    Owned<i_dir::iterator> entry(parent->GetIterator(name));
    if (!entry || entry->Failed()) return {};
    const std::uint32_t kind = entry->GetType();
    if (entry->Failed()) return {};
    if (kind != FileType::kSymLink) return {true, kind, DirPath(*parent), name};
    const char16_t* next = entry->GetLinkTarget();
    if (next == nullptr) return {};
    linkDirectory = DirPath(*parent);
    target = next;
  }
  return {};
}

// The directory holding the entry whose directory object this is.
Common::String ContainingDirectory(i_dir& dir) {
  Common::String self = DirPath(dir);
  if (self.size() > 1 && self.back() == u'/') self.pop_back();
  const Common::String parent = GetParentPath(self);
  return parent.empty() ? Common::String(u"/") : parent;
}

bool Walk(const Common::String& path, const FileCallback& callback, bool recursive,
          bool followLinks) {
  Owned<rio_dir> current(OpenCurrentDir());
  Owned<rio_dir> dir(current->OpenDir(path.c_str()));
  if (!dir) throw current->TakeLastError();
  const Common::String base = DirPath(*dir);
  {
    Owned<i_dir::iterator> self(dir->GetSelfIterator());
    if (!self) throw dir->TakeLastError();
  }
  Owned<i_dir::iterator> it(dir->GetIterator());
  if (!it) throw dir->TakeLastError();
  while (!it->Failed()) {
    const char16_t* entryName = it->GetName();
    const Common::String name = entryName != nullptr ? entryName : u"";
    const std::uint32_t kind = it->GetType();  // 0 also when it cannot be read
    if (kind == FileType::kRegular) {
      if (callback(name, base + name)) return true;
    } else if (kind == FileType::kDirectory && recursive) {
      if (Walk(base + name, callback, true, false)) return true;
    } else if (kind == FileType::kSymLink && followLinks) {
      const char16_t* target = it->GetLinkTarget();
      const LinkEnd end = FollowLink(base, target != nullptr ? target : u"");
      if (end.found && end.kind == FileType::kRegular &&
          callback(end.name, end.directory + end.name)) {
        return true;
      }
    }
    // A query on this entry that failed (it vanished, say) does not end the walk.
    if (it->Failed()) it->TakeLastError();
    it->Next();
  }
  return false;
}

}  // namespace

bool DirectoryExist(const Common::String& path) {
  Owned<rio_dir> current(OpenCurrentDir());
  Owned<rio_dir> dir(current->OpenDir(path.c_str()));
  Owned<i_dir::iterator> self;
  Common::Error error;
  if (!dir) {
    error = current->TakeLastError();
  } else {
    self.reset(dir->GetSelfIterator());
    if (!self) error = dir->TakeLastError();
  }
  if (error.Failed()) {
    const std::uint32_t code = error.Code();
    if (code == FileError::kOpen || code == FileError::kNotFound || code == 0x4002D ||
        code == 0x40030) {
      return false;
    }
    throw MakeFileIoError(MV_SITE("DirectoryExist"), path, kCannotStatDirectory,
                          GetMessageStringW(MSG_FILE_IO_CANNOT_STAT_DIRECTORY), error);
  }
  // An existing entry counts only when it is a directory or leads to one.
  const std::uint32_t kind = self->GetType();
  if (kind == FileType::kDirectory) return true;
  if (kind != FileType::kSymLink) return false;
  const char16_t* target = self->GetLinkTarget();
  const LinkEnd end = FollowLink(ContainingDirectory(*dir), target != nullptr ? target : u"");
  return end.found && end.kind == FileType::kDirectory;
}

bool EnumerateFilesInDirectory(const Common::String& path, const FileCallback& callback,
                               bool recursive, bool followLinks) {
  try {
    return Walk(path, callback, recursive, followLinks);
  } catch (const Common::Error& error) {
    throw MakeFileIoError(MV_SITE("EnumerateFilesInDirectory"), path, kCannotEnumerateDirectory,
                          GetMessageStringW(MSG_FILE_IO_CANNOT_ENUMERATE_DIRECTORY), error);
  }
}

}  // namespace FileUtils
