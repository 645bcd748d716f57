// DynamicBuffer: growth, overwrite and hand-over of the block.

#include "core/error/dynamic_buffer.h"

#include <cstdlib>
#include <cstring>

namespace Common {

DynamicBuffer::~DynamicBuffer() { std::free(data_); }

bool DynamicBuffer::Append(const void* bytes, std::size_t count) {
  if (count == 0) return true;
  // Comparing against the room left below the largest size_t keeps length_ + count from wrapping.
  if (bytes == nullptr || count > static_cast<std::size_t>(-1) - length_) return false;
  const std::size_t needed = length_ + count;
  if (needed > capacity_) {
    // With 100 bytes full, appending 10 allocates 150, while appending 80 allocates 180.
    std::size_t capacity = capacity_ + capacity_ / 2;
    if (capacity < needed) capacity = needed;
    auto* data = static_cast<std::uint8_t*>(std::malloc(capacity));
    if (data == nullptr) return false;
    if (length_ != 0) std::memcpy(data, data_, length_);
    // The old block goes only once its bytes are copied, so a failed malloc leaves the contents
    // intact.
    std::free(data_);
    data_ = data;
    capacity_ = capacity;
  }
  std::memcpy(data_ + length_, bytes, count);
  length_ = needed;
  return true;
}

void DynamicBuffer::Write(std::size_t offset, const void* bytes, std::size_t count) {
  // The subtraction cannot wrap because offset is checked first; a range that does not fit is
  // dropped whole.
  if (count == 0 || offset > length_ || count > length_ - offset) return;
  std::memcpy(data_ + offset, bytes, count);
}

std::uint8_t* DynamicBuffer::Release() {
  std::uint8_t* data = data_;
  data_ = nullptr;
  length_ = capacity_ = 0;
  return data;
}

}  // namespace Common
