#include "files/backup/restore_target.h"

#include <memory>
#include <utility>

#include "core/diag/safe_assert.h"
#include "files/iface/file_errors.h"
#include "files/util/file_utils.h"

namespace RestoreHelpers {

namespace {
constexpr const char* kSource = "core/file/backup";
}  // namespace

RestoreTarget::RestoreTarget(o_dir& dir, Common::String name) : dir_(dir), name_(std::move(name)) {}

// The output file is closed before a failed entry is removed.
RestoreTarget::~RestoreTarget() {
  output_.reset();
  if (createdType_ != kNothing && createdType_ != kDirectory && error_.Failed()) {
    dir_.Remove(name_.c_str());
    dir_.TakeLastError();
  }
}

void RestoreTarget::Fail(Common::Error error) {
  if (!error_.Failed() && error.Failed()) error_ = std::move(error);
}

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
  listing->TakeLastError();
  return directory;
}

bool RestoreTarget::MayCreateDir() {
  if (error_.Failed()) return false;
  if (createdType_ == kDirectory) return true;
  if (createdType_ != kNothing) return WrongType();
  dir_.CreateDir(name_.c_str(), nullptr);
  Common::Error result = dir_.TakeLastError();
  // What is there already is the directory only when it is one: a file would take the
  // directory's owner and mode, and a link would lead what is restored below it elsewhere.
  if (result.Failed() && (result.Code() != FileError::kExists || !ExistingIsDirectory())) {
    Fail(std::move(result));
    return false;
  }
  createdType_ = kDirectory;
  return true;
}

// Contents are written with seeks (sparse blocks): a kind whose files cannot seek is refused.
ro_file* RestoreTarget::CreateOutputFile() {
  o_file* file = dir_.Create(name_.c_str(), false, nullptr);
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
  if ((file != nullptr) != result) {
    MV_SAFE_ASSERT_AT("(FileTarget != 0) == result", kSource);
    // Success without a file is a failure all the same; a file with an error is dropped.
    if (result) Fail(MakeFileError(FileError::kCreate, MV_SITE("MayCreate")));
    return false;
  }
  if (!result) return false;
  output_ = std::move(file);
  createdType_ = kRegularFile;
  return true;
}

bool RestoreTarget::MayCreateNode(std::uint32_t fileType, std::uint32_t mode, std::uint32_t major,
                                  std::uint32_t minor) {
  if (error_.Failed()) return false;
  if (createdType_ == static_cast<std::int32_t>(fileType)) return true;
  if (createdType_ != kNothing) return WrongType();
  dir_.CreateDeviceNode(name_.c_str(), fileType, mode, major, minor);
  if (!TakeDirResult(0)) return false;
  createdType_ = static_cast<std::int32_t>(fileType);
  return true;
}

bool RestoreTarget::MayCreateSymLink(const char16_t* linkTarget) {
  if (error_.Failed()) return false;
  if (createdType_ == static_cast<std::int32_t>(FileType::kSymLink)) return true;
  if (createdType_ != kNothing) return WrongType();
  dir_.CreateSymLink(name_.c_str(), linkTarget);
  if (!TakeDirResult(0)) return false;
  createdType_ = static_cast<std::int32_t>(FileType::kSymLink);
  return true;
}

bool RestoreTarget::SetDOSAttributes(std::uint32_t attributes) {
  if (error_.Failed()) return false;
  dir_.SetDOSAttributes(name_.c_str(), attributes);
  return TakeDirResult(FileError::kNotSupported);
}

bool RestoreTarget::SetUnixPermissions(std::uint32_t mode) {
  if (error_.Failed()) return false;
  dir_.SetUnixPermissions(name_.c_str(), mode);
  return TakeDirResult(FileError::kNotSupported);
}

bool RestoreTarget::SetUnixOwner(std::uint32_t uid, std::uint32_t gid) {
  if (error_.Failed()) return false;
  dir_.SetUnixOwner(name_.c_str(), uid, gid);
  return TakeDirResult(FileError::kNotSupported);
}

void RestoreTarget::ApplyDirValue(std::uint32_t value) {
  if (error_.Failed()) return;
  if (output_ != nullptr) {
    SetDirValue(*output_, value);
    return;
  }
  SetDirValueByName(dir_, name_.c_str(), value);
}

void RestoreTarget::FinishMode(bool) {}

}  // namespace RestoreHelpers
