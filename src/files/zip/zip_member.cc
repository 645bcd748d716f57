// One member of an archive as a sequential input stream. Every access to the archive's
// file position happens under the state's mutex, so members of one archive may be read
// from different threads.
#include <algorithm>
#include <new>

#include "files/zip/zip_impl.h"

using namespace ZipFormat;

file_in_zip::file_in_zip(std::shared_ptr<zip_file_state> state, const CentralEntry& entry)
    : state_(std::move(state)),
      entry_(entry),
      localHeader_(state_->base + static_cast<std::int64_t>(entry.localOffset)) {
  ReadLocalHeader();
}

file_in_zip::~file_in_zip() {
  if (inflate_) inflateEnd(inflate_.get());
}

void file_in_zip::ReadLocalHeader() {
  const char* const fn = "ReadLocalHeader";
  if (entry_.method != kStored && entry_.method != kDeflated) {
    return SetLastError(MakeFileError(FileError::kNotSupported, MV_SITE(fn)));
  }
  // Escape values mean the real sizes or offset live in a Zip64 field, not read here.
  if (entry_.compressedSize == kZip64Escape || entry_.size == kZip64Escape ||
      entry_.localOffset == kZip64Escape) {
    return SetLastError(MakeFileError(FileError::kNotSupported, MV_SITE(fn)));
  }
  std::uint8_t header[kLocalSize];
  {
    Common::LockGuard<Common::Mutex> lock(state_->mutex);
    ri_file& file = *state_->file;
    file.Seek(static_cast<std::uint64_t>(localHeader_));
    if (!file.Failed()) ReadExact(file, header, sizeof header);
    if (file.Failed()) return SetLastError(TakeReadError(file, fn, __LINE__));
  }
  const bool sizesHere = (U16(header + 6) & kFlagDataDescriptor) == 0;
  if (U32(header) != kLocalSignature || U16(header + 8) != entry_.method ||
      (sizesHere && (U32(header + 14) != entry_.crc || U32(header + 18) != entry_.compressedSize ||
                     U32(header + 22) != entry_.size))) {
    return SetLastError(MakeFileError(FileError::kCorrupted, MV_SITE(fn)));
  }
  dataPos_ = localHeader_ + kLocalSize + U16(header + 26) + U16(header + 28);
  if (!SizesPossible()) return SetLastError(MakeFileError(FileError::kCorrupted, MV_SITE(fn)));
  if (entry_.method == kDeflated) StartInflate();
  crc_ = 0;
  compressedLeft_ = entry_.compressedSize;
  sizeLeft_ = entry_.size;
}

// A member's size is what callers allocate for it: one that its data cannot deliver (data
// reaching into the central directory, a stored member whose sizes differ, more than
// deflate can make of the compressed bytes) is refused before anyone trusts it.
bool file_in_zip::SizesPossible() const {
  const std::int64_t dataEnd = dataPos_ + static_cast<std::int64_t>(entry_.compressedSize);
  if (dataEnd > state_->directoryStart) return false;
  if (entry_.method == kStored) return entry_.size == entry_.compressedSize;
  return entry_.size <= kMaxDeflateRatio * entry_.compressedSize;
}

void file_in_zip::StartInflate() {
  input_.reset(new (std::nothrow) std::uint8_t[kInputBufferSize]);
  std::unique_ptr<z_stream> stream(new (std::nothrow) z_stream());
  // Raw deflate: no zlib or gzip wrapper around the member's data.
  if (!input_ || !stream || inflateInit2(stream.get(), -MAX_WBITS) != Z_OK) {
    input_.reset();
    return SetLastError(MakeFileError(FileError::kNoMemory, MV_SITE("file_in_zip")));
  }
  inflate_ = std::move(stream);
}

void file_in_zip::Read(void* buffer, std::uint64_t size, std::uint64_t& done) {
  done = 0;
  if (size == 0 || Failed()) return;
  Common::LockGuard<Common::Mutex> lock(state_->mutex);
  if (sizeLeft_ == 0) {
    // Only an empty member gets here without its CRC checked.
    if (crc_ != entry_.crc) SetLastError(MakeFileError(FileError::kCorrupted, MV_SITE("Read")));
    return;
  }
  auto* out = static_cast<std::uint8_t*>(buffer);
  const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, sizeLeft_));
  done = entry_.method == kStored ? ReadStored(out, count) : ReadDeflated(out, count);
  if (Failed()) return;
  if (done == 0) {
    // The archive ended, or the deflate stream stopped, short of the member's size.
    return SetLastError(MakeFileError(FileError::kCorrupted, MV_SITE("Read")));
  }
  crc_ = static_cast<std::uint32_t>(crc32(crc_, out, static_cast<uInt>(done)));
  // Checked with the last byte, so that a caller reading exactly the member's size
  // learns of a damaged member.
  if (sizeLeft_ == 0 && crc_ != entry_.crc) {
    SetLastError(MakeFileError(FileError::kCorrupted, MV_SITE("Read")));
  }
}

std::uint64_t file_in_zip::ReadStored(std::uint8_t* out, std::uint32_t count) {
  const std::uint32_t k = std::min(compressedLeft_, count);
  ri_file& file = *state_->file;
  std::uint64_t got = 0;
  file.Seek(static_cast<std::uint64_t>(dataPos_));
  if (!file.Failed() && k != 0) file.Read(out, k, got);
  if (file.Failed()) {
    SetLastError(TakeReadError(file, "Read", __LINE__));
    return 0;
  }
  got = std::min<std::uint64_t>(got, k);
  dataPos_ += static_cast<std::int64_t>(got);
  compressedLeft_ -= static_cast<std::uint32_t>(got);
  sizeLeft_ -= static_cast<std::uint32_t>(got);
  return got;
}

std::uint64_t file_in_zip::ReadDeflated(std::uint8_t* out, std::uint32_t count) {
  z_stream& z = *inflate_;
  z.next_out = out;
  z.avail_out = count;
  ri_file& file = *state_->file;
  for (;;) {
    if (z.avail_in == 0 && compressedLeft_ != 0) {
      std::uint64_t got = 0;
      file.Seek(static_cast<std::uint64_t>(dataPos_));
      if (!file.Failed()) file.Read(input_.get(), std::min(compressedLeft_, kInputBufferSize), got);
      if (file.Failed()) {
        // Inflating goes on with what it has; the error stands.
        SetLastError(TakeReadError(file, "Read", __LINE__));
        got = 0;
      }
      got = std::min<std::uint64_t>(got, std::min(compressedLeft_, kInputBufferSize));
      dataPos_ += static_cast<std::int64_t>(got);
      compressedLeft_ -= static_cast<std::uint32_t>(got);
      z.next_in = input_.get();
      z.avail_in = static_cast<uInt>(got);
    }
    const int rc = inflate(&z, Z_SYNC_FLUSH);
    if (rc != Z_OK || z.avail_out == 0) break;
  }
  const std::uint32_t produced = count - z.avail_out;
  sizeLeft_ -= produced;
  return produced;
}

void file_in_zip::Rewind() {
  if (Failed()) return;
  SetLastError(MakeFileError(FileError::kNotSupported, MV_SITE("Rewind")));
}
