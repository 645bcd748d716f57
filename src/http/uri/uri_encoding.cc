#include "http/uri/uri_encoding.h"

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/diag/safe_assert.h"
#include "core/error/error.h"

namespace Http {
namespace {

constexpr const char* kSource = "core/common/uri/utils";
// The line the failed check of HexDigitToString names, whatever this file's layout.
constexpr int kHexDigitCheckLine = 132;

constexpr std::string_view kNeverAllowed = " \"#<>[]^`{}";

// The mask bit of a reserved character, or 0 for a character that is not reserved.
std::uint32_t ReservedBit(unsigned char c) {
  switch (c) {
    case '/':
    case '\\':
      return kUriAllowSlash;
    case '?':
      return kUriAllowQuestion;
    case ':':
      return kUriAllowColon;
    case '&':
      return kUriAllowAmpersand;
    case '=':
      return kUriAllowEquals;
    case '+':
      return kUriAllowPlus;
    case '@':
      return kUriAllowAt;
    case '%':
      return kUriAllowPercent;
    case ';':
      return kUriAllowSemicolon;
    default:
      return 0;
  }
}

}  // namespace

bool IsAllowedUriChar(unsigned char c, std::uint32_t allowMask) {
  if (kNeverAllowed.find(static_cast<char>(c)) != std::string_view::npos) return false;
  const std::uint32_t bit = ReservedBit(c);
  return bit == 0 || (allowMask & bit) != 0;
}

std::string EncodeSymbols(std::string_view text, std::uint32_t allowMask) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x20 && b <= 0x7E && IsAllowedUriChar(b, allowMask)) {
      out.push_back(ch);
      continue;
    }
    out.push_back('%');
    out += HexDigitToString(b >> 4);
    out += HexDigitToString(b & 15u);
  }
  return out;
}

std::string HexDigitToString(unsigned value) {
  if (value > 15) {
    SafeAssertFailed("false", kSource, kHexDigitCheckLine);
    return "0";
  }
  return std::string(1, "0123456789abcdef"[value]);
}

unsigned StringToHexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  const char16_t symbol[2] = {static_cast<char16_t>(static_cast<unsigned char>(c)), 0};
  throw Common::Error(kUriIncorrectSymbol, GetMessageStringW(MSG_URI_INCORRECT_SYMBOL),
                      {Common::ErrorParam::Wide("symbol", symbol)}, MV_SITE("StringToHexDigit"));
}

std::string DecodeSymbols(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  try {
    for (std::size_t i = 0; i < text.size();) {
      if (text[i] == '%' && i + 2 < text.size()) {
        const unsigned high = StringToHexDigit(text[i + 1]);
        const unsigned low = StringToHexDigit(text[i + 2]);
        out.push_back(static_cast<char>(high * 16 + low));
        i += 3;
      } else {
        out.push_back(text[i]);
        ++i;
      }
    }
  } catch (const Common::Error& cause) {
    Common::Error error(kUriDecodeFailed, GetMessageStringW(MSG_URI_DECODE_FAILED),
                        {Common::ErrorParam::Narrow("string", std::string(text))},
                        MV_SITE("DecodeSymbols"));
    error.SetReason(cause);
    throw error;
  }
  return out;
}

}  // namespace Http
