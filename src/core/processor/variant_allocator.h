// Processor::Variant::Allocator, the process-wide pools behind string-valued
// variants: up to 10 idle Processor::String objects and up to 10 idle narrow
// strings, kept with their grown buffers for the next variant.
//
//   Processor::String* s = Processor::Variant::Allocator::NewString(u"text");
//   Processor::Variant::Allocator::FreeString(s);   // back to the pool, length 0
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "core/processor/processor_string.h"
#include "core/processor/ref_object.h"
#include "core/processor/singleton.h"
#include "core/processor/variant.h"

namespace Processor {

class Variant::Allocator : public RefObject, public ProtectedObject {
 public:
  static constexpr int kPoolSize = 10;

  // Each operation holds a reference to the allocator singleton while it runs.
  static String* NewString(const icu::UnicodeString& text);
  static void FreeString(String* string) noexcept;
  static std::string* NewNarrowString(std::string_view text);
  static void FreeNarrowString(std::string* string) noexcept;

  // The numbers of idle pooled objects (for tests).
  static int PooledStringCount();
  static int PooledNarrowStringCount();

 protected:
  Allocator() = default;
  ~Allocator() override;

 private:
  template <class S>
  struct Pool {
    S* items[kPoolSize] = {};
    std::atomic<int> count{0};  // read without the lock only as a hint
  };
  Pool<String> strings_;
  Pool<std::string> narrow_;

  template <class S>
  S* Pop(Pool<S>& pool) noexcept;
  template <class S>
  bool Push(Pool<S>& pool, S* item) noexcept;
};

}  // namespace Processor
