// In-memory sink, source and callback for the backup and restore tests, and builders of
// stream payloads. The sink keeps each stream's bytes in the order the streams were
// opened; the source hands the streams back as memory files; both can be told to fail.
//
//   MemorySink sink;
//   BackupParameters p;  p.sink = &sink;
//   ... BKUP ...;
//   MemorySource source(sink.streams);      // restore what was backed up
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/error/error.h"
#include "files/backup/backup_stream.h"

namespace backup_test {

using Bytes = std::vector<std::uint8_t>;

struct Stream {
  std::uint32_t id = 0;
  Bytes bytes;
  int blocks = 0;  // WriteBlock calls (backup side)
};

class MemorySink : public BackupSink {
 public:
  BackupStreamWriter* OpenStream(std::uint32_t streamId) override;

  // The ids in the order they were opened.
  std::vector<std::uint32_t> Ids() const;
  // The bytes of the first stream with `id`; empty when none.
  Bytes Of(std::uint32_t id) const;
  bool Has(std::uint32_t id) const;

  std::vector<Stream> streams;
  std::uint32_t refuseId = 0;  // OpenStream of this id fails (0: none)
  int failAfterBlocks = -1;    // WriteBlock fails once this many blocks were written
  int blocksWritten = 0;
};

class MemorySource : public RestoreSource {
 public:
  MemorySource() = default;
  explicit MemorySource(std::vector<Stream> streams) : streams_(std::move(streams)) {}
  MemorySource& Add(std::uint32_t id, Bytes bytes);

  i_file* NextChunk(std::uint8_t& streamId) override;

  int failAt = -1;  // the chunk with this index is not given: the source fails instead
  int handedOut = 0;
  // Called each time the restore asks for the next chunk, with that chunk's index, before
  // anything is handed out: the moment a racing helper acts.
  std::function<void(int)> onAsk;

 private:
  std::vector<Stream> streams_;
};

class TestCallback : public BackupCallback {
 public:
  void ReportProgress(std::uint64_t count) override;
  bool IsCancelled() override;
  int DecideOnSecurityError(const Common::Error& error, const char16_t* path) override;

  std::vector<std::uint64_t> progress;
  int cancelAfterReports = -1;  // IsCancelled turns true once this many reports came
  int cancelAfterQueries = -1;  // ... or once it was asked this many times
  int queries = 0;
  int securityAnswer = 2;
  std::vector<std::uint32_t> questionCodes;  // code of each question and of its reason
  std::vector<std::u16string> questionPaths;
};

// Payload builders (little-endian).
void Put16(Bytes& out, std::uint16_t v);
void Put32(Bytes& out, std::uint32_t v);
void Put64(Bytes& out, std::uint64_t v);
Bytes Word(std::uint32_t v);
Bytes Times(std::int64_t modified, std::int64_t created);
// A Unix record whose length field is `length` (0: the right length for the type), with
// `tail` after the first 20 bytes.
Bytes UnixRecord(std::uint32_t type, std::uint32_t uid, std::uint32_t gid, std::uint32_t mode,
                 const Bytes& tail = {}, std::uint32_t length = 0);
Bytes DeviceTail(std::uint32_t major, std::uint32_t minor);
// The link tail: count, units, and the terminating zero unless `withZero` is false.
Bytes LinkTail(const std::u16string& target, bool withZero = true);
Bytes Xattr(const std::string& name, const std::string& value);
// One Windows stream header, then `name` and `data`.
Bytes WindowsStream(std::uint32_t id, std::int64_t size, const Bytes& name, const Bytes& data);
Bytes SparseBlock(std::uint64_t offset, const Bytes& data);
Bytes Text(const std::string& text);
Bytes Concat(std::initializer_list<Bytes> parts);

// The codes of an error chain, head first: "0x4001A<-0x4000F".
std::string Chain(const Common::Error& error);

}  // namespace backup_test
