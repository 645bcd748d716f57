// A file object over a string for the XML tests: reads hand out at most
// `readPiece` bytes per call (to put every token across a refill), writes
// accept at most `writeLimit` bytes in all (to simulate a full disk), and a
// read error can be injected after a number of bytes.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "files/iface/file.h"
#include "files/iface/file_errors.h"

class MemoryTestFile : public virtual i_file, public virtual o_file {
 public:
  explicit MemoryTestFile(std::string data = {}) : data_(std::move(data)) {}

  void Read(void* buffer, std::uint64_t size, std::uint64_t& done) override {
    done = 0;
    if (Failed()) return;
    if (position_ >= failReadAt_) {
      SetLastError(MakeFileError(FileError::kRead, MV_ERROR_SITE("Read")));
      return;
    }
    std::uint64_t n = std::min<std::uint64_t>(
        {size, readPiece_, data_.size() - position_, failReadAt_ - position_});
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    done = n;
  }

  void Write(const void* buffer, std::uint64_t size, std::uint64_t& done) override {
    done = 0;
    if (Failed()) return;
    const std::uint64_t n = std::min<std::uint64_t>(size, writeLimit_ - written_.size());
    written_.append(static_cast<const char*>(buffer), n);
    done = n;
  }

  void Flush() override { ++flushes_; }

  std::size_t position_ = 0;
  std::uint64_t readPiece_ = ~0ull;
  std::uint64_t failReadAt_ = ~0ull;
  std::uint64_t writeLimit_ = ~0ull;
  int flushes_ = 0;
  std::string data_;
  std::string written_;
};
