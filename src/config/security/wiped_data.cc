/*
 * Allocates shared buffers whose deleter overwrites the bytes before freeing them.
 */
#include <memory>

#include "config/security/wiped_data_impl.h"

namespace Security {
namespace {

struct WipingDelete {
  // Kept in the deleter, which is handed only a pointer and could not tell the length.
  std::uint64_t size;
  void operator()(std::uint8_t* bytes) const {
    OPENSSL_cleanse(bytes, size);
    delete[] bytes;
  }
};

}  // namespace

FileUtils::BinaryData AllocateWiped(std::uint64_t size) {
  FileUtils::BinaryData data;
  if (size == 0) return data;
  data.bytes = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[size](), WipingDelete{size});
  data.size = size;
  return data;
}

}  // namespace Security
