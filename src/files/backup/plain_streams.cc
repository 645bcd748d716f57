/*
 * Moves file contents between an open file and the backup streams, one buffer of at most
 * `kBlockSize` bytes at a time, so memory use does not grow with file size. The two plain loops
 * read until nothing more comes. The Windows replay is a header loop: each header is offered to
 * the processor, then its payload is either skipped or passed to `ReplayBlock`. `SparseState`
 * carries the output position and the described end from block to block, and `CloseTrailingHole`
 * uses both once the headers run out.
 */
#include "files/backup/plain_streams.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "files/iface/file_errors.h"

namespace {

constexpr const char* kSource = "core/file/backup";
using BackupStream::kBlockSize;
using RestoreHelpers::WindowsStreamHeader;

bool Cancelled(BackupCallback* callback) { return callback != nullptr && callback->IsCancelled(); }

// The function name is a parameter because `MoveBytes` reports a cancellation under the name of
// the public function it works for.
Common::Error Canceled(const char* function) {
  return MakeFileError(FileError::kCanceled, MV_SITE(function));
}

void Report(BackupCallback* callback, std::uint64_t count) {
  if (callback != nullptr) callback->ReportProgress(count);
}

// Loads each field at its own offset (0, 4, 8, 16), since alignment can pad the struct beyond the
// 20 bytes of the stored header.
WindowsStreamHeader ParseHeader(const std::uint8_t* bytes) {
  using BackupBytes::Load;
  WindowsStreamHeader h;
  h.id = Load<std::uint32_t>(bytes);
  h.attributes = Load<std::uint32_t>(bytes + 4);
  // A stored size with its top bit set becomes negative here; the callers refuse it before using
  // it as a length.
  h.size = static_cast<std::int64_t>(Load<std::uint64_t>(bytes + 8));
  h.nameSize = Load<std::uint32_t>(bytes + 16);
  return h;
}

// The contents of a Windows sequence as far as they have been described and written.
struct SparseState {
  // `written` never exceeds `end`; the gap between them is a hole described but not yet produced.
  std::int64_t written = 0;  // how far the output position has been moved
  std::int64_t end = 0;      // the end of the contents described so far
};

// Copies `count` bytes of the chunk into `output`, or skips them when there is none.
Common::Error MoveBytes(i_file& chunk, ro_file* output, std::uint64_t count, std::uint8_t* buffer,
                        BackupCallback* callback) {
  while (count > 0) {
    if (Cancelled(callback)) return Canceled("RestoreWindowsStream");
    const auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, kBlockSize));
    ReadExact(chunk, buffer, piece);
    if (chunk.Failed()) return chunk.TakeLastError();
    count -= piece;
    // Skipped bytes are read, since the next header lies behind them, but they do not count as
    // progress.
    if (output == nullptr) continue;
    if (Cancelled(callback)) return Canceled("RestoreWindowsStream");
    WriteExact(*output, buffer, piece);
    if (output->Failed()) return output->TakeLastError();
    Report(callback, piece);
  }
  return {};
}

// Moves the output position forward by `delta` bytes, leaving a hole.
Common::Error SeekForward(ro_file& output, std::int64_t delta) {
  if (delta <= 0) return {};
  output.SeekCur(delta);
  if (output.Failed()) return output.TakeLastError();
  return {};
}

// One contents block (data or sparse) at `offset`: in increasing order, never overlapping.
Common::Error ReplayBlock(i_file& chunk, ro_file& output, std::int64_t offset, std::int64_t size,
                          SparseState& state, std::uint8_t* buffer, BackupCallback* callback) {
  // The sign of `offset` is tested first, so the subtraction from the maximum cannot overflow and
  // `offset + size` below stays in range. A second data block, always at offset 0, fails here once
  // any contents have been described.
  if (offset < 0 || size < 0 || state.end > offset ||
      size > std::numeric_limits<std::int64_t>::max() - offset) {
    return MakeFileError(FileError::kCorrupted, MV_SITE("RestoreWindowsStream"));
  }
  // Recorded before the empty-block return, because an empty block at the file's end is how a
  // trailing hole becomes known.
  state.end = offset + size;
  if (size == 0) return {};
  // With 4096 bytes written and a block at offset 65536, this seeks 61440 bytes and leaves them as
  // a hole.
  if (Common::Error e = SeekForward(output, offset - state.written)) return e;
  if (Common::Error e =
          MoveBytes(chunk, &output, static_cast<std::uint64_t>(size), buffer, callback)) {
    return e;
  }
  state.written = state.end;
  return {};
}

// The end of the sequence: a trailing hole still has to reach the file's full length.
Common::Error CloseTrailingHole(ro_file& output, const SparseState& state) {
  if (state.written >= state.end) return {};
  // A seek alone does not lengthen a file, so the last byte is written. With 4096 written and the
  // end at 1000000, it seeks 995903 bytes and the zero lands at position 999999.
  if (Common::Error e = SeekForward(output, state.end - state.written - 1)) return e;
  const std::uint8_t zero = 0;
  WriteExact(output, &zero, 1);
  if (output.Failed()) return output.TakeLastError();
  return {};
}

}  // namespace

