// Helpers of the error tests: fixed raising sites, a pinned C locale, and a
// record allocator that can be made to fail.
#pragma once

#include <clocale>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "core/error/error.h"
#include "core/error/error_record.h"
#include "core/error/error_testing.h"

namespace ErrorTest {

inline Common::ErrorSite Site(std::uint64_t id = 0x1234, const char* file = "core/test/source",
                              const char* function = "Run", std::uint32_t line = 42) {
  return Common::ErrorSite{id, file, function, line};
}

// The errno texts are the C library's English ones under the C locale.
class ScopedCLocale {
 public:
  ScopedCLocale() : saved_(std::setlocale(LC_ALL, nullptr)) { std::setlocale(LC_ALL, "C"); }
  ~ScopedCLocale() { std::setlocale(LC_ALL, saved_.c_str()); }

 private:
  std::string saved_;
};

// While alive, every record allocation fails.
class ScopedNoMemory {
 public:
  ScopedNoMemory() {
    Common::ErrorTesting::SetAllocator([](std::size_t) -> void* { return nullptr; });
  }
  ~ScopedNoMemory() { Common::ErrorTesting::SetAllocator(nullptr); }
};

inline std::int64_t Refs(const Common::Error& error) {
  return error.Head() ? Common::RefCount(error.Head()) : 0;
}

}  // namespace ErrorTest
