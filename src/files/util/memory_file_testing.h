// For tests only: a memory file whose size limit is `limit` instead of kMaxSize, so that a
// full file can be tried without gigabytes. The definition is in the file layer's test
// hooks, which the program does not link.
//
//   std::unique_ptr<Common::MemoryFile> full = Common::MemoryFileTesting::CreateWithLimit(2);
#pragma once

#include <cstdint>
#include <memory>

#include "files/util/memory_file.h"

namespace Common::MemoryFileTesting {

std::unique_ptr<MemoryFile> CreateWithLimit(std::uint64_t limit);

}  // namespace Common::MemoryFileTesting
