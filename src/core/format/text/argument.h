// TextFormat::Argument: one argument of a TextFormat message, a tagged value
// whose tag is the number of its alternative. Messages take their arguments
// as an array of consecutive values.
//
//   TextFormat::Argument args[] = {Common::String(u"HKEY_X"), std::uint64_t{3}};
//   if (args[1].GetTag() == TextFormat::Argument::kUnsigned) Use(args[1].Unsigned());
#pragma once

#include <concepts>
#include <cstdint>
#include <utility>
#include <variant>

#include "core/crypto/guid.h"
#include "core/error/error.h"
#include "core/text/common_string.h"
#include "core/time/datetime.h"

namespace TextFormat {

class Argument {
 public:
  enum Tag {
    kDouble = 0,
    kSigned = 1,
    kUnsigned = 2,
    kText = 3,
    kDatetime = 4,
    kError = 5,
    kGuid = 6,
  };

  Argument(double value) : value_(value) {}
  template <std::signed_integral T>
  requires(!std::same_as<T, bool>) Argument(T value) : value_(static_cast<std::int64_t>(value)) {}
  template <std::unsigned_integral T>
  requires(!std::same_as<T, bool>) Argument(T value) : value_(static_cast<std::uint64_t>(value)) {}
  Argument(Common::String value) : value_(std::move(value)) {}
  Argument(const char16_t* value) : value_(Common::String(value)) {}
  Argument(const Common::DatetimeImpl& value) : value_(value) {}
  Argument(const Common::Error& value) : value_(value) {}
  Argument(const Common::Guid& value) : value_(value) {}

  Tag GetTag() const { return static_cast<Tag>(value_.index()); }

  // Each reads its own alternative; another one throws std::bad_variant_access.
  double Double() const { return std::get<kDouble>(value_); }
  std::int64_t Signed() const { return std::get<kSigned>(value_); }
  std::uint64_t Unsigned() const { return std::get<kUnsigned>(value_); }
  const Common::String& Text() const { return std::get<kText>(value_); }
  const Common::DatetimeImpl& Datetime() const { return std::get<kDatetime>(value_); }
  const Common::Error& ErrorValue() const { return std::get<kError>(value_); }
  const Common::Guid& Guid() const { return std::get<kGuid>(value_); }

 private:
  std::variant<double, std::int64_t, std::uint64_t, Common::String, Common::DatetimeImpl,
               Common::Error, Common::Guid>
      value_;
};

}  // namespace TextFormat
