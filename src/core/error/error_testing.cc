/*
 * Replaces the record allocator through its atomic slot; the store is relaxed.
 */
#include "core/error/error_testing.h"

namespace Common::ErrorTesting {

void SetAllocator(RecordAllocator allocator) noexcept {
  RecordAllocatorSlot().store(allocator, std::memory_order_relaxed);
}

}  // namespace Common::ErrorTesting
