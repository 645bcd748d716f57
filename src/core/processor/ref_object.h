// Processor::RefObject, the intrusively counted base of the processor library's
// shared objects (string pools, formatter holders, byte buffers), and
// ProtectedObject, the mix-in that gives an object its own recursive mutex.
//
//   auto* buffer = new Processor::BinaryBuffer(bytes, size);  // count 1: the creator's
//   Processor::Release(buffer);                                // the last one destroys it
//
// Nobody deletes a counted object directly: the destructor is protected and
// the last Release calls the object's FinalRelease.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/threads/mutex.h"

namespace Processor {

class RefObject {
 public:
  RefObject(const RefObject&) = delete;
  RefObject& operator=(const RefObject&) = delete;

  void AddRef() noexcept { count_.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference; when it was the last, FinalRelease runs in this thread.
  void Release() noexcept {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) FinalRelease();
  }
  std::int64_t RefCount() const noexcept { return count_.load(std::memory_order_acquire); }

  // Counted objects live in ordinary heap memory; the first allocation marks
  // the processor library as in use.
  static void* Allocate(std::size_t size);
  static void FreeMemory(void* memory) noexcept;
  static void* operator new(std::size_t size) { return Allocate(size); }
  static void operator delete(void* memory) noexcept { FreeMemory(memory); }

 protected:
  RefObject() noexcept = default;
  virtual ~RefObject();
  // Called when the count reaches zero; a plain object destroys itself.
  virtual void FinalRelease() noexcept;

 private:
  std::atomic<std::int64_t> count_{1};
};

// Release of a possibly null object.
inline void Release(RefObject* object) noexcept {
  if (object != nullptr) object->Release();
}

// Objects shared between threads lock this mutex around their own state.
class ProtectedObject {
 public:
  ProtectedObject(const ProtectedObject&) = delete;
  ProtectedObject& operator=(const ProtectedObject&) = delete;
  Common::Mutex& ObjectMutex() noexcept { return mutex_; }

 protected:
  ProtectedObject() noexcept { mutex_.Init(); }
  ~ProtectedObject() { mutex_.Destroy(); }

 private:
  Common::Mutex mutex_;
};

// The process-wide flag that says the processor library has been used: set by
// the program's main function, the first counted allocation and the first use
// of the singleton list; cleared by ProcessorShutdown.
void MarkProcessorActive() noexcept;
bool IsProcessorActive() noexcept;

}  // namespace Processor
