// The restore side of the backup streams: a chunk processor takes the streams of one entry
// in order, collects what they say (attribute word, times, the Unix record, directory
// value), creates the entry as soon as a stream tells what it is and writes its contents;
// `DoRestore` pulls the streams from the source and finishes the entry with its metadata.
//
//   RestoreHelpers::CommonRestoreChunkProcessor processor(dir, u"a.txt");
//   Common::Error e = processor.DoRestore(parameters);   // the entry's first error
//   // destroying the processor removes an entry that failed half way (not a directory)
//
// A file-system kind derives from the common processor to handle its own streams (the
// POSIX one: extended attributes) and to make the entry the way its kind must.
#pragma once

#include <cstdint>
#include <memory>

#include "core/error/error.h"
#include "core/text/common_string.h"
#include "files/backup/backup_stream.h"
#include "files/backup/restore_target.h"

namespace RestoreHelpers {

// The 20-byte header of one stream of a Windows stream sequence (stream 2).
struct WindowsStreamHeader {
  static constexpr std::uint32_t kSize = 20;
  static constexpr std::uint32_t kData = 1;
  static constexpr std::uint32_t kSparseBlock = 9;

  std::uint32_t id = 0;
  std::uint32_t attributes = 0;
  std::int64_t size = 0;
  std::uint32_t nameSize = 0;
};

class RestoreChunkProcessor {
 public:
  virtual ~RestoreChunkProcessor() = default;
  // Takes one stream; the entry's failures stay in its target.
  virtual Common::Error ProcessChunk(std::uint32_t streamId, i_file& chunk,
                                     const BackupParameters& parameters) = 0;
  // Restores the whole entry from parameters.source.
  virtual Common::Error DoRestore(const BackupParameters& parameters) = 0;
  // Offered each stream of a Windows sequence first: success means it was consumed here,
  // 0x4000E that the sequence reader handles it.
  virtual Common::Error ProcessWinntStream(const WindowsStreamHeader& header, i_file& chunk,
                                           BackupCallback* callback);
};

class CommonRestoreChunkProcessor : public RestoreChunkProcessor {
 public:
  CommonRestoreChunkProcessor(o_dir& dir, Common::String name);
  ~CommonRestoreChunkProcessor() override;

  Common::Error ProcessChunk(std::uint32_t streamId, i_file& chunk,
                             const BackupParameters& parameters) override;
  Common::Error DoRestore(const BackupParameters& parameters) override;

  RestoreTarget& Target() { return *target_; }

 protected:
  // For kinds that make their entries their own way (the target is taken over).
  CommonRestoreChunkProcessor(std::unique_ptr<RestoreTarget> target);

 private:
  // Reads a fixed-size payload; a short chunk is the chunk's error, kept in the target.
  Common::Error ReadFixed(i_file& chunk, void* buffer, std::uint32_t size);
  Common::Error ProcessContents(std::uint32_t streamId, i_file& chunk,
                                const BackupParameters& parameters);
  Common::Error ProcessUnixInfo(i_file& chunk);
  void CreateFromUnixInfo(const std::uint8_t* rest, std::uint32_t restSize);
  void Finish(const BackupParameters& parameters);
  bool FinishOwnerAndMode(const BackupParameters& parameters);
  void SetItemTimes(std::int64_t writeTime, std::int64_t secondTime, std::int64_t accessTime);
  int Ask4SecurityWriting(const BackupParameters& parameters);

  std::int64_t timeA_ = 0;
  std::int64_t timeB_ = 0;
  std::uint32_t attributes_ = 0xFFFFFFFFu;
  std::uint32_t dirValue_ = 0;
  std::uint32_t unixLength_ = 0;
  std::uint32_t unixType_ = 0;
  std::uint32_t unixOwner_ = 0;
  std::uint32_t unixGroup_ = 0;
  std::uint32_t unixMode_ = 0;
  std::unique_ptr<RestoreTarget> target_;
};

// True for a name that can stand for one entry of a directory: not empty, not "." or "..",
// and without '/'.
bool IsPlainEntryName(const char16_t* name);

}  // namespace RestoreHelpers
