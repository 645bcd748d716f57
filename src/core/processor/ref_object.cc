/*
 * Supplies heap storage and self-destruction for counted objects, and keeps the process-wide flag
 * that each counted allocation raises.
 */
#include "core/processor/ref_object.h"

#include <new>

namespace Processor {
namespace {
std::atomic<std::int32_t> g_processor_active{0};
}  // namespace

void MarkProcessorActive() noexcept {
  // Reading first spares later allocations a write to the shared flag; two threads that both see 0
  // store the same 1.
  if (g_processor_active.load(std::memory_order_relaxed) == 0) {
    g_processor_active.store(1, std::memory_order_relaxed);
  }
}

bool IsProcessorActive() noexcept { return g_processor_active.load() != 0; }

// Used by ProcessorShutdown (singleton.cc) only.
void ClearProcessorActive() noexcept { g_processor_active.store(0); }

RefObject::~RefObject() = default;

void RefObject::FinalRelease() noexcept { delete this; }

void* RefObject::Allocate(std::size_t size) {
  MarkProcessorActive();
  return ::operator new(size);
}

void RefObject::FreeMemory(void* memory) noexcept { ::operator delete(memory); }

}  // namespace Processor
