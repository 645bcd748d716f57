// The streams of one entry, one at a time: what each carries is kept in the processor, and
// the entry is created as soon as a stream says what it is.
#include <limits>
#include <vector>

#include "core/diag/safe_assert.h"
#include "files/backup/plain_streams.h"
#include "files/backup/restore_processor.h"
#include "files/iface/file_errors.h"

namespace RestoreHelpers {

namespace {

constexpr const char* kSource = "core/file/backup";

Common::Error Corrupted() { return MakeFileError(FileError::kCorrupted, MV_SITE("ProcessChunk")); }

// A device node whose mode the stream does not know gets one only its owner can use.
std::uint32_t NodeMode(std::uint32_t mode) { return mode == BackupStream::kUnknown ? 0600 : mode; }

// The link target of a Unix record's tail: the units after the 16-bit count, up to the
// 16-bit zero, which must lie inside the record.
bool ParseLinkTarget(const std::uint8_t* rest, std::uint32_t restSize, Common::String& target) {
  target.clear();
  for (std::uint32_t at = 2; at + 2 <= restSize; at += 2) {
    const auto unit = BackupBytes::Load<std::uint16_t>(rest + at);
    if (unit == 0) return true;
    target.push_back(static_cast<char16_t>(unit));
  }
  return false;
}

}  // namespace

Common::Error RestoreChunkProcessor::ProcessWinntStream(const WindowsStreamHeader&, i_file&,
                                                        BackupCallback*) {
  return MakeFileError(FileError::kNotSupported, MV_SITE("ProcessWinntStream"));
}

CommonRestoreChunkProcessor::CommonRestoreChunkProcessor(o_dir& dir, Common::String name)
    : target_(std::make_unique<RestoreTarget>(dir, std::move(name))) {}

CommonRestoreChunkProcessor::CommonRestoreChunkProcessor(std::unique_ptr<RestoreTarget> target)
    : target_(std::move(target)) {}

CommonRestoreChunkProcessor::~CommonRestoreChunkProcessor() = default;

Common::Error CommonRestoreChunkProcessor::ReadFixed(i_file& chunk, void* buffer,
                                                     std::uint32_t size) {
  ReadExact(chunk, buffer, size);
  if (!chunk.Failed()) return {};
  Common::Error e = chunk.TakeLastError();
  target_->Fail(e);
  return e;
}

Common::Error CommonRestoreChunkProcessor::ProcessChunk(std::uint32_t streamId, i_file& chunk,
                                                        const BackupParameters& parameters) {
  std::uint8_t bytes[16];
  switch (streamId) {
    case BackupStream::kAttributes:
      if (Common::Error e = ReadFixed(chunk, bytes, 4)) return e;
      attributes_ = BackupBytes::Load<std::uint32_t>(bytes);
      if ((attributes_ & BackupStream::kDirectoryAttribute) != 0) target_->MayCreateDir();
      return {};
    case BackupStream::kWindows:
    case BackupStream::kContents:
      return ProcessContents(streamId, chunk, parameters);
    case BackupStream::kReserved:
      if (target_->CreatedType() != RestoreTarget::kNothing) return {};
      return MakeFileError(FileError::kNotSupported, MV_SITE("ProcessChunk"));
    case BackupStream::kTimes:
      if ((parameters.flags & BackupFlags::kRestoreNoTimes) != 0) return {};
      if (Common::Error e = ReadFixed(chunk, bytes, 16)) return e;
      timeA_ = static_cast<std::int64_t>(BackupBytes::Load<std::uint64_t>(bytes));
      timeB_ = static_cast<std::int64_t>(BackupBytes::Load<std::uint64_t>(bytes + 8));
      return {};
    case BackupStream::kUnixInfo:
      return ProcessUnixInfo(chunk);
    case BackupStream::kDirValue:
      if (Common::Error e = ReadFixed(chunk, bytes, 4)) return e;
      dirValue_ = BackupBytes::Load<std::uint32_t>(bytes);
      return {};
    default:
      return {};
  }
}

// Streams 2 and 4: contents are only for a regular file. What fails is kept in the target.
Common::Error CommonRestoreChunkProcessor::ProcessContents(std::uint32_t streamId, i_file& chunk,
                                                           const BackupParameters& parameters) {
  if (!target_->MayCreateFile()) return {};
  ro_file* output = target_->Output();
  if (output == nullptr) return {};
  if (streamId == BackupStream::kContents) {
    target_->Fail(RestorePlainStream(chunk, *output, std::numeric_limits<std::int64_t>::max(),
                                     parameters.callback));
  } else {
    target_->Fail(RestoreWindowsStream(*this, chunk, *output, parameters.callback));
  }
  if (!target_->Error().Failed()) {
    output->Flush();
    target_->Fail(output->TakeLastError());
  }
  return {};
}

// Stream 6. The tail beyond the first 20 bytes is read as the chunk delivers it, and a
// record longer than any link target can make is refused before anything is read.
Common::Error CommonRestoreChunkProcessor::ProcessUnixInfo(i_file& chunk) {
  std::uint8_t head[BackupStream::kUnixRecordBase];
  if (Common::Error e = ReadFixed(chunk, head, sizeof head)) return e;
  unixLength_ = BackupBytes::Load<std::uint32_t>(head);
  unixType_ = BackupBytes::Load<std::uint32_t>(head + 4);
  unixOwner_ = BackupBytes::Load<std::uint32_t>(head + 8);
  unixGroup_ = BackupBytes::Load<std::uint32_t>(head + 12);
  unixMode_ = BackupBytes::Load<std::uint32_t>(head + 16);
  if (unixLength_ <= BackupStream::kUnixRecordBase) {
    CreateFromUnixInfo(nullptr, 0);
    return {};
  }
  if (unixLength_ > BackupStream::kUnixRecordMax) {
    Common::Error e = Corrupted();
    target_->Fail(e);
    return e;
  }
  const std::uint32_t restSize = unixLength_ - BackupStream::kUnixRecordBase;
  std::vector<std::uint8_t> rest;
  if (Common::Error e = ReadChunkBytes(chunk, restSize, rest)) {
    target_->Fail(e);
    return e;
  }
  CreateFromUnixInfo(rest.data(), restSize);
  return {};
}

// Creates the entry the Unix record describes; `rest` holds the bytes after the first 20.
void CommonRestoreChunkProcessor::CreateFromUnixInfo(const std::uint8_t* rest,
                                                     std::uint32_t restSize) {
  switch (unixType_) {
    case 0:
    case 6:
      target_->MayCreateFile();
      return;
    case FileType::kCharDevice:
    case FileType::kBlockDevice:
      if (restSize < 8) {
        target_->Fail(Corrupted());  // a device record needs its numbers
        return;
      }
      target_->MayCreateNode(unixType_, NodeMode(unixMode_), BackupBytes::Load<std::uint32_t>(rest),
                             BackupBytes::Load<std::uint32_t>(rest + 4));
      return;
    case FileType::kFifo:
    case FileType::kSocket:
      target_->MayCreateNode(unixType_, NodeMode(unixMode_), 0, 0);
      return;
    case FileType::kSymLink: {
      Common::String linkTarget;
      if (rest == nullptr || !ParseLinkTarget(rest, restSize, linkTarget)) {
        target_->Fail(Corrupted());  // a link record needs its target with its zero
        return;
      }
      target_->MayCreateSymLink(linkTarget.c_str());
      return;
    }
    case FileType::kDirectory:
      target_->MayCreateDir();
      return;
    default:
      MV_SAFE_ASSERT_AT("!\"What type is it? You shall create this item.\"", kSource);
      if (target_->CreatedType() == RestoreTarget::kNothing) target_->MayCreateFile();
      return;
  }
}

}  // namespace RestoreHelpers
