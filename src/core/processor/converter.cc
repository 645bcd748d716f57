/*
 * Creates converters by type number and implements the one backed by ICU. ConverterICU owns a
 * single ICU handle from constructor to destructor, and its methods test that handle for null
 * before using it. Lengths pass through IcuLength on their way to ICU, whose status codes become
 * plain counts for the buffer calls on raw units and bytes.
 */
#include "core/processor/converter.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <limits>

namespace Processor {
namespace {

// ICU takes 32-bit lengths: longer inputs are cut to what ICU can take.
std::int32_t IcuLength(std::uint64_t n) {
  // The minimum is taken before the cast: 3000000000 would otherwise turn into -1294967296, and
  // ICU gives negative lengths a meaning of their own. Here it becomes 2147483647.
  return static_cast<std::int32_t>(
      std::min<std::uint64_t>(n, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// Virtual, so deleting the result of Create through the base pointer also closes an ICU handle.
Converter::~Converter() = default;

Converter* Converter::Create(std::int32_t type) {
  switch (type) {
    case 0:
      // Not null even when ICU could not open its converter; the object then answers 0 from its
      // buffer calls.
      return new ConverterICU(nullptr);
    case 1:
      return new ConverterUTF8();
    default:
      return nullptr;
  }
}

ConverterICU::ConverterICU(const char* name) : converter_(nullptr) {
  UErrorCode status = U_ZERO_ERROR;
  converter_ = ucnv_open(name, &status);
  // U_FAILURE leaves warnings out, so a converter opened with a warning is kept.
  if (U_FAILURE(status) && converter_ != nullptr) {
    ucnv_close(converter_);
    converter_ = nullptr;
  }
}

ConverterICU::~ConverterICU() {
  if (converter_ != nullptr) ucnv_close(converter_);
}

// Without a converter every bound is 0: nothing can be converted.
std::uint32_t ConverterICU::MaxByteCount(std::uint64_t units) {
  if (converter_ == nullptr) return 0;
  return static_cast<std::uint32_t>(ucnv_getMaxCharSize(converter_) * units);
}

std::uint32_t ConverterICU::MaxByteCount(const String& text) {
  return MaxByteCount(static_cast<std::uint64_t>(text.length()));
}

std::uint32_t ConverterICU::ToUnicode(char16_t* buffer, std::uint64_t capacity, const char* bytes,
                                      std::uint64_t count) {
  if (converter_ == nullptr) return 0;
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t written =
      ucnv_toUChars(converter_, buffer, IcuLength(capacity), bytes, IcuLength(count), &status);
  // Output larger than the buffer is a failure and answers 0, not a partial count. An exact fit is
  // only a warning about the missing terminating zero, so its length is answered.
  return U_FAILURE(status) ? 0 : static_cast<std::uint32_t>(written);
}

std::uint32_t ConverterICU::ToUnicode(String& out, const char* bytes, std::uint64_t count) {
  UErrorCode status = U_ZERO_ERROR;  // ignored: the string holds what ICU made of the bytes
  if (converter_ != nullptr) {
    // Replaces what `out` held, where ConverterUTF8 appends. Without a converter `out` stays as it
    // was.
    out = icu::UnicodeString(bytes, IcuLength(count), converter_, status);
  }
  return static_cast<std::uint32_t>(out.length());
}

std::uint32_t ConverterICU::FromUnicode(char* buffer, std::uint64_t capacity, const char16_t* units,
                                        std::uint64_t count) {
  if (converter_ == nullptr) return 0;
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t written =
      ucnv_fromUChars(converter_, buffer, IcuLength(capacity), units, IcuLength(count), &status);
  return U_FAILURE(status) ? 0 : static_cast<std::uint32_t>(written);
}

std::uint32_t ConverterICU::FromUnicode(char* buffer, std::uint64_t capacity, const String& text) {
  if (converter_ == nullptr) return 0;
  UErrorCode status = U_ZERO_ERROR;
  return static_cast<std::uint32_t>(text.extract(buffer, IcuLength(capacity), converter_, status));
}

bool ConverterICU::SetErrorMode(std::int32_t mode) {
  if (converter_ == nullptr) return false;
  // Only encoding is affected; decoding keeps its callback. After mode 2 an unmappable character
  // makes ucnv_fromUChars fail, so that FromUnicode answers 0.
  UConverterFromUCallback callback = nullptr;
  switch (mode) {
    case 0:
      callback = UCNV_FROM_U_CALLBACK_SUBSTITUTE;
      break;
    case 1:
      callback = UCNV_FROM_U_CALLBACK_SKIP;
      break;
    case 2:
      callback = UCNV_FROM_U_CALLBACK_STOP;
      break;
    default:
      return false;
  }
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setFromUCallBack(converter_, callback, nullptr, nullptr, nullptr, &status);
  return true;
}

}  // namespace Processor
