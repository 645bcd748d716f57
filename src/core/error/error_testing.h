// For tests only: replaces the allocator of the error records (null: malloc again), so that
// a test can make every allocation fail. The definition is in the core's test hooks; the
// run's reset puts malloc back.
//
//   Common::ErrorTesting::SetAllocator([](std::size_t) -> void* { return nullptr; });
#pragma once

#include "core/error/error_record.h"

namespace Common::ErrorTesting {

void SetAllocator(RecordAllocator allocator) noexcept;

}  // namespace Common::ErrorTesting
