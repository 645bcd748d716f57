/*
 * Copies through one heap block until a read yields zero bytes, which counts as the end only once
 * Failed() has ruled out an error.
 */
#include "files/util/file_copy.h"

#include <memory>

namespace Processor {

bool CopyFile(o_file& output, i_file& input) {
  const std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[kCopyBlockSize]);
  for (;;) {
    std::uint64_t read = 0;
    input.Read(block.get(), kCopyBlockSize, read);
    if (input.Failed()) return false;
    if (read == 0) return true;
    std::uint64_t written = 0;
    output.Write(block.get(), read, written);
    if (written < read || output.Failed()) return false;
  }
}

}  // namespace Processor
