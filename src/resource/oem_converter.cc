/*
 * Converts 8-bit text to UTF-16 through a shared ICU converter, chosen by the active catalogue or,
 * failing that, ICU's default. ConvertFromOemCodepage measures the result in a first pass and
 * writes it in a second, both under one mutex because a converter carries state between calls.
 */
#include "resource/oem_converter.h"

#include <unicode/ucnv.h>

#include <cstring>

#include "core/catalogue/message_ids.h"
#include "core/threads/mutex.h"

namespace {

constinit Common::Mutex g_oemMutex;

// One converter for the process's lifetime, closed at exit.
struct ConverterHolder {
  UConverter* converter = nullptr;
  explicit ConverterHolder(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    converter = ucnv_open(name, &status);
    if (U_FAILURE(status)) converter = nullptr;
  }
  ~ConverterHolder() {
    if (converter != nullptr) ucnv_close(converter);
  }
  ConverterHolder(const ConverterHolder&) = delete;
  ConverterHolder& operator=(const ConverterHolder&) = delete;
};

UConverter* DefaultConverter() {
  static const ConverterHolder holder(nullptr);
  return holder.converter;
}

}  // namespace

UConverter* GetOemConverter() {
  // The static runs once, so a failed open is remembered as null and not tried again.
  static const ConverterHolder holder(GetMessageStringA(MSG_OEM_CODE_PAGE));
  return holder.converter;
}

bool ConvertFromOemCodepage(Common::String& output, const char* bytes, std::size_t count) {
  const std::size_t length = bytes != nullptr ? strnlen(bytes, count) : 0;
  output.clear();
  if (length == 0) return true;
  // ICU takes lengths as signed 32-bit numbers.
  if (length > INT32_MAX) return false;
  UConverter* converter = GetOemConverter();
  if (converter == nullptr) converter = DefaultConverter();
  if (converter == nullptr) return false;
  Common::LockGuard<Common::Mutex> lock(g_oemMutex);
  ucnv_resetToUnicode(converter);
  UErrorCode status = U_ZERO_ERROR;
  const auto source = static_cast<std::int32_t>(length);
  const std::int32_t needed = ucnv_toUChars(converter, nullptr, 0, bytes, source, &status);
  // Overflow is the expected answer to a zero-sized buffer: "abc" in an ASCII-compatible page
  // reports it with needed = 3.
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
  Common::String converted(static_cast<std::size_t>(needed), u'\0');
  status = U_ZERO_ERROR;
  ucnv_resetToUnicode(converter);
  // The capacity leaves no room for a NUL; ICU reports that as a warning, which U_FAILURE does not
  // count.
  ucnv_toUChars(converter, reinterpret_cast<UChar*>(converted.data()), needed, bytes, source,
                &status);
  if (U_FAILURE(status)) return false;
  output = std::move(converted);
  return true;
}
