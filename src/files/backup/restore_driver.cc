// The restore of one entry: the streams in order until the source has no more, then the
// entry's metadata in a fixed order (attribute word, times, owner and mode, directory
// value), then the entry is committed to its name. The first failure ends the restore and
// is its result.
#include <memory>

#include "core/diag/safe_assert.h"
#include "files/backup/restore_processor.h"
#include "files/iface/file_errors.h"

namespace RestoreHelpers {

namespace {

constexpr const char* kSource = "core/file/backup";

// The answers of DecideOnSecurityError.
constexpr int kSecurityFail = 0;
constexpr int kSecurityIgnore = 2;

}  // namespace

bool IsPlainEntryName(const char16_t* name) {
  if (name == nullptr || name[0] == 0) return false;
  const Common::String text(name);
  if (text == u"." || text == u"..") return false;
  return text.find(u'/') == Common::String::npos;
}

Common::Error CommonRestoreChunkProcessor::DoRestore(const BackupParameters& parameters) {
  RestoreTarget& target = *target_;
  // The name is joined to the directory as text: only a plain name stays inside it.
  if (!IsPlainEntryName(target.Name().c_str())) {
    target.Fail(MakeFileError(FileError::kCreate, MV_SITE("DoRestore")));
    return target.Error();
  }
  if (parameters.source == nullptr) {
    target.Fail(MakeFileError(FileError::kRead, MV_SITE("DoRestore")));
    return target.Error();
  }
  while (!target.Error().Failed()) {
    if (parameters.callback != nullptr && parameters.callback->IsCancelled()) {
      target.Fail(MakeFileError(FileError::kCanceled, MV_SITE("DoRestore")));
      break;
    }
    std::uint8_t streamId = 0;
    std::unique_ptr<i_file> chunk(parameters.source->NextChunk(streamId));
    if (chunk == nullptr) {
      // A source that failed is no end of the streams.
      if (parameters.source->Failed()) {
        target.Fail(parameters.source->TakeLastError());
      } else {
        Finish(parameters);
        target.Commit();
      }
      break;
    }
    target.Fail(ProcessChunk(streamId, *chunk, parameters));
  }
  return target.Error();
}

void CommonRestoreChunkProcessor::Finish(const BackupParameters& parameters) {
  RestoreTarget& target = *target_;
  if (target.CreatedType() == RestoreTarget::kNothing && !target.MayCreateFile()) return;
  if (attributes_ != 0xFFFFFFFFu) target.SetDOSAttributes(attributes_);
  if (timeA_ != 0 || timeB_ != 0) SetItemTimes(timeA_, timeB_, 0);
  bool modeApplied = false;
  if (unixLength_ >= BackupStream::kUnixRecordBase) {
    if (!FinishOwnerAndMode(parameters)) return;
    modeApplied = unixMode_ != BackupStream::kUnknown;
  }
  if (target.Error().Failed()) return;
  target.FinishMode(modeApplied);
  if (dirValue_ != 0) target.ApplyDirValue(dirValue_);
}

// False when the restore ends here (failed, or carried on as success by the callback).
bool CommonRestoreChunkProcessor::FinishOwnerAndMode(const BackupParameters& parameters) {
  RestoreTarget& target = *target_;
  target.SetUnixOwner(unixOwner_, unixGroup_);
  // All ones is no mode: applying it would set every permission bit.
  if (unixMode_ != BackupStream::kUnknown) target.SetUnixPermissions(unixMode_);
  if (!target.Error().Failed()) return true;
  switch (Ask4SecurityWriting(parameters)) {
    case kSecurityFail:
      return false;
    case kSecurityIgnore:
      target.ClearError();
      return false;
    default:
      MV_SAFE_ASSERT_AT("false", kSource);
      return true;
  }
}

void CommonRestoreChunkProcessor::SetItemTimes(std::int64_t writeTime, std::int64_t secondTime,
                                               std::int64_t accessTime) {
  RestoreTarget& target = *target_;
  if (writeTime == 0) writeTime = secondTime;
  if (accessTime == 0) accessTime = writeTime;
  const Common::Error result = target.SetTimes(writeTime, secondTime, accessTime);
  // A kind without times, or a link (whose own times are not set), is no failure.
  if (result.Failed() && result.Code() != FileError::kNotSupported) target.Fail(result);
}

int CommonRestoreChunkProcessor::Ask4SecurityWriting(const BackupParameters& parameters) {
  if (parameters.callback == nullptr) return kSecurityIgnore;
  RestoreTarget& target = *target_;
  Common::Error question = MakeFileError(FileError::kSecurityWrite, MV_SITE("Ask4SecurityWriting"));
  question.SetReason(target.Error());
  Common::String path;
  if (auto* dir = dynamic_cast<i_dir*>(&target.Dir())) {
    if (const char16_t* dirPath = dir->GetDirPath()) path = dirPath;
  }
  path += target.Name();
  return parameters.callback->DecideOnSecurityError(question, path.c_str());
}

}  // namespace RestoreHelpers
