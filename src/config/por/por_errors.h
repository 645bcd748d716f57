// The errors of the value library (facility 0xFA) and the type-mismatch error that its
// typed reads raise. Most failures are thrown as Por::ModuleError; the visitors derived
// from TypeMismatchThrowingVisitor throw a plain Common::Error (both are caught as
// Common::Error).
//
//   throw Por::ModuleError(Por::Util::Detail::MakeTypeMismatchError(Kind::kString, actual));
#pragma once

#include <cstdint>

#include "core/error/error.h"

namespace Por {

inline constexpr std::uint32_t kTypeMismatchError = 0xFA000A;
inline constexpr std::uint32_t kNullUnitError = 0xFA000B;
inline constexpr std::uint32_t kPatternError = 0xFA000E;
inline constexpr std::uint32_t kElementNotFoundError = 0xFA0020;

// The error the library throws; it adds nothing to Common::Error.
class ModuleError : public Common::Error {
 public:
  explicit ModuleError(const Common::Error& error) noexcept : Common::Error(error) {}
};

namespace Util::Detail {
// Logs the call stack to the trace, then returns 0xFA000A naming the expected and the
// actual kind (with the parameter TraceLevel 1).
Common::Error MakeTypeMismatchError(int expected, int actual);
// Throws that error as a Por::ModuleError.
[[noreturn]] void ThrowTypeMismatch(int expected, int actual);
}  // namespace Util::Detail

}  // namespace Por
