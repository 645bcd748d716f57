// Helpers shared by the files of the UEFI variable library: little-endian fields of
// firmware images, the library's error values, and the once-per-run values (mount point,
// sysfs directory, record layout, Secure Boot answer) with the reset that only tests use.
//
//   std::uint16_t length = Uefi::Detail::LoadLe<std::uint16_t>(node + 2);
//   return Uefi::Detail::MessageError(kErrorBootPath, MSG_UEFI_INCORRECT_BOOT_PATH,
//   MV_SITE("Fill"));
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/error/error.h"
#include "core/text/common_string.h"
#include "core/threads/mutex.h"

namespace Uefi::Detail {

template <typename T>
T LoadLe(const std::uint8_t* bytes) {
  static_assert(std::is_unsigned_v<T>);
  T value = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) value = static_cast<T>((value << 8) | bytes[i]);
  return value;
}

template <typename T>
void StoreLe(std::uint8_t* bytes, T value) {
  static_assert(std::is_unsigned_v<T>);
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    bytes[i] = static_cast<std::uint8_t>(value & 0xFF);
    value = static_cast<T>(value >> 8);
  }
}

template <typename T>
void AppendLe(std::vector<std::uint8_t>& out, T value) {
  std::uint8_t bytes[sizeof(T)];
  StoreLe(bytes, value);
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

// Each byte one UTF-16 unit.
Common::String WidenBytes(const char* text);

// An error whose text is the catalogue message `id` (a code-only error when no
// catalogue is active).
Common::Error MessageError(std::uint32_t code, MessageId id, const Common::ErrorSite& site);
// 0x12F0008 "Cannot find boot entry '<file name>'.".
Common::Error NotFoundError(const Common::String& file_name, const Common::ErrorSite& site);
// `error` with `reason` attached.
Common::Error WithReason(Common::Error error, const Common::Error& reason);

// A value made by the first call that needs it and kept for the rest of the run (failures
// included), under its own lock. Reset, for tests only, forgets it.
template <typename T>
class ProcessOnce {
 public:
  constexpr ProcessOnce() = default;
  ProcessOnce(const ProcessOnce&) = delete;
  ProcessOnce& operator=(const ProcessOnce&) = delete;

  // Runs `use` on the value (made by `make` first when needed) under the lock.
  template <typename Make, typename Use>
  auto With(Make&& make, Use&& use) {
    Common::LockGuard<Common::Mutex> hold(mutex_);
    if (!value_) value_.emplace(make());
    return use(*value_);
  }
  // A copy of the value.
  template <typename Make>
  T Get(Make&& make) {
    return With(make, [](const T& value) { return value; });
  }
  void Reset() {
    Common::LockGuard<Common::Mutex> hold(mutex_);
    value_.reset();
  }

 private:
  Common::Mutex mutex_;
  std::optional<T> value_;
};

// The resets of the once-per-run values, one per file that keeps such a value; each file
// registers its own with the run's values.
void ResetVariableState();
void ResetSysfsState();
void ResetSecureBootState();

}  // namespace Uefi::Detail
