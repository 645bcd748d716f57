/*
 * Works on directory trees and file contents through the abstract interfaces, handing back the
 * errors their objects store. Creation tries the target first, climbs towards the root only when
 * that fails, then comes back down making what is missing. Removal uses its own stack instead of
 * recursion and meets a directory twice: once to list it and remove its plain entries, once to
 * remove the directory itself. Copying and hashing read block by block until a read gives nothing.
 */
#include "files/util/file_utils.h"

#include <cerrno>
#include <memory>
#include <new>
#include <vector>

#include "core/crypto/md5.h"
#include "core/diag/safe_assert.h"
#include "files/iface/file_errors.h"
#include "files/posix/posix_file.h"

namespace {

constexpr const char* kSource = "core/file/utils";

constexpr std::uint32_t kNotDescended1 = 150;
constexpr std::uint32_t kNotDescended2 = 151;
constexpr std::size_t kFallbackBlock = 64 * 1024;

// Walks the chain of reasons, so a creation error that merely wraps kExists matches as well as
// kExists itself.
bool HoldsCode(const Common::Error& error, std::uint32_t code) {
  for (Common::Error e = error; e.Failed(); e = e.Reason()) {
    if (e.Code() == code) return true;
  }
  return false;
}

bool IsAlreadyExists(const Common::Error& error) { return HoldsCode(error, FileError::kExists); }

// Keeps the first failure.
void Keep(Common::Error& result, Common::Error error) {
  if (!result.Failed() && error.Failed()) result = std::move(error);
}

// The error is taken so that the next call on dir starts clean. Without an entry the returned type
// is only a filler, so exists must be tested first.
std::uint32_t SelfType(rio_dir& dir, bool& exists) {
  std::unique_ptr<i_dir::iterator> self(dir.GetSelfIterator());
  exists = self != nullptr;
  if (!self) {
    dir.TakeLastError();
    return FileType::kRegular;
  }
  return self->GetType();
}

// An existing entry where a directory should be: a directory, or a link that leads to
// one (it can be listed), is fine; anything else is an error.
Common::Error MustBeDirectory(rio_dir& dir, std::uint32_t type) {
  if (type == FileType::kDirectory) return {};
  if (type == FileType::kSymLink) {
    // Getting a listing is the test of whether the link leads to a directory; its error is dropped
    // because the caller gets ENOTDIR instead.
    std::unique_ptr<i_dir::iterator> listing(dir.GetIterator());
    dir.TakeLastError();
    if (listing) return {};
  }
  Common::Error e = MakeFileError(FileError::kCreate, MV_SITE("CreateDirRecursive"));
  Common::AddPosixError(e, ENOTDIR);
  return e;
}

// Looks again after a creation reported an existing target: the newcomer may be a file, or may be
// gone by now, which is a failure.
Common::Error CheckExistingTarget(rio_dir& dir) {
  bool exists = false;
  const std::uint32_t type = SelfType(dir, exists);
  if (!exists) return MakeFileError(FileError::kCreate, MV_SITE("CreateDirRecursive"));
  return MustBeDirectory(dir, type);
}

Common::Error CreateOne(rio_dir& dir, const AccessRights* rights) {
  dir.CreateDir(u".", rights);
  return dir.TakeLastError();
}

// Bounds the climb: the parent needs a non-empty path and must compare as 1 against the directory
// tried last, since ".." of the root is the root again.
bool CanClimb(rio_dir* parent, rio_dir* top) {
  if (parent == nullptr) return false;
  const char16_t* path = parent->GetDirPath();
  return path != nullptr && path[0] != 0 && parent->CompareLocation(top) == 1;
}

}  // namespace

