// The typed streams in which one directory entry is backed up and restored: the caller's
// sink (which makes one writer per stream), source (which hands back the streams in order)
// and callback, the parameters that travel with a request, the stream ids with their
// payload layouts, and the "BKUP" and "RSTR" control requests of a directory.
//
//   DirRestoreRequest request;
//   request.parameters.source = &mySource;     // yields stream 6, 4, 5 ... as i_file readers
//   request.name = u"report.txt";
//   dir->IOCTL(&request);
//   if (dir->Failed()) return dir->TakeLastError();   // 0x4001A around the reason
//
// How a stored backup frames the streams is the caller's business; a restore only needs
// each stream's bytes in order under its id. All integers of the payloads are little-endian.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/error/error.h"
#include "files/iface/dir.h"
#include "files/iface/file.h"

namespace BackupStream {
inline constexpr std::uint32_t kAttributes = 1;  // 32-bit DOS attribute word
inline constexpr std::uint32_t kWindows = 2;     // Windows backup-stream sequence (read only)
inline constexpr std::uint32_t kReserved = 3;    // refused before the entry exists
inline constexpr std::uint32_t kContents = 4;    // the file's bytes
inline constexpr std::uint32_t kTimes = 5;       // 64-bit modification, 64-bit creation (ms)
inline constexpr std::uint32_t kUnixInfo = 6;    // the Unix record, below
inline constexpr std::uint32_t kXattrs = 7;      // extended attributes, below
inline constexpr std::uint32_t kInodeFlags = 8;  // 32-bit inode flags (ignored on restore)
inline constexpr std::uint32_t kIgnored = 9;     // ignored on restore
inline constexpr std::uint32_t kDirValue = 10;   // 32-bit directory value

// The DOS attribute bit of a directory.
inline constexpr std::uint32_t kDirectoryAttribute = 0x10;
// Contents move in blocks of at most this many bytes.
inline constexpr std::uint32_t kBlockSize = 16384;

// The Unix record (stream 6): length, file type, owner, group, mode (20 bytes); a device
// adds major and minor (28 bytes); a link adds a 16-bit count n, n UTF-16 units and a
// 16-bit zero (24 + 2n bytes).
inline constexpr std::uint32_t kUnixRecordBase = 20;
inline constexpr std::uint32_t kUnixRecordDevice = 28;
// The longest record a restore takes: a link target of 65535 units.
inline constexpr std::uint32_t kUnixRecordMax = 24 + 2 * 65535;
// All ones in the owner, group or mode field: not known.
inline constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;

// One extended attribute of stream 7: a 10-byte header (16-bit name length with its zero,
// 64-bit value length), the name with its zero, the value.
inline constexpr std::uint32_t kXattrHeader = 10;
}  // namespace BackupStream

// Flags of BackupParameters.
namespace BackupFlags {
inline constexpr std::uint32_t kRestoreNoTimes = 2;  // a restore ignores stream 5
inline constexpr std::uint32_t kNoContents = 4;      // a backup writes no stream 4
inline constexpr std::uint32_t kDataOnly = 8;        // a backup writes no stream 1, 5 or 6
}  // namespace BackupFlags

// One block of a stream: an owned buffer, the payload's offset in it and its byte count.
// A producer writes its payload at Payload() and sets `count`.
struct BackupBlock {
  raw_data buffer;
  std::uint64_t offset = 0;
  std::uint64_t count = 0;

  std::uint8_t* Payload() const { return buffer.get() + offset; }
  explicit operator bool() const { return buffer != nullptr; }
};

// The writer of one stream; destroying it ends the stream. Failures are its stored error.
class BackupStreamWriter : public virtual file_object {
 public:
  // A block that can hold `size` payload bytes, or an empty block (with the reason stored).
  virtual BackupBlock AllocateBlock(std::uint64_t size) = 0;
  // Takes the block over and appends its `count` payload bytes to the stream.
  virtual void WriteBlock(BackupBlock block) = 0;
};

// Where a backup goes.
class BackupSink : public virtual file_object {
 public:
  // A new writer for the stream `streamId` (caller owns), or null with the reason stored.
  virtual BackupStreamWriter* OpenStream(std::uint32_t streamId) = 0;
};

// Where a restore comes from.
class RestoreSource : public virtual file_object {
 public:
  // The next stream as a reader (caller owns) and its id, or null when there are no more.
  // A source that cannot go on returns null with the reason stored: the restore fails
  // with it instead of finishing a partial entry.
  virtual i_file* NextChunk(std::uint8_t& streamId) = 0;
};

// The caller's progress, cancellation and security decisions, called on the thread that
// runs the backup or restore.
class BackupCallback {
 public:
  virtual ~BackupCallback() = default;
  // Backups report the running total written, restores each block's byte count.
  virtual void ReportProgress(std::uint64_t count) = 0;
  virtual bool IsCancelled() = 0;
  // After the owner or mode of `path` could not be set (`error` is 0x40023 with the reason):
  // 0 fails the restore, 2 carries on as success.
  virtual int DecideOnSecurityError(const Common::Error& error, const char16_t* path) = 0;
};

struct BackupParameters {
  BackupSink* sink = nullptr;       // the channel of a backup
  RestoreSource* source = nullptr;  // the channel of a restore
  BackupCallback* callback = nullptr;
  std::uint32_t flags = 0;
};

// "BKUP": backs up the entry `item` of the directory (null: the directory itself).
struct DirBackupRequest {
  std::uint32_t code = FourCC("BKUP");
  BackupParameters parameters;
  const file_identifier* item = nullptr;
};

// "RSTR": re-creates the entry `name` in the directory.
struct DirRestoreRequest {
  std::uint32_t code = FourCC("RSTR");
  BackupParameters parameters;
  const char16_t* name = nullptr;
};

// Little-endian fields of the payloads.
namespace BackupBytes {
template <typename T>
inline T Load(const std::uint8_t* at) {
  T value{};
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    value = static_cast<T>(value | static_cast<T>(static_cast<T>(at[i]) << (8 * i)));
  }
  return value;
}
template <typename T>
inline void Store(std::uint8_t* at, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    at[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
  }
}
}  // namespace BackupBytes
