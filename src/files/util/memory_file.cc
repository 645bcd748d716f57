/*
 * Keeps the contents in a vector, with one signed position that Read and Write share and advance.
 * Seeking stores positions unchecked; Read and Write test them on use. A stored error turns reads,
 * writes, truncation and locking into no-ops until it is taken, while seeking, Size and GetData
 * still work. Only Write and Truncate enforce the limit.
 */
#include "files/util/memory_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "files/iface/file_errors.h"
#include "files/util/memory_file_impl.h"

namespace Common {
namespace {

constexpr const char* kSource = "core/file/memfile";

class MemoryFileImpl final : public MemoryFile {
 public:
  explicit MemoryFileImpl(std::uint64_t limit) : limit_(limit) {}

  void Read(void* buffer, std::uint64_t size, std::uint64_t& done) override {
    done = 0;
    if (Failed() || size == 0) return;
    const auto length = static_cast<std::int64_t>(data_.size());
    // A position before the start or past the end gives zero bytes and no error, as at the end of
    // the file.
    if (position_ < 0 || position_ >= length) return;
    const std::uint64_t n =
        std::min<std::uint64_t>(size, static_cast<std::uint64_t>(length - position_));
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += static_cast<std::int64_t>(n);
    done = n;
  }

  // A write that would pass the size limit writes what fits and stores 0x40003, so that
  // no byte is dropped unnoticed.
  void Write(const void* buffer, std::uint64_t size, std::uint64_t& done) override {
    done = 0;
    if (Failed() || size == 0) return;
    // A negative position turns into a huge number here, so the limit test below refuses it.
    const auto start = static_cast<std::uint64_t>(position_);
    if (start >= limit_) {
      SetLastError(MakeFileError(FileError::kWrite, MV_SITE("Write")));
      return;
    }
    // start is below the limit, so the subtraction cannot wrap and start + n stays within it:
    // limit 10, position 8 and size 5 write 2 bytes, then store the error.
    const std::uint64_t n = std::min(size, limit_ - start);
    try {
      if (data_.size() < start + n) data_.resize(start + n);  // zero-fills a gap
    } catch (const std::bad_alloc&) {
      SetLastError(MakeFileError(FileError::kNoMemory, MV_SITE("Write")));
      return;
    }
    std::memcpy(data_.data() + start, buffer, n);
    position_ += static_cast<std::int64_t>(n);
    done = n;
    if (n < size) {
      SetLastError(MakeFileError(FileError::kWrite, MV_SITE("Write")));
    }
  }

  std::uint64_t Size() override { return data_.size(); }

  std::uint64_t Seek(std::uint64_t offset) override {
    position_ = static_cast<std::int64_t>(offset);
    return offset;
  }
  std::uint64_t SeekCur(std::int64_t delta) override {
    position_ += delta;
    return static_cast<std::uint64_t>(position_);
  }
  std::uint64_t SeekEnd(std::int64_t delta) override {
    position_ = static_cast<std::int64_t>(data_.size()) + delta;
    return static_cast<std::uint64_t>(position_);
  }

  // Also lengthens the file, with zeros. The position stays where it is, so a write after
  // shortening may first fill a gap with zeros.
  void Truncate(std::uint64_t length) override {
    if (Failed() || length == data_.size()) return;
    if (length > limit_) {
      SetLastError(MakeFileError(FileError::kWrite, MV_SITE("Truncate")));
      return;
    }
    try {
      data_.resize(length);
      // resize alone keeps the capacity; this asks for the memory to be given back.
      if (length == 0) data_.shrink_to_fit();
    } catch (const std::bad_alloc&) {
      SetLastError(MakeFileError(FileError::kNoMemory, MV_SITE("Truncate")));
    }
  }

  void LockShared(std::uint64_t offset, std::uint64_t length, bool wait) override {
    if (!Failed()) ri_file::LockShared(offset, length, wait);
  }
  void LockExclusive(std::uint64_t offset, std::uint64_t length, bool wait) override {
    if (!Failed()) ro_file::LockExclusive(offset, length, wait);
  }
  void Unlock(std::uint64_t offset, std::uint64_t length) override {
    if (!Failed()) raccess_file::Unlock(offset, length);
  }

  // An empty vector may still return a non-null pointer, hence the explicit test.
  const std::uint8_t* GetData() override { return data_.empty() ? nullptr : data_.data(); }

 private:
  std::uint64_t limit_;
  std::vector<std::uint8_t> data_;
  std::int64_t position_ = 0;
};

}  // namespace

std::unique_ptr<MemoryFile> CreateMemoryFile(std::uint64_t limit) {
  return std::make_unique<MemoryFileImpl>(limit);
}

std::unique_ptr<MemoryFile> MemoryFile::Create() { return CreateMemoryFile(kMaxSize); }

}  // namespace Common