Common::Error CreateDirRecursive(rio_dir& dir, const AccessRights* rights) {
  bool exists = false;
  const std::uint32_t type = SelfType(dir, exists);
  if (exists) return MustBeDirectory(dir, type);

  std::unique_ptr<rio_dir> parent(dir.OpenDir(u".."));
  // Clears the failed open, so that the error taken after the creation is the creation's own.
  if (!parent) dir.TakeLastError();
  Common::Error last = CreateOne(dir, rights);
  if (!last.Failed()) return {};
  if (IsAlreadyExists(last)) return CheckExistingTarget(dir);

  std::vector<rio_dir*> stack = {&dir};          // still to create, target first
  std::vector<std::unique_ptr<rio_dir>> opened;  // parents opened on the way
  // For /a/b/c where only / exists, c and b fail and are stacked, a is made, and the stack is then
  // read backwards: b, then c.
  while (CanClimb(parent.get(), stack.back())) {
    Common::Error e = CreateOne(*parent, rights);
    if (!e.Failed() || IsAlreadyExists(e)) {
      for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        Common::Error made = CreateOne(**it, rights);
        if (made.Failed() && !IsAlreadyExists(made)) return made;
        if (made.Failed() && *it == &dir) return CheckExistingTarget(dir);
      }
      return {};
    }
    last = e;
    // The raw pointer goes on the stack before the move empties parent; opened keeps the object
    // alive while the stack refers to it.
    stack.push_back(parent.get());
    opened.push_back(std::move(parent));
    parent.reset(stack.back()->OpenDir(u".."));
    if (!parent) stack.back()->TakeLastError();
  }
  return IsAlreadyExists(last) ? Common::Error() : last;
}

namespace {

struct WorkItem {
  rio_dir* dir;
  std::unique_ptr<rio_dir> owned;  // null for the caller's top
  bool expanded;
};

// Lists one directory: subdirectories go on the stack, then its other entries are
// removed (in the reverse order of listing).
void ExpandDirectory(std::vector<WorkItem>& stack, std::size_t index, Common::Error& result) {
  // Copied out first, since pushing a subdirectory may reallocate the stack and move its items.
  rio_dir* dir = stack[index].dir;
  std::unique_ptr<i_dir::iterator> it(dir->GetIterator());
  if (!it) {
    Keep(result, dir->TakeLastError());
    return;
  }
  // Names are gathered now and removed after the loop, so that the directory does not change under
  // its iterator. Entries of types above 127 that are not opened as directories are skipped.
  std::vector<Common::String> names;
  for (; !it->Failed(); it->Next()) {
    const std::uint32_t type = it->GetType();
    if (type == FileType::kDirectory || type == kNotDescended1 || type == kNotDescended2) {
      rio_dir* sub = dir->OpenDir(it.get());
      if (sub == nullptr) {
        Keep(result, dir->TakeLastError());
      } else {
        stack.push_back({sub, std::unique_ptr<rio_dir>(sub), type != FileType::kDirectory});
      }
    } else if (type <= 127) {
      const char16_t* name = it->GetName();
      if (name != nullptr) names.emplace_back(name);
    }
  }
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    dir->Remove(name->c_str());
    Keep(result, dir->TakeLastError());
  }
}

}  // namespace

Common::Error RemoveDirRecursive(rio_dir& top, bool keepTop) {
  Common::Error result;
  bool exists = false;
  const std::uint32_t type = SelfType(top, exists);
  if (exists && type == FileType::kSymLink) {  // a link is removed, never followed
    if (keepTop) return {};
    top.Remove(u".");
    return top.TakeLastError();
  }
  const bool notDescended = !keepTop && (type == kNotDescended1 || type == kNotDescended2);
  std::vector<WorkItem> stack;
  stack.push_back({&top, nullptr, notDescended});
  // With a file f and a directory d holding g, listing the top pushes d and removes f; d is listed
  // and g removed; then d goes, and the top last.
  while (!stack.empty()) {
    const std::size_t index = stack.size() - 1;
    if (!stack[index].expanded) {
      stack[index].expanded = true;
      ExpandDirectory(stack, index, result);
      continue;
    }
    WorkItem item = std::move(stack.back());
    stack.pop_back();
    // The top lies at the bottom of the stack, so an empty stack means the item just taken is the
    // top.
    if (stack.empty() && keepTop) break;
    item.dir->RemoveDir(u".");
    Keep(result, item.dir->TakeLastError());
  }
  return result;
}

