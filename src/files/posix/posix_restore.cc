// The restore half of the POSIX entry: the POSIX target (posix_restore_target.h) makes
// the entry through a descriptor of its directory; extended attributes (stream 7) are set
// on the open file.
#include <linux/limits.h>
#include <sys/xattr.h>

#include <cstring>
#include <memory>
#include <vector>

#include "files/backup/plain_streams.h"
#include "files/backup/restore_processor.h"
#include "files/iface/file_errors.h"
#include "files/posix/posix_backup.h"
#include "files/posix/posix_file.h"
#include "files/posix/posix_restore_target.h"

namespace {

// Restores one directory entry from a backup stream and wraps what goes wrong in a recovery error.
// PosixRestoreFile runs the processor, whose ProcessChunk lets the common processor handle a chunk
// first and then, for the extended attribute stream, sets the attributes through the output file's
// descriptor. The target, shared with the common processor, holds that file and the path used in
// error texts.
constexpr const char* kSource = "core/file/unix/posix_backup";

using RestoreHelpers::CommonRestoreChunkProcessor;

class PosixRestoreChunkProcessor final : public CommonRestoreChunkProcessor {
 public:
  // Null arguments become empty strings. A constructor returns no Error, so an empty directory
  // path is kept here and refused by ProcessChunk.
  PosixRestoreChunkProcessor(posix_dir& dir, const char16_t* dirPath, const char16_t* name)
      : CommonRestoreChunkProcessor(std::make_unique<PosixRestoreTarget>(
            dir, dirPath, Common::String(name != nullptr ? name : u""))),
        dirPath_(dirPath != nullptr ? dirPath : u"") {}

  Common::Error ProcessChunk(std::uint32_t streamId, i_file& chunk,
                             const BackupParameters& parameters) override;

 private:
  Common::Error RestoreXattrs(i_file& chunk, posix_file& file);
  Common::Error RestoreXattr(i_file& chunk, posix_file& file, std::uint16_t nameLength,
                             std::uint64_t valueLength);

  Common::String dirPath_;
};

Common::Error PosixRestoreChunkProcessor::ProcessChunk(std::uint32_t streamId, i_file& chunk,
                                                       const BackupParameters& parameters) {
  if (dirPath_.empty()) return MakeFileError(FileError::kRead, MV_SITE("ProcessChunk"));
  // The common part goes first, and its failure ends the chunk before the output file is looked
  // at.
  if (Common::Error e = CommonRestoreChunkProcessor::ProcessChunk(streamId, chunk, parameters)) {
    return e;
  }
  if (streamId != BackupStream::kXattrs) return {};
  // Only a regular file takes the attributes; other entries ignore the stream.
  auto* file = dynamic_cast<posix_file*>(Target().Output());
  if (file == nullptr) return {};
  return RestoreXattrs(chunk, *file);
}

// Records follow one another without a count: a 16-bit name length, a 64-bit value length, the
// name, the value. With lengths 8 and 3, the next header starts 11 bytes after this one ends.
Common::Error PosixRestoreChunkProcessor::RestoreXattrs(i_file& chunk, posix_file& file) {
  for (;;) {
    std::uint8_t header[BackupStream::kXattrHeader];
    std::uint64_t done = 0;
    chunk.Read(header, sizeof header, done);
    // Checked before the byte count: a failed read that left `done` at 0 would otherwise pass for
    // the normal end of the list.
    if (chunk.Failed()) return chunk.TakeLastError();
    if (done == 0) return {};
    // The list may end only between records, so a partial header means a truncated stream.
    if (done != sizeof header) return MakeFileError(FileError::kEndOfFile, MV_SITE("ProcessChunk"));
    const auto nameLength = BackupBytes::Load<std::uint16_t>(header);
    const auto valueLength = BackupBytes::Load<std::uint64_t>(header + 2);
    if (Common::Error e = RestoreXattr(chunk, file, nameLength, valueLength)) return e;
  }
}

// One attribute. The system takes no value longer than XATTR_SIZE_MAX: a longer one is a
// damaged stream, refused before anything of it is read.
Common::Error PosixRestoreChunkProcessor::RestoreXattr(i_file& chunk, posix_file& file,
                                                       std::uint16_t nameLength,
                                                       std::uint64_t valueLength) {
  if (valueLength > XATTR_SIZE_MAX)
    return MakeFileError(FileError::kCorrupted, MV_SITE("ProcessChunk"));
  std::vector<std::uint8_t> name;
  if (Common::Error e = ReadChunkBytes(chunk, nameLength, name)) return e;
  // The name is stored by length; fsetxattr and strcmp below need the terminating zero.
  name.push_back(0);
  std::vector<std::uint8_t> value;
  if (Common::Error e = ReadChunkBytes(chunk, valueLength, value)) return e;
  const char* text = reinterpret_cast<const char*>(name.data());
  // Flags of 0 create the attribute or replace an existing one.
  if (fsetxattr(file.Descriptor(), text, value.data(), value.size(), 0) == 0) return {};
  const auto& target = static_cast<const PosixRestoreTarget&>(Target());
  Common::Error e =
      MakePosixFileError(FileError::kWrite, target.Path().c_str(), text, MV_SITE("SetXattr"));
  const bool optional =
      std::strcmp(text, "security.selinux") == 0 || std::strcmp(text, "trusted.pfcache") == 0;
  // These two names may be skipped where they are not supported; another failure still ends the
  // restore. Name and value are already read, so the caller's loop continues at the next header.
  if (optional && e.Code() == FileError::kNotSupported) return {};
  return e;
}

}  // namespace

Common::Error PosixRestoreFile(posix_dir& dir, const char16_t* dirPath, const char16_t* name,
                               const BackupParameters& parameters) {
  Common::Error result;
  {
    PosixRestoreChunkProcessor processor(dir, dirPath, name);
    result = processor.DoRestore(parameters);
  }  // a failed entry is removed here
  // Success and an error that is already kRecover pass unchanged, which avoids wrapping twice;
  // another failure becomes the reason of a new kRecover.
  if (!result.Failed() || result.Code() == FileError::kRecover) return result;
  Common::Error e = MakeFileError(FileError::kRecover, MV_SITE("PosixRestoreFile"));
  e.SetReason(result);
  return e;
}
