// Byte buffers of the security layer that may hold key material: their bytes are
// overwritten (OPENSSL_cleanse, which the compiler cannot drop) before they are freed.
//
//   FileUtils::BinaryData plain = Security::AllocateWiped(size);   // zero-filled
//   Security::WipedArray<32> key;                                  // wiped when it goes
#pragma once

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>

#include "files/util/file_io.h"

namespace Security {

// A zero-filled shared buffer of `size` bytes (none for 0) wiped when its last owner goes.
FileUtils::BinaryData AllocateWiped(std::uint64_t size);

// A fixed-size array on the stack, zero at first and wiped when it goes.
template <std::size_t N>
struct WipedArray {
  std::uint8_t bytes[N] = {};
  WipedArray() = default;
  WipedArray(const WipedArray&) = delete;
  WipedArray& operator=(const WipedArray&) = delete;
  ~WipedArray() { OPENSSL_cleanse(bytes, N); }
  std::uint8_t* data() { return bytes; }
  const std::uint8_t* data() const { return bytes; }
  static constexpr std::size_t size() { return N; }
};

}  // namespace Security