Common::Error SimpleCopyFile(i_file* source, o_file* destination, std::uint64_t& copied,
                             std::size_t blockSize) {
  copied = 0;
  if (source == nullptr) return MakeFileError(FileError::kRead, MV_SITE("SimpleCopyFile"));
  if (destination == nullptr) {
    return MakeFileError(FileError::kWrite, MV_SITE("SimpleCopyFile"));
  }
  // With zero-byte blocks the first read would give nothing and pass for the end, making an empty
  // copy look like success.
  if (!MV_SAFE_ASSERT(blockSize != 0)) blockSize = kFallbackBlock;
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[blockSize]);
  if (!buffer) return MakeFileError(FileError::kNoMemory, MV_SITE("SimpleCopyFile"));
  // A short read is not the end (pipes and archive members give less than asked); only
  // a read that gives nothing is.
  for (;;) {
    std::uint64_t done = 0;
    source->Read(buffer.get(), blockSize, done);
    if (source->Failed()) return source->TakeLastError();
    if (done == 0) return {};
    WriteExact(*destination, buffer.get(), done);
    if (destination->Failed()) return destination->TakeLastError();
    // Counts only blocks written without an error: 150000 bytes in full 65536-byte reads add
    // 65536, 65536 and 18928.
    copied += done;
  }
}

Common::Error CopyFileData(i_file* source, o_file* destination, std::size_t blockSize) {
  std::uint64_t copied = 0;
  return SimpleCopyFile(source, destination, copied, blockSize);
}

// The digest is written only by Md5Final, so a failed read leaves the caller's array untouched.
Common::Error CalcMD5File(i_file* file, std::uint8_t digest[16], std::size_t blockSize) {
  if (file == nullptr) return MakeFileError(FileError::kRead, MV_SITE("CalcMD5File"));
  if (!MV_SAFE_ASSERT(blockSize != 0)) blockSize = kFallbackBlock;
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[blockSize]);
  if (!buffer) return MakeFileError(FileError::kNoMemory, MV_SITE("CalcMD5File"));
  Md5Context context;
  Md5Init(context);
  for (;;) {
    std::uint64_t done = 0;
    file->Read(buffer.get(), blockSize, done);
    if (file->Failed()) return file->TakeLastError();
    if (done == 0) break;
    Md5Update(context, buffer.get(), static_cast<std::size_t>(done));
  }
  Md5Final(context, digest);
  return {};
}

Common::Error GetFileFlags(i_dir& dir, const char16_t* name, std::uint32_t& flags) {
  flags = 0;
  std::unique_ptr<i_file> file(dir.OpenI(name, true));
  if (!file) return dir.TakeLastError();
  InodeFlagsRequest request;
  file->IOCTL(&request);
  flags = request.flags;
  return file->TakeLastError();
}

Common::Error GetDirValueByName(o_dir& dir, const char16_t* name, std::uint32_t& value) {
  DirValueByNameRequest request;
  request.name = name;
  dir.IOCTL(&request);
  value = request.value;
  return dir.TakeLastError();
}

Common::Error SetDirValueByName(o_dir& dir, const char16_t* name, std::uint32_t value) {
  DirValueByNameRequest request;
  // The record starts with the code of the read request; left alone, it would ask for the value
  // instead of storing it.
  request.code = FourCC("SMFN");
  request.name = name;
  request.value = value;
  dir.IOCTL(&request);
  return dir.TakeLastError();
}

Common::Error SetDirValue(file_object& dir, std::uint32_t value) {
  DirValueRequest request;
  request.value = value;
  dir.IOCTL(&request);
  return dir.TakeLastError();
}
