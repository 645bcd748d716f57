/*
 * Keeps backup streams in memory and plays them back to a restore, with failures and cancellation
 * at chosen points. A sink opens a stream by appending a record and returning a writer, which adds
 * each block's payload to that record; the same records can then fill a source, which gives them
 * out one by one as memory files. Failures are reported through the last error, beside a null
 * pointer or a block left unwritten. The byte builders make expected or deliberately malformed
 * payloads, and the error chain becomes text that tests can compare.
 */
#include "memory_streams.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "files/iface/file_errors.h"
#include "files/util/memory_file.h"

namespace backup_test {

namespace {

constexpr const char* kSource = "tests/backup";

// Payloads lie a few bytes into their buffers, as a sink framing its blocks would have them.
constexpr std::uint64_t kPayloadOffset = 6;

// Finds its stream by index, not by reference, because opening another stream can move the
// vector's elements. The sink must outlive the writer.
class MemoryWriter : public BackupStreamWriter {
 public:
  MemoryWriter(MemorySink& sink, std::size_t index) : sink_(sink), index_(index) {}

  // For 16384 bytes this allocates 16391, with the payload starting at byte 6. The count is not
  // set here, and WriteBlock copies only as many bytes as the count says.
  BackupBlock AllocateBlock(std::uint64_t size) override {
    BackupBlock block;
    block.buffer.reset(static_cast<std::uint8_t*>(std::malloc(kPayloadOffset + size + 1)));
    block.offset = kPayloadOffset;
    return block;
  }

  void WriteBlock(BackupBlock block) override {
    // The limit is tested before counting, so 0 fails the first block. A failed block is neither
    // counted nor stored, and later ones fail too.
    if (sink_.failAfterBlocks >= 0 && sink_.blocksWritten >= sink_.failAfterBlocks) {
      SetLastError(MakeFileError(FileError::kDiskFull, MV_SITE("WriteBlock")));
      return;
    }
    ++sink_.blocksWritten;
    Stream& stream = sink_.streams[index_];
    stream.bytes.insert(stream.bytes.end(), block.Payload(), block.Payload() + block.count);
    ++stream.blocks;
  }

