// Plain in-memory input and output files for the fuzz targets.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "files/iface/file.h"

// Lets the fuzz targets feed bytes to the readers and collect what the writers produce without
// touching the disk; FuzzInput does not copy its bytes, so they must outlive it.
class FuzzInput final : public i_file {
 public:
  FuzzInput(const void* data, std::size_t size)
      : data_(static_cast<const char*>(data)), size_(size) {}
  void Read(void* buffer, std::uint64_t size, std::uint64_t& done) override {
    done = 0;
    if (Failed()) return;
    // Never more than what is left, so a read at the end gives 0 bytes.
    done = std::min<std::uint64_t>(size, size_ - position_);
    std::memcpy(buffer, data_ + position_, done);
    position_ += done;
  }

 private:
  const char* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

class FuzzOutput final : public o_file {
 public:
  void Write(const void* buffer, std::uint64_t size, std::uint64_t& done) override {
    done = 0;
    if (Failed()) return;
    bytes.append(static_cast<const char*>(buffer), size);
    done = size;
  }
  std::string bytes;
};
