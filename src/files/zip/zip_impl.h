// Inside the zip reader: the shared state of one open archive, the directory view, its
// iterator and identifier, the member stream, and the little-endian record layout they
// read. Only the reader's own sources include this; everyone else uses zip_file.h.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/text/common_string.h"
#include "core/threads/mutex.h"
#include "files/iface/dir.h"
#include "files/iface/file_errors.h"

namespace ZipFormat {

// Every error of the reader names this source.
inline constexpr const char* kSource = "core/file/zipfile";

inline constexpr std::uint32_t kEndSignature = 0x06054B50;           // PK 05 06
inline constexpr std::uint32_t kLocalSignature = 0x04034B50;         // PK 03 04
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;  // PK 06 07
inline constexpr std::uint32_t kEndSize = 22;
inline constexpr std::uint32_t kCentralSize = 46;
inline constexpr std::uint32_t kLocalSize = 30;
inline constexpr std::uint32_t kZip64LocatorSize = 20;
inline constexpr std::uint32_t kZip64Escape = 0xFFFFFFFF;
inline constexpr std::uint16_t kStored = 0;
inline constexpr std::uint16_t kDeflated = 8;
inline constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr std::uint32_t kInputBufferSize = 32768;
// Deflate's best case: two bits for a 258-byte match, so no member inflates to more than
// this many times its compressed size.
inline constexpr std::uint64_t kMaxDeflateRatio = 1032;

inline std::uint16_t U16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint64_t U64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(U32(p)) | static_cast<std::uint64_t>(U32(p + 4)) << 32;
}

// The fields of one central-directory entry that the reader uses.
struct CentralEntry {
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t size = 0;
  std::uint32_t localOffset = 0;
  std::uint32_t nameLength = 0;
  const std::uint8_t* name = nullptr;
  std::uint32_t length = 0;  // 46 + name + extra + comment: the step to the next entry
};

// Reads the entry at `pos` of the central directory; false when its fixed part or its
// variable fields would run past the directory's end.
bool ParseCentralEntry(const std::uint8_t* directory, std::uint32_t directorySize,
                       std::uint32_t pos, CentralEntry& entry);

// Where the end record of the archive in `file` is (0: not found, `error` says why).
// Tries the ".zip" section of an ELF program first, then scans the file's tail.
std::uint64_t SearchCentralDir(ri_file& file, Common::Error& error);

// A read-failure error of the archive's file (0x40001) that takes the file's error over
// as its cause, so that the file can be read again.
Common::Error TakeReadError(ri_file& file, const char* function, std::uint32_t line);

}  // namespace ZipFormat

// The state of one open archive, shared by every view and open member of it.
struct zip_file_state {
  std::unique_ptr<ri_file> file;
  std::int64_t base = 0;  // file position of the archive's first byte
  // File position of the central directory: member data ends before it.
  std::int64_t directoryStart = 0;
  std::uint32_t entryCount = 0;
  std::uint32_t directorySize = 0;
  std::unique_ptr<std::uint8_t[]> directory;  // absent when loading failed
  Common::Mutex mutex;  // serialises every positioned read of `file` by members
};

// The archive as a read-only directory whose entries are its members.
class zip_file_impl : public si_dir {
 public:
  // Locates and loads the central directory; failures stay in the stored error.
  explicit zip_file_impl(std::unique_ptr<ri_file> file);
  // A second view of the same archive, starting with `other`'s stored error.
  explicit zip_file_impl(const zip_file_impl& other);

  si_file* OpenI(const char16_t* name, bool manualLock) override;
  si_file* OpenI(iterator* it, bool manualLock) override;
  si_file* OpenI(const file_identifier* id, bool manualLock) override;
  si_dir* OpenDir(const char16_t* name) override;
  si_dir* OpenDir(iterator* it) override;
  si_dir* OpenDir(const file_identifier* id) override;
  si_dir* OpenParentDir(const char16_t** path) override;
  iterator* GetIterator() override;
  iterator* GetIterator(const char16_t* name) override;
  iterator* GetIterator(const file_identifier* id) override;
  iterator* GetSelfIterator() override;
  int CompareLocation(i_dir* other) override;
  int CompareIdentifiers(const file_identifier* a, const file_identifier* b) override;

 private:
  void Load();
  si_file* OpenEntry(std::uint32_t pos);
  si_dir* NotSupported(const char* function, std::uint32_t line);

  std::shared_ptr<zip_file_state> state_;
};

// Walks the central directory. Holds no reference to the state: it must not outlive the
// directory object (or open member) that keeps the archive alive.
class zip_iterator : public i_dir::iterator {
 public:
  zip_iterator(const zip_file_state& state, std::uint32_t pos, std::uint32_t remaining);

  void Next() override;
  file_identifier* GetIdentifier() override;
  const char16_t* GetName() override { return name_.c_str(); }
  std::uint64_t GetSize() override { return entry_.size; }
  std::uint64_t GetAllocatedSize() override { return entry_.compressedSize; }
  std::uint32_t GetType() override { return FileType::kRegular; }

  std::uint32_t Position() const { return pos_; }
  std::uint32_t Remaining() const { return remaining_; }
  // The stored name bytes compared as lookups do: ASCII letters without case, a '\\' of
  // `wanted` matching only a '/' of the entry.
  bool NameMatches(const char16_t* wanted) const;

 private:
  void ReadEntry(const char* function, std::uint32_t line);

  const zip_file_state& state_;
  std::uint32_t pos_;
  std::uint32_t remaining_;  // the current entry included
  ZipFormat::CentralEntry entry_;
  Common::String name_;  // each name byte widened to the unit of the same value
};

class zip_identifier : public file_identifier {
 public:
  zip_identifier(std::uint32_t pos, std::uint32_t remaining) : pos_(pos), remaining_(remaining) {}
  file_identifier* Clone() const override;

  std::uint32_t Position() const { return pos_; }
  std::uint32_t Remaining() const { return remaining_; }

 private:
  std::uint32_t pos_;
  std::uint32_t remaining_;
};

// One member as a sequential input stream: stored members are copied, deflated ones
// inflated; the CRC-32 is checked when the last byte is delivered.
class file_in_zip : public si_file {
 public:
  // Checks the member's local header; failures stay in the member's stored error.
  file_in_zip(std::shared_ptr<zip_file_state> state, const ZipFormat::CentralEntry& entry);
  ~file_in_zip() override;

  void Read(void* buffer, std::uint64_t size, std::uint64_t& done) override;
  std::uint64_t Size() override { return entry_.size; }
  void Rewind() override;

 private:
  void ReadLocalHeader();
  bool SizesPossible() const;
  void StartInflate();
  std::uint64_t ReadStored(std::uint8_t* out, std::uint32_t count);
  std::uint64_t ReadDeflated(std::uint8_t* out, std::uint32_t count);

  std::shared_ptr<zip_file_state> state_;
  ZipFormat::CentralEntry entry_;
  std::int64_t localHeader_;
  std::int64_t dataPos_ = 0;
  std::uint32_t crc_ = 0;
  std::uint32_t compressedLeft_ = 0;
  std::uint32_t sizeLeft_ = 0;
  std::unique_ptr<z_stream> inflate_;  // deflated members only
  std::unique_ptr<std::uint8_t[]> input_;
};
