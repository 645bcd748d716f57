// The value and throwing forms of the UTF conversions; the errors name the conversion
// module rather than the build path so that site ids stay stable.
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/error/error.h"
#include "core/text/utf.h"

namespace {
constexpr const char* kSource = "enterprise/common/strings/utf8";
}  // namespace

Common::String WideFromUtf8(const std::string& text) {
  Common::String out;
  Utf8ToUtf16(out, text.c_str(), text.size());
  return out;
}

std::string Utf8FromWide(const Common::String& text) {
  std::string out;
  Utf16ToUtf8(out, text.c_str(), text.size());
  return out;
}

namespace Common {

std::string ConvertToUtf8(const Common::String& text) {
  std::string out;
  if (!Utf16ToUtf8(out, text.c_str(), kNoLimit)) {
    throw Common::Error(0xE60003, GetMessageStringW(MSG_UTF16_TO_UTF8_FAILED),
                        MV_SITE("ConvertToUtf8"));
  }
  return out;
}

Common::String ConvertFromUtf8(const std::string& text) {
  Common::String out;
  if (!Utf8ToUtf16(out, text.data(), text.size())) {
    throw Common::Error(0xE60004, GetMessageStringW(MSG_UTF8_TO_UTF16_FAILED),
                        MV_SITE("ConvertFromUtf8"));
  }
  return out;
}

}  // namespace Common
