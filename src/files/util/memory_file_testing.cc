/*
 * Forwards the caller's limit to CreateMemoryFile, so tests exercise the ordinary implementation.
 */
#include "files/util/memory_file_testing.h"

#include "files/util/memory_file_impl.h"

namespace Common::MemoryFileTesting {

std::unique_ptr<MemoryFile> CreateWithLimit(std::uint64_t limit) { return CreateMemoryFile(limit); }

}  // namespace Common::MemoryFileTesting
