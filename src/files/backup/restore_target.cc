/*
 * Creates one named entry in a directory and keeps its state: what was created, the open output
 * file and the first error. Each `MayCreate` method succeeds again for the type already created
 * and refuses another one. Once an error is kept, the creating, attribute, owner, mode and commit
 * steps do nothing, so callers can run them in sequence and look at the error at the end.
 * Directory calls leave their result in `dir_`, where `TakeDirResult` collects it. Metadata comes
 * after creation, then `Commit`; closing removes an entry that failed, unless it is a directory.
 */
#include "files/backup/restore_target.h"

#include <memory>
#include <utility>

#include "core/diag/safe_assert.h"
#include "files/iface/file_errors.h"
#include "files/iface/times_requests.h"
#include "files/util/file_utils.h"

namespace RestoreHelpers {

namespace {
constexpr const char* kSource = "core/file/backup";
}  // namespace

RestoreTarget::RestoreTarget(o_dir& dir, Common::String name) : dir_(dir), name_(std::move(name)) {}

RestoreTarget::~RestoreTarget() { Close(); }

// The output file is closed before a failed entry is removed.
void RestoreTarget::Close() {
  if (closed_) return;
  closed_ = true;
  output_.reset();
  // `createdType_ ` is set only after a successful creation, so an entry that was there before and
  // made the creation fail is not removed.
  if (createdType_ != kNothing && createdType_ != kDirectory && error_.Failed()) RemoveEntry();
}

// Keeps the first failure and ignores success, so callers can pass any result straight in.
void RestoreTarget::Fail(Common::Error error) {
  if (!error_.Failed() && error.Failed()) error_ = std::move(error);
}

// Callers pass 0 where no failure is acceptable. A tolerated failure returns true although nothing
// was applied.
bool RestoreTarget::TakeDirResult(std::uint32_t tolerated) {
  Common::Error result = dir_.TakeLastError();
  if (!result.Failed() || result.Code() == tolerated) return true;
  Fail(std::move(result));
  return false;
}

bool RestoreTarget::WrongType() {
  Fail(MakeFileError(FileError::kCorrupted, MV_SITE("MayCreate")));
  return false;
}

bool RestoreTarget::ExistingIsDirectory() {
  auto* listing = dynamic_cast<i_dir*>(&dir_);
  if (listing == nullptr) return true;  // a kind that cannot be asked: its answer stands
  const std::unique_ptr<i_dir::iterator> entry(listing->GetIterator(name_.c_str()));
  const bool directory =
      entry != nullptr && !entry->Failed() && entry->GetType() == FileType::kDirectory;
  // Takes the lookup's error off the directory; otherwise `MayCreateDir` would read it as the
  // result of the creation.
  listing->TakeLastError();
  return directory;
}

// What is there already is the directory only when it is one: a file would take the
// directory's owner and mode, and a link would lead what is restored below it elsewhere.
void RestoreTarget::CreateDirectory() {
  dir_.CreateDir(name_.c_str(), nullptr);
  // Any other error stays in `dir_` for `MayCreateDir` to collect.
  if (!dir_.Failed() || dir_.LastError().Code() != FileError::kExists) return;
  Common::Error exists = dir_.TakeLastError();
  // Puts the error back when the existing entry is no directory, so the creation fails as if it
  // had not been looked into.
  if (!ExistingIsDirectory()) dir_.SetLastError(std::move(exists));
}

bool RestoreTarget::MayCreateDir() {
  if (error_.Failed()) return false;
  if (createdType_ == kDirectory) return true;
  if (createdType_ != kNothing) return WrongType();
  CreateDirectory();
  if (!TakeDirResult(0)) return false;
  createdType_ = kDirectory;
  return true;
}

// Contents are written with seeks (sparse blocks): a kind whose files cannot seek is refused.
ro_file* RestoreTarget::CreateOutputFile() {
  o_file* file = dir_.Create(name_.c_str(), false, nullptr);
  // The cast also gives null for a null file; in that case the directory's own error stands and is
  // not replaced.
  auto* output = dynamic_cast<ro_file*>(file);
  if (file != nullptr && output == nullptr) {
    delete file;
    dir_.SetLastError(MakeFileError(FileError::kNotSupported, MV_SITE("MayCreate")));
  }
  return output;
}

bool RestoreTarget::MayCreateFile() {
  if (error_.Failed()) return false;
  if (createdType_ == kRegularFile) return true;
  if (createdType_ != kNothing) return WrongType();
  std::unique_ptr<ro_file> file(CreateOutputFile());
  const bool result = TakeDirResult(0);
  // A file with success and no file with a failure are the two consistent outcomes. For a file
  // that comes with an error, `TakeDirResult` has already kept that error.
  if ((file != nullptr) != result) {
    MV_SAFE_ASSERT_AT("(FileTarget != 0) == result", kSource);
    // Success without a file is a failure all the same; a file with an error is dropped.
    if (result) Fail(MakeFileError(FileError::kCreate, MV_SITE("MayCreate")));
    return false;
  }
  if (!result) return false;
  // The file stays open after this, so contents, times and the directory value go through it until
  // `Close`.
  output_ = std::move(file);
  createdType_ = kRegularFile;
  return true;
}

// The bare creation step; the checks and the recorded type belong to `MayCreateNode`.
void RestoreTarget::CreateNode(std::uint32_t fileType, std::uint32_t mode, std::uint32_t major,
                               std::uint32_t minor) {
  dir_.CreateDeviceNode(name_.c_str(), fileType, mode, major, minor);
}

bool RestoreTarget::MayCreateNode(std::uint32_t fileType, std::uint32_t mode, std::uint32_t major,
                                  std::uint32_t minor) {
  if (error_.Failed()) return false;
  // Only the type is compared: a repeated call succeeds without applying its mode or device
  // numbers.
  if (createdType_ == static_cast<std::int32_t>(fileType)) return true;
  if (createdType_ != kNothing) return WrongType();
  CreateNode(fileType, mode, major, minor);
  if (!TakeDirResult(0)) return false;
  createdType_ = static_cast<std::int32_t>(fileType);
  return true;
}

void RestoreTarget::CreateSymLink(const char16_t* linkTarget) {
  dir_.CreateSymLink(name_.c_str(), linkTarget);
}

bool RestoreTarget::MayCreateSymLink(const char16_t* linkTarget) {
  if (error_.Failed()) return false;
  if (createdType_ == static_cast<std::int32_t>(FileType::kSymLink)) return true;
  if (createdType_ != kNothing) return WrongType();
  CreateSymLink(linkTarget);
  if (!TakeDirResult(0)) return false;
  createdType_ = static_cast<std::int32_t>(FileType::kSymLink);
  return true;
}

bool RestoreTarget::SetDOSAttributes(std::uint32_t attributes) {
  if (error_.Failed()) return false;
  dir_.SetDOSAttributes(name_.c_str(), attributes);
  return TakeDirResult(FileError::kNotSupported);
}

void RestoreTarget::ApplyMode(std::uint32_t mode) { dir_.SetUnixPermissions(name_.c_str(), mode); }

// A kind without permissions counts as success. The restore calls this after `SetUnixOwner`, since
// on Unix a change of owner can clear the set-id bits of the mode.
bool RestoreTarget::SetUnixPermissions(std::uint32_t mode) {
  if (error_.Failed()) return false;
  ApplyMode(mode);
  return TakeDirResult(FileError::kNotSupported);
}

void RestoreTarget::ApplyOwner(std::uint32_t uid, std::uint32_t gid) {
  dir_.SetUnixOwner(name_.c_str(), uid, gid);
}

bool RestoreTarget::SetUnixOwner(std::uint32_t uid, std::uint32_t gid) {
  if (error_.Failed()) return false;
  ApplyOwner(uid, gid);
  return TakeDirResult(FileError::kNotSupported);
}

// Returns the failure instead of keeping it, so the caller decides which ones count. An open file
// gets its times through itself; directories, links and nodes, which have no output file, get them
// by name.
Common::Error RestoreTarget::SetTimes(std::int64_t writeTime, std::int64_t secondTime,
                                      std::int64_t accessTime) {
  if (output_ != nullptr) {
    SetTimesRequest request;
    request.modificationTime = writeTime;
    request.unusedTime = secondTime;
    request.accessTime = accessTime;
    output_->IOCTL(&request);
    return output_->TakeLastError();
  }
  DirSetTimesRequest request;
  request.name = name_.c_str();
  request.modificationTime = writeTime;
  request.unusedTime = secondTime;
  request.accessTime = accessTime;
  dir_.IOCTL(&request);
  return dir_.TakeLastError();
}

// The outcome is not examined here, so a kind that cannot store the value does not fail the
// restore.
void RestoreTarget::ApplyDirValue(std::uint32_t value) {
  if (error_.Failed()) return;
  if (output_ != nullptr) {
    SetDirValue(*output_, value);
    return;
  }
  SetDirValueByName(dir_, name_.c_str(), value);
}

// Nothing to do here: the mode, if there was one, has already been applied to the entry itself.
void RestoreTarget::FinishMode(bool) {}

// The entry is created under its final name, so there is nothing to move. A step placed here must
// leave its error in `dir_`, where `Commit` reads it.
void RestoreTarget::PutInPlace() {}

bool RestoreTarget::Commit() {
  if (error_.Failed()) return false;
  // Drops what earlier calls, such as `ApplyDirValue`, may have left, so only the result of
  // `PutInPlace` is judged. If that fails, the error is kept and `Close` removes the entry.
  dir_.ClearLastError();
  PutInPlace();
  return TakeDirResult(0);
}

void RestoreTarget::RemoveEntry() {
  dir_.Remove(name_.c_str());
  // A failed removal is discarded, since the entry's first error is already the result.
  dir_.TakeLastError();
}

}  // namespace RestoreHelpers