 private:
  MemorySink& sink_;
  std::size_t index_;
};

}  // namespace

BackupStreamWriter* MemorySink::OpenStream(std::uint32_t streamId) {
  // A refused stream leaves no record, so Ids() lists only those that were opened.
  if (streamId == refuseId) {
    SetLastError(MakeFileError(FileError::kWrite, MV_SITE("OpenStream")));
    return nullptr;
  }
  streams.push_back(Stream{streamId, {}, 0});
  // The sink keeps no pointer to the writer; deleting it is up to the caller.
  return new MemoryWriter(*this, streams.size() - 1);
}

std::vector<std::uint32_t> MemorySink::Ids() const {
  std::vector<std::uint32_t> ids;
  for (const Stream& s : streams) ids.push_back(s.id);
  return ids;
}

Bytes MemorySink::Of(std::uint32_t id) const {
  for (const Stream& s : streams) {
    if (s.id == id) return s.bytes;
  }
  return {};
}

bool MemorySink::Has(std::uint32_t id) const {
  for (const Stream& s : streams) {
    if (s.id == id) return true;
  }
  return false;
}

MemorySource& MemorySource::Add(std::uint32_t id, Bytes bytes) {
  streams_.push_back(Stream{id, std::move(bytes), 0});
  return *this;
}

// Null means either the end or a failure; only the failure sets the last error. It does not
// advance the index, so asking again fails again.
i_file* MemorySource::NextChunk(std::uint8_t& streamId) {
  if (onAsk) onAsk(handedOut);
  if (handedOut == failAt) {
    SetLastError(MakeFileError(FileError::kRead, MV_SITE("NextChunk")));
    return nullptr;
  }
  if (static_cast<std::size_t>(handedOut) >= streams_.size()) return nullptr;
  const Stream& stream = streams_[static_cast<std::size_t>(handedOut++)];
  std::unique_ptr<Common::MemoryFile> file = Common::MemoryFile::Create();
  std::uint64_t done = 0;
  // An empty stream still yields a file, of length zero, so the restore sees its id.
  if (!stream.bytes.empty()) file->Write(stream.bytes.data(), stream.bytes.size(), done);
  // Writing left the position at the end; without this the restore would read nothing.
  file->Rewind();
  streamId = static_cast<std::uint8_t>(stream.id);
  return file.release();
}

void TestCallback::ReportProgress(std::uint64_t count) { progress.push_back(count); }

bool TestCallback::IsCancelled() {
  ++queries;
  // The current query is already counted: with a limit of 1 the first query passes and the second
  // cancels. The report limit of 1 cancels as soon as one report is in.
  if (cancelAfterQueries >= 0 && queries > cancelAfterQueries) return true;
  return cancelAfterReports >= 0 && static_cast<int>(progress.size()) >= cancelAfterReports;
}

int TestCallback::DecideOnSecurityError(const Common::Error& error, const char16_t* path) {
  // Each question adds two codes but one path, so question n has its codes at 2n and 2n + 1.
  questionCodes.push_back(error.Code());
  questionCodes.push_back(error.Reason().Code());
  questionPaths.emplace_back(path != nullptr ? path : u"");
  return securityAnswer;
}

void Put16(Bytes& out, std::uint16_t v) {
  for (int i = 0; i < 2; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put64(Bytes& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes Word(std::uint32_t v) {
  Bytes out;
  Put32(out, v);
  return out;
}

Bytes Times(std::int64_t modified, std::int64_t created) {
  Bytes out;
  Put64(out, static_cast<std::uint64_t>(modified));
  Put64(out, static_cast<std::uint64_t>(created));
  return out;
}

Bytes UnixRecord(std::uint32_t type, std::uint32_t uid, std::uint32_t gid, std::uint32_t mode,
                 const Bytes& tail, std::uint32_t length) {
  Bytes out;
  // The length counts itself and the other four fields, 20 bytes, plus the tail: 28 for a device.
  // A length given by the caller is written unchecked, for malformed records.
  Put32(out, length != 0 ? length : static_cast<std::uint32_t>(20 + tail.size()));
  Put32(out, type);
  Put32(out, uid);
  Put32(out, gid);
  Put32(out, mode);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

Bytes DeviceTail(std::uint32_t major, std::uint32_t minor) {
  Bytes out;
  Put32(out, major);
  Put32(out, minor);
  return out;
}

Bytes LinkTail(const std::u16string& target, bool withZero) {
  Bytes out;
  // The count leaves out the closing zero: "t" gives 01 00 74 00 00 00.
  Put16(out, static_cast<std::uint16_t>(target.size()));
  for (char16_t unit : target) Put16(out, static_cast<std::uint16_t>(unit));
  if (withZero) Put16(out, 0);
  return out;
}

Bytes Xattr(const std::string& name, const std::string& value) {
  Bytes out;
  // The name length includes its zero, the value length does not: "user.k" with "value" gives 7
  // and 5, 22 bytes in all.
  Put16(out, static_cast<std::uint16_t>(name.size() + 1));
  Put64(out, value.size());
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(0);
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

// The size is written as given, not taken from the data, so a header can disagree with what
// follows it.
Bytes WindowsStream(std::uint32_t id, std::int64_t size, const Bytes& name, const Bytes& data) {
  Bytes out;
  Put32(out, id);
  Put32(out, 0);
  Put64(out, static_cast<std::uint64_t>(size));
  Put32(out, static_cast<std::uint32_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes SparseBlock(std::uint64_t offset, const Bytes& data) {
  Bytes body;
  Put64(body, offset);
  body.insert(body.end(), data.begin(), data.end());
  // The size covers the 8-byte offset too: 3 data bytes give 11.
  return WindowsStream(9, static_cast<std::int64_t>(body.size()), {}, body);
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::string Chain(const Common::Error& error) {
  std::string text;
  for (Common::Error e = error; e.Failed(); e = e.Reason()) {
    // Stops at the system's own error, so the text does not depend on an errno value.
    if (e.Code() == Common::kPosixErrorCode) break;
    char code[16];
    std::snprintf(code, sizeof code, "0x%X", e.Code());
    if (!text.empty()) text += "<-";
    text += code;
  }
  return text.empty() ? "success" : text;
}

}  // namespace backup_test
