/*
 * Converts names through one ICU converter shared by both directions, made on first need and used
 * under ConverterMutex because a UConverter keeps state between calls. Towards bytes, the text is
 * cut at its escape units: these become single bytes directly and the runs between them go through
 * FlushRun. From bytes, ICU takes the whole text and ToUnicodeCallback supplies the escape units.
 * Without a converter both directions go on with ASCII and escape units alone.
 */
#include "files/posix/file_name.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <atomic>
#include <vector>

#include "core/diag/safe_assert.h"
#include "core/threads/mutex.h"
#include "files/posix/file_name_impl.h"

namespace {

constexpr char16_t kEscapeFirst = 0xF880;
constexpr char16_t kEscapeLast = 0xF8FF;

// Stored under the mutex once both callbacks are set; atomic because ToSystemFileName and
// ConverterMade read it without the mutex.
std::atomic<UConverter*> g_converter{nullptr};
// Set when the converter could not be made: names then use only the byte-escaping form.
std::atomic<bool> g_escape_only{false};

bool IsEscape(char16_t unit) { return unit >= kEscapeFirst && unit <= kEscapeLast; }

void FromUnicodeCallback(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                         UChar32 codePoint, UConverterCallbackReason reason, UErrorCode* err) {
  // Returning with `err` untouched makes the conversion fail, so a character the code page lacks
  // gives an empty name, not a substitute that could name another file.
  if (reason != UCNV_UNASSIGNED || codePoint < kEscapeFirst || codePoint > kEscapeLast) return;
  const char byte = static_cast<char>(codePoint - 0xF800);
  *err = U_ZERO_ERROR;
  ucnv_cbFromUWriteBytes(args, &byte, 1, 0, err);
}

void ToUnicodeCallback(const void*, UConverterToUnicodeArgs* args, const char* codeUnits,
                       int32_t length, UConverterCallbackReason reason, UErrorCode* err) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  *err = U_ZERO_ERROR;
  for (int32_t i = 0; i < length && U_SUCCESS(*err); ++i) {
    const auto byte = static_cast<unsigned char>(codeUnits[i]);
    // A stray byte 0xE9 becomes 0xF8E9; an ASCII byte inside a bad sequence stays itself.
    const UChar unit = byte >= 0x80 ? static_cast<UChar>(0xF800 + byte) : byte;
    ucnv_cbToUWriteUChars(args, &unit, 1, 0, err);
  }
}

// Under the mutex: the converter, made on first need; null in escape-only mode.
UConverter* Converter() {
  if (UConverter* c = g_converter.load()) return c;
  if (g_escape_only.load()) return nullptr;
  UErrorCode err = U_ZERO_ERROR;
  UConverter* c = ucnv_open(FileNameConversion::ConverterName(), &err);
  if (U_SUCCESS(err))
    ucnv_setFromUCallBack(c, FromUnicodeCallback, nullptr, nullptr, nullptr, &err);
  if (U_SUCCESS(err)) ucnv_setToUCallBack(c, ToUnicodeCallback, nullptr, nullptr, nullptr, &err);
  if (U_FAILURE(err)) {
    // Names must still reach the file system: fall back to carrying every non-ASCII byte
    // as an escape unit instead of ending the process.
    MV_SAFE_ASSERT_AT("U_SUCCESS(status)", "core/file/unix/filename");
    if (c != nullptr) ucnv_close(c);
    // Final for the process: later calls return null above without trying ucnv_open again.
    g_escape_only.store(true);
    return nullptr;
  }
  g_converter.store(c);
  return c;
}

// Appends the conversion of one run of non-escape units; false on failure.
bool FlushRun(UConverter* c, const char16_t* run, int32_t length, std::string& out) {
  if (length == 0) return true;
  if (c == nullptr) {  // escape-only mode: ASCII passes, anything else cannot be represented
    for (int32_t i = 0; i < length; ++i) {
      if (run[i] >= 0x80) return false;
      out.push_back(static_cast<char>(run[i]));
    }
    return true;
  }
  UErrorCode err = U_ZERO_ERROR;
  // The first call only measures. ICU reports overflow for a non-empty result and the
  // not-terminated warning for an empty one; other outcomes are real failures.
  const int32_t needed = ucnv_fromUChars(c, nullptr, 0, run, length, &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && err != U_STRING_NOT_TERMINATED_WARNING) return false;
  std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
  err = U_ZERO_ERROR;
  const int32_t written = ucnv_fromUChars(c, buffer.data(), needed + 1, run, length, &err);
  if (U_FAILURE(err)) return false;
  out.append(buffer.data(), static_cast<std::size_t>(written));
  return true;
}

bool FastPathApplies(const char16_t* text) {
  for (const char16_t* p = text; *p != 0; ++p) {
    if (*p >= 0x80 && !IsEscape(*p)) return false;
  }
  return true;
}

}  // namespace

std::string ToSystemFileName(const char16_t* text) {
  std::string out;
  if (text == nullptr || *text == 0) return out;
  // Until a converter exists, names of ASCII and escape units need neither the lock nor ICU. The
  // low byte is the result: 0xF8E9 gives 0xE9.
  if (g_converter.load() == nullptr && FastPathApplies(text)) {
    for (const char16_t* p = text; *p != 0; ++p) out.push_back(static_cast<char>(*p & 0xFF));
    return out;
  }
  Common::LockGuard<Common::Mutex> lock(FileNameConversion::ConverterMutex());
  UConverter* c = Converter();
  const char16_t* run = text;
  const char16_t* p = text;
  for (; *p != 0; ++p) {
    if (!IsEscape(*p)) continue;
    // For a, 0xF8E9, b this flushes "a", appends the byte 0xE9 and starts the next run at "b". A
    // failed run discards the whole name, so no shortened path gets out.
    if (!FlushRun(c, run, static_cast<int32_t>(p - run), out)) return {};
    out.push_back(static_cast<char>(*p & 0xFF));
    run = p + 1;
  }
  if (!FlushRun(c, run, static_cast<int32_t>(p - run), out)) return {};
  return out;
}

Common::String FromSystemFileName(const char* text) {
  Common::String out;
  if (text == nullptr || *text == 0) return out;
  Common::LockGuard<Common::Mutex> lock(FileNameConversion::ConverterMutex());
  UConverter* c = Converter();
  if (c == nullptr) {
    for (const char* p = text; *p != 0; ++p) {
      const auto byte = static_cast<unsigned char>(*p);
      out.push_back(byte >= 0x80 ? static_cast<char16_t>(0xF800 + byte) : byte);
    }
    return out;
  }
  UErrorCode err = U_ZERO_ERROR;
  const int32_t needed = ucnv_toUChars(c, nullptr, 0, text, -1, &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && err != U_STRING_NOT_TERMINATED_WARNING) return out;
  std::vector<UChar> buffer(static_cast<std::size_t>(needed) + 1);
  err = U_ZERO_ERROR;
  // `written` leaves out the terminating zero for which the buffer has its extra unit.
  const int32_t written = ucnv_toUChars(c, buffer.data(), needed + 1, text, -1, &err);
  if (U_FAILURE(err)) return out;
  out.assign(buffer.data(), buffer.data() + written);
  return out;
}

namespace FileNameConversion {

Common::Mutex& ConverterMutex() {
  // Initialized at compile time, so static initializers of other files can already lock it.
  constinit static Common::Mutex mutex;
  return mutex;
}

const char*& ConverterName() {
  static const char* name = nullptr;
  return name;
}

bool ConverterMade() { return g_converter.load() != nullptr || g_escape_only.load(); }

}  // namespace FileNameConversion
