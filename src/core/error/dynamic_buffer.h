// DynamicBuffer: the growable byte buffer behind the error byte form (writer
// and reader). Appends report failure instead of throwing; the block can be
// handed over to the caller, who frees it with free().
//
//   DynamicBuffer buffer;
//   if (!buffer.Append("\x01", 1)) ...;
//   std::uint8_t* block = buffer.Release();
#pragma once

#include <cstddef>
#include <cstdint>

namespace Common {

// The operations a writer of bytes needs.
class Buffer {
 public:
  virtual bool Append(const void* bytes, std::size_t count) = 0;  // null bytes: count must be 0
  virtual void Write(std::size_t offset, const void* bytes, std::size_t count) = 0;
  virtual std::size_t Size() const = 0;
  virtual ~Buffer() = default;
};

class DynamicBuffer final : public Buffer {
 public:
  DynamicBuffer() = default;
  DynamicBuffer(const DynamicBuffer&) = delete;
  DynamicBuffer& operator=(const DynamicBuffer&) = delete;
  ~DynamicBuffer() override;

  // Grows to the larger of the needed length and 1.5 times the old capacity.
  bool Append(const void* bytes, std::size_t count) override;
  // Overwrites bytes already appended (offset + count <= Size()).
  void Write(std::size_t offset, const void* bytes, std::size_t count) override;
  std::size_t Size() const override { return length_; }

  const std::uint8_t* Data() const { return data_; }
  // Hands the block over (null when nothing was appended); the buffer is empty after.
  std::uint8_t* Release();

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t length_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace Common
