/*
 * Reads and writes whole files and answers existence and stat queries by path, on top of the
 * directory and file interfaces. Apart from ReadRegularBinaryFile, the path functions go through
 * OpenParent and then work on the last component within that directory. Errors are taken from the
 * object that failed and thrown by Throw, wrapped with the path and a code for the operation; the
 * two write functions pass a parent directory's error on unwrapped. WriteBinaryFile writes
 * straight to the file it creates, while WritePrivateFile goes through a FileReplacement that is
 * committed only after a complete write and flush.
 */
#include "files/util/file_io.h"

#include <fcntl.h>

#include "core/catalogue/message_ids.h"
#include "files/iface/file_errors.h"
#include "files/posix/file_name.h"
#include "files/posix/posix_dir.h"
#include "files/posix/posix_file.h"
#include "files/util/os_path.h"
#include "files/util/replace_file.h"

namespace FileUtils {
namespace {

constexpr const char* kSource = "enterprise/common/file_utils/source/file_io";

template <typename T>
using Owned = std::unique_ptr<T>;

// The directory of the path's last component, and that component.
struct ParentDir {
  Owned<rio_dir> dir;
  const char16_t* name = nullptr;
  Common::Error error;  // set when dir is null
};

ParentDir OpenParent(const Common::String& path) {
  ParentDir parent;
  Owned<rio_dir> current(OpenCurrentDir());
  parent.name = path.c_str();
  // The name starts as a pointer into path's buffer and is passed by address, so that it can be
  // moved on to the last component. The caller's path must therefore outlive the ParentDir.
  parent.dir.reset(current->OpenParentDir(&parent.name));
  // Taken here because the error belongs to current, which is destroyed on return.
  if (!parent.dir) parent.error = current->TakeLastError();
  return parent;
}

// Checks that the directory itself can be examined; its error otherwise.
Common::Error ExamineSelf(rio_dir& dir) {
  // There are two ways to fail: without an iterator the directory holds the error, otherwise the
  // iterator itself does.
  Owned<i_dir::iterator> self(dir.GetSelfIterator());
  if (!self) return dir.TakeLastError();
  return self->Failed() ? self->TakeLastError() : Common::Error();
}

Common::String DirPath(rio_dir& dir) {
  const char16_t* path = dir.GetDirPath();
  return path != nullptr ? Common::String(path) : Common::String();
}

bool IsNotFound(std::uint32_t code, bool directory) {
  // Code 0x4002D counts as absence only when the caller asks about a directory.
  return code == FileError::kOpen || code == FileError::kNotFound || code == 0x40030 ||
         (directory && code == 0x4002D);
}

[[noreturn]] void Throw(const char* function, const Common::String& path, std::uint32_t code,
                        MessageId message, const Common::Error& reason) {
  throw MakeFileIoError(MV_SITE(function), path, code, GetMessageStringW(message), reason);
}

}  // namespace

Common::Error MakeFileIoError(const Common::ErrorSite& site, const Common::String& path,
                              std::uint32_t code, const char16_t* message,
                              const Common::Error& reason) {
  // Code 0 means there is nothing to wrap, so the reason is returned as it is.
  if (code == 0) return reason;
  Common::Error error(code, message, {Common::ErrorParam::Wide("path", path)}, site);
  // Callers pass an empty reason for a short read or write, where no object holds an error; the
  // result then has no reason attached.
  if (reason.Failed()) error.SetReason(reason);
  return error;
}

void WriteBinaryFile(const Common::String& path, const void* data, std::uint64_t size) {
  ParentDir parent = OpenParent(path);
  if (!parent.dir) throw parent.error;
  Owned<rio_file> file(parent.dir->Create(parent.name, false, nullptr));
  if (!file) {
    Throw("WriteBinaryFile", path, kCannotCreateFile, MSG_FILE_IO_CANNOT_CREATE_FILE,
          parent.dir->TakeLastError());
  }
  // The file has been created by now, so a size of zero leaves it empty and data is not touched.
  if (size == 0) return;
  std::uint64_t done = 0;
  file->Write(data, size, done);
  if (file->Failed()) {
    Throw("WriteBinaryFile", path, kCannotWriteFile, MSG_FILE_IO_CANNOT_WRITE_FILE,
          file->TakeLastError());
  }
  // Fewer bytes written without a reported error is still a failure, thrown without a reason.
  if (done != size) {
    Throw("WriteBinaryFile", path, kCannotWriteFile, MSG_FILE_IO_CANNOT_WRITE_FILE, {});
  }
}

void WriteBinaryFileData(const Common::String& path, const BinaryData& data) {
  WriteBinaryFile(path, data.Data(), data.size);
}

void WritePrivateFile(const Common::String& path, const void* data, std::uint64_t size) {
  ParentDir parent = OpenParent(path);
  if (!parent.dir) throw parent.error;
  FileReplacement replacement(*parent.dir, parent.name);
  std::unique_ptr<rio_file> file;
  // Mode 0600 is given at creation, so the content is not written under wider permissions first.
  Common::Error e = replacement.Create(CreationMode::Exact(0600), file);
  if (e) Throw("WritePrivateFile", path, kCannotCreateFile, MSG_FILE_IO_CANNOT_CREATE_FILE, e);
  std::uint64_t done = 0;
  if (size != 0) file->Write(data, size, done);
  // Flushed only after a complete write, and before Commit, so that a flush error can still stop
  // the replacement.
  if (!file->Failed() && done == size) file->Flush();
  // The error has to be taken before reset() destroys the file that holds it; the file is gone
  // before Commit or Discard runs.
  e = file->TakeLastError();
  file.reset();
  if (!e && done == size) e = replacement.Commit();
  // Catches a write or flush error, a failed Commit and a short write. With size 10 and done 4 but
  // no error, e is empty and Commit is skipped, yet done != size still discards and throws.
  if (e || done != size) {
    replacement.Discard();
    Throw("WritePrivateFile", path, kCannotWriteFile, MSG_FILE_IO_CANNOT_WRITE_FILE, e);
  }
}

void WritePrivateFileData(const Common::String& path, const BinaryData& data) {
  WritePrivateFile(path, data.Data(), data.size);
}

std::unique_ptr<ri_file> OpenFileI(const Common::String& path, Common::String& fullPath,
                                   std::uint32_t flags) {
  // Set first so that a failure to open the parent reports the path as given; later errors carry
  // the resolved one.
  fullPath = path;
  ParentDir parent = OpenParent(path);
  if (!parent.dir)
    Throw("OpenFileI", fullPath, kCannotOpenFile, MSG_FILE_IO_CANNOT_OPEN_FILE, parent.error);
  // No separator is inserted, so the directory path has to end in one: "/etc/" and "hosts" give
  // "/etc/hosts".
  fullPath = DirPath(*parent.dir) + parent.name;
  Common::Error error = ExamineSelf(*parent.dir);
  if (error.Failed()) {
    Throw("OpenFileI", fullPath, kCannotOpenFile, MSG_FILE_IO_CANNOT_OPEN_FILE, error);
  }
  // Only whether flags is zero matters here; its individual bits are not told apart.
  Owned<ri_file> file(parent.dir->OpenI(parent.name, flags != 0));
  if (!file) {
    Throw("OpenFileI", fullPath, kCannotOpenFile, MSG_FILE_IO_CANNOT_OPEN_FILE,
          parent.dir->TakeLastError());
  }
  return file;
}

namespace {

BinaryData ReadWhole(const char* function, ri_file& file, const Common::String& fullPath) {
  // The size is asked once and fixes the buffer: bytes appended later are not read, and a file
  // that shrinks meanwhile ends in the short-read error below.
  const std::uint64_t size = file.Size();
  if (file.Failed()) {
    Throw(function, fullPath, kCannotEvaluateSize, MSG_FILE_IO_CANNOT_EVALUATE_SIZE,
          file.TakeLastError());
  }
  BinaryData data;
  if (size == 0) return data;
  // Checked before the allocation, so an oversized file costs no memory.
  if (size > kMaxInMemoryFile) {
    Throw(function, fullPath, kFileTooLarge, MSG_FILE_IO_FILE_TOO_LARGE, {});
  }
  data.bytes.reset(new std::uint8_t[size]);
  data.size = size;
  std::uint64_t done = 0;
  file.Read(data.bytes.get(), size, done);
  if (file.Failed()) {
    Throw(function, fullPath, kCannotReadFile, MSG_FILE_IO_CANNOT_READ_FILE, file.TakeLastError());
  }
  if (done != size) Throw(function, fullPath, kCannotReadFile, MSG_FILE_IO_CANNOT_READ_FILE, {});
  return data;
}

}  // namespace

BinaryData ReadBinaryFile(const Common::String& path) {
  Common::String fullPath;
  Owned<ri_file> file = OpenFileI(path, fullPath, 0);
  return ReadWhole("ReadBinaryFile", *file, fullPath);
}

BinaryData ReadRegularBinaryFile(const Common::String& path) {
  Owned<rio_dir> current(OpenCurrentDir());
  // Opens the whole path from the current directory without OpenParent, so errors here and in
  // ReadWhole show the path as given, not a resolved one.
  Owned<ri_file> file(
      OpenRegularPosixFile(*current, ToSystemFileName(path).c_str(), O_RDONLY, false, 0));
  if (!file) {
    Throw("ReadRegularBinaryFile", path, kCannotOpenFile, MSG_FILE_IO_CANNOT_OPEN_FILE,
          current->TakeLastError());
  }
  return ReadWhole("ReadRegularBinaryFile", *file, path);
}

FileEntry StatFile(const Common::String& path) {
  ParentDir parent = OpenParent(path);
  Common::Error error = parent.dir ? ExamineSelf(*parent.dir) : parent.error;
  Owned<i_dir::iterator> entry;
  if (!error.Failed()) {
    entry.reset(parent.dir->GetIterator(parent.name));
    if (!entry) error = parent.dir->TakeLastError();
  }
  if (error.Failed()) {
    Throw("StatFile", path, kCannotStatFile, MSG_FILE_IO_CANNOT_STAT_FILE, error);
  }
  FileEntry found;
  found.directory = DirPath(*parent.dir);
  const char16_t* name = entry->GetName();
  // Falls back to the requested component when the iterator has no name to give.
  found.name = name != nullptr ? Common::String(name) : Common::String(parent.name);
  found.fullPath = found.directory + found.name;
  return found;
}

bool FileExist(const Common::String& path) {
  ParentDir parent = OpenParent(path);
  // Errors from the parent and from the entry end up in the same variable, so for "a/b/c" a
  // missing "a/b" can answer false just as a missing "c" does. Codes outside IsNotFound throw, so
  // false is not returned for them.
  Common::Error error = parent.dir ? ExamineSelf(*parent.dir) : parent.error;
  if (!error.Failed()) {
    Owned<i_dir::iterator> entry(parent.dir->GetIterator(parent.name));
    if (!entry) error = parent.dir->TakeLastError();
  }
  if (!error.Failed()) return true;
  if (IsNotFound(error.Code(), false)) return false;
  Throw("FileExist", path, kCannotStatFile, MSG_FILE_IO_CANNOT_STAT_FILE, error);
}

}  // namespace FileUtils
