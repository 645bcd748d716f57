// Common::Error, the one error value of the system: a handle to an immutable,
// atomically reference-counted chain of error records. The head record is the
// error; each record's next is its reason. Code 0 (or no record) is success.
//
//   Common::Error e(0x40001, GetMessageStringW(MSG_READ_FILE_ERROR), MV_ERROR_SITE("Read"));
//   Common::AddPosixError(e, errno);
//   throw e;
//
// Errors are thrown by value and caught as Common::Error (or the subclass thrown).
// Making, copying and chaining never throw; without memory an error becomes the
// static out-of-memory record (code 0xFFF2). Rendering (GetText, Message) and
// SerializeError may throw std::bad_alloc.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/common_string.h"

namespace Common {

// The raising site: site id = per-source-file 64-bit constant + line.
struct ErrorSite {
  std::uint64_t id = 0;
  const char* file = nullptr;      // must outlive every record (literal or interned)
  const char* function = nullptr;  // same lifetime rule
  std::uint32_t line = 0;
};

// Per-file constant from which site ids are built (FNV-1a of the file path).
constexpr std::uint64_t SiteFileBase(std::string_view file) {
  std::uint64_t h = 1469598103934665603ull;
  for (char c : file) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

// Site of a given source-file name and function at the current line:
//   MV_ERROR_SITE_IN("core/common/error", "AddPosixError")
#define MV_ERROR_SITE_IN(file, function) \
  (::Common::ErrorSite{::Common::SiteFileBase(file) + __LINE__, (file), (function), __LINE__})
// Site of this source file and the given function name.
#define MV_ERROR_SITE(function) MV_ERROR_SITE_IN(__FILE__, function)
// Site of the given function under the source name of the file that raises it: every
// file that names its errors' source defines `kSource` once and uses this macro.
//   constexpr const char* kSource = "core/file/zipfile";
//   return Common::Error(0x40001, text, MV_SITE("Read"));
#define MV_SITE(function) MV_ERROR_SITE_IN(kSource, function)

struct ErrorRecord;
struct ErrorRecordOps;

// One named parameter of a parameterised error kind.
struct ErrorParam {
  enum class Kind { Narrow, Wide, Number };
  const char* name;
  Kind kind;
  std::string narrow;       // Kind::Narrow
  Common::String wide;      // Kind::Wide
  std::int64_t number = 0;  // Kind::Number

  static ErrorParam Narrow(const char* name, std::string value) {
    return {name, Kind::Narrow, std::move(value), {}, 0};
  }
  static ErrorParam Wide(const char* name, Common::String value) {
    return {name, Kind::Wide, {}, std::move(value), 0};
  }
  static ErrorParam Number(const char* name, std::int64_t value) {
    return {name, Kind::Number, {}, {}, value};
  }
};

class Error {
 public:
  Error() noexcept = default;
  Error(std::uint32_t code, const ErrorSite& site) noexcept;
  Error(std::uint32_t code, const char* text, const ErrorSite& site) noexcept;
  Error(std::uint32_t code, const char16_t* text, const ErrorSite& site) noexcept;
  Error(std::uint32_t code, const char16_t* text, const char* token,
        const ErrorSite& site) noexcept;
  // A UTF-16 message kind with named parameters (file-layer "path", process
  // "cmdline", ...): Names() answers the parameter names, then "$module".
  Error(std::uint32_t code, const char16_t* text, std::initializer_list<ErrorParam> params,
        const ErrorSite& site) noexcept;
  // The same with parameters gathered at run time (a record rebuilt from another one).
  Error(std::uint32_t code, const char16_t* text, const std::vector<ErrorParam>& params,
        const ErrorSite& site) noexcept;

  Error(const Error& other) noexcept;
  Error(Error&& other) noexcept;
  Error& operator=(const Error& other) noexcept;
  Error& operator=(Error&& other) noexcept;
  virtual ~Error();

  // True when a head record exists and its code is not 0.
  bool Failed() const noexcept;
  explicit operator bool() const noexcept { return Failed(); }
  std::uint32_t Code() const noexcept;
  Error Reason() const noexcept;
  void SetReason(const Error& reason) noexcept;

  // Parameter lookups of the head record (names compared exactly).
  std::int64_t FindNumber(const char* name) const noexcept;
  const char* FindNarrow(const char* name) const noexcept;
  const char16_t* FindWide(const char* name) const noexcept;
  const char* Names() const noexcept;  // always ends with "$module"

  // The head record's message and site (empty / null / 0 without a head).
  Common::String Message() const;
  std::uint64_t SiteId() const noexcept;
  const char* File() const noexcept;
  const char* Function() const noexcept;
  std::uint32_t Line() const noexcept;

  // The multi-line text form of the chain.
  Common::String GetText() const;

  // Low-level access for the byte-form reader and tests.
  ErrorRecord* Head() const noexcept { return head_; }
  static Error Adopt(ErrorRecord* record) noexcept;  // takes over one reference

  // The process-wide empty error value.
  static const Error& Empty() noexcept;

 private:
  ErrorRecord* head_ = nullptr;
};

// The code of the operating-system record that AddPosixError attaches.
inline constexpr std::uint32_t kPosixErrorCode = 0xFFF1;

// True when the head record or one of its reasons carries `code` (not 0).
bool ChainHoldsCode(const Error& error, std::uint32_t code) noexcept;

// Adds an errno record (code 0xFFF1, FindNumber("code") = value) as the reason.
void AddPosixError(Error& error, int errno_value) noexcept;
void AddPosixError(Error& error, int errno_value, const ErrorSite& site) noexcept;

// The byte form: SerializeError's block is freed by the caller with free().
struct SerializedError {
  std::uint8_t* data;
  std::uint32_t size;
};
SerializedError SerializeError(const Error& error);
Error DeserializeError(const void* data, std::uint32_t size) noexcept;
const char* InternSiteString(const char* text);

// The module identity every record answers for "$module".
inline constexpr const char* kModuleIdentity = "mvsetup_Kestrum_lxa64_43601";

}  // namespace Common