Common::Error BackupPlainStream(i_file& source, BackupStreamWriter& writer,
                                const BackupParameters& parameters) {
  BackupCallback* callback = parameters.callback;
  std::uint64_t total = 0;
  for (;;) {
    if (Cancelled(callback)) return Canceled("BackupPlainStream");
    // Each pass needs a new block, because `WriteBlock` takes the previous one over.
    BackupBlock block = writer.AllocateBlock(kBlockSize);
    if (!block) {
      // The writer's own error comes first; a missing block without one is reported as lack of
      // memory.
      if (writer.Failed()) return writer.TakeLastError();
      return MakeFileError(FileError::kNoMemory, MV_SITE("BackupPlainStream"));
    }
    std::uint64_t done = 0;
    source.Read(block.Payload(), kBlockSize, done);
    if (source.Failed()) return source.TakeLastError();
    // End of the source: the block just allocated is dropped unwritten, so an empty source writes
    // no block at all.
    if (done == 0) return {};
    block.count = done;
    if (Cancelled(callback)) return Canceled("BackupPlainStream");
    writer.WriteBlock(std::move(block));
    if (writer.Failed()) return writer.TakeLastError();
    total += done;
    Report(callback, total);
  }
}

Common::Error RestorePlainStream(i_file& chunk, o_file& output, std::int64_t size,
                                 BackupCallback* callback) {
  std::vector<std::uint8_t> buffer(kBlockSize);
  std::int64_t copied = 0;
  while (copied < size) {
    if (Cancelled(callback)) return Canceled("RestorePlainStream");
    // The minimum is taken in 64 bits, so even the largest int64 is cut to a block before it is
    // narrowed.
    const auto ask = static_cast<std::uint32_t>(std::min<std::int64_t>(size - copied, kBlockSize));
    std::uint64_t done = 0;
    chunk.Read(buffer.data(), ask, done);
    if (chunk.Failed()) return chunk.TakeLastError();
    // A chunk that ends before `size` is a normal end, not an error.
    if (done == 0) return {};
    if (Cancelled(callback)) return Canceled("RestorePlainStream");
    WriteExact(output, buffer.data(), done);
    if (output.Failed()) return output.TakeLastError();
    Report(callback, done);
    copied += static_cast<std::int64_t>(done);
  }
  return {};
}

Common::Error RestoreWindowsStream(RestoreHelpers::RestoreChunkProcessor& processor, i_file& chunk,
                                   ro_file& output, BackupCallback* callback) {
  std::vector<std::uint8_t> buffer(kBlockSize);
  SparseState state;
  for (;;) {
    std::uint8_t raw[WindowsStreamHeader::kSize];
    std::uint64_t done = 0;
    chunk.Read(raw, sizeof raw, done);
    if (chunk.Failed()) return chunk.TakeLastError();
    // Only an end exactly between two headers completes the sequence; 1 to 19 bytes of a header
    // are a truncated chunk.
    if (done == 0) return CloseTrailingHole(output, state);
    if (done != sizeof raw)
      return MakeFileError(FileError::kEndOfFile, MV_SITE("RestoreWindowsStream"));
    const WindowsStreamHeader header = ParseHeader(raw);
    // On success the processor must have consumed the whole payload, as the next read expects a
    // header. When it answers `kNotSupported` it must have read nothing, since the code below
    // starts at the payload.
    Common::Error offered = processor.ProcessWinntStream(header, chunk, callback);
    if (!offered.Failed()) continue;
    if (offered.Code() != FileError::kNotSupported) return offered;

    std::int64_t offset = 0;
    std::int64_t size = header.size;
    // A stream with a name is skipped even when its id is data, so it never mixes with the file's
    // main contents.
    if (header.nameSize != 0 || (header.id != WindowsStreamHeader::kData &&
                                 header.id != WindowsStreamHeader::kSparseBlock)) {
      if (size < 0) return MakeFileError(FileError::kCorrupted, MV_SITE("RestoreWindowsStream"));
      // The sum is unsigned because a 32-bit name size added to the largest int64 would overflow a
      // signed value. A name of 24 bytes and a size of 100 skip 124.
      const std::uint64_t skip = std::uint64_t{header.nameSize} + static_cast<std::uint64_t>(size);
      if (Common::Error e = MoveBytes(chunk, nullptr, skip, buffer.data(), callback)) return e;
      continue;
    }
    if (header.id == WindowsStreamHeader::kSparseBlock) {
      // The payload of a sparse block starts with its 8-byte offset, which the size includes: a
      // size of 4104 means 4096 bytes of contents.
      if (size < 8) return MakeFileError(FileError::kCorrupted, MV_SITE("RestoreWindowsStream"));
      std::uint8_t at[8];
      ReadExact(chunk, at, sizeof at);
      if (chunk.Failed()) return chunk.TakeLastError();
      offset = static_cast<std::int64_t>(BackupBytes::Load<std::uint64_t>(at));
      size -= 8;
    }
    if (Common::Error e =
            ReplayBlock(chunk, output, offset, size, state, buffer.data(), callback)) {
      return e;
    }
  }
}

Common::Error ReadChunkBytes(i_file& chunk, std::uint64_t size, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  while (bytes.size() < size) {
    const std::size_t at = bytes.size();
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(size - at, kBlockSize));
    // The vector grows before the read, so after a failure it includes a piece that was not fully
    // read and must not be used.
    bytes.resize(at + piece);
    ReadExact(chunk, bytes.data() + at, piece);
    if (chunk.Failed()) return chunk.TakeLastError();
  }
  return {};
}
