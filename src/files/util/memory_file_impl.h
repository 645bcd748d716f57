// Inside the memory file: a file whose size may not pass `limit` (MemoryFile::Create gives
// kMaxSize), which the test hooks of memory_file_testing.h make small.
#pragma once

#include <cstdint>
#include <memory>

#include "files/util/memory_file.h"

namespace Common {

std::unique_ptr<MemoryFile> CreateMemoryFile(std::uint64_t limit);

}  // namespace Common
