// The error codes of the security layer (facility 0x26A, the client's 0x274) and the
// maker of its errors: a catalogue message with its "{N}" placeholders filled in.
//
//   throw Security::MakeError(Security::kSessionNotFound, MSG_SECURITY_SESSION_NOT_FOUND,
//                             {Security::Decimal(number)}, MV_SITE("GetSession"));
#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/catalogue/message_ids.h"
#include "core/error/error.h"
#include "core/text/common_string.h"

namespace Security {

inline constexpr std::uint32_t kInternalError = 0x26A0001;  // also: container under 4 bytes
inline constexpr std::uint32_t kNotInitialized = 0x26A0002;
inline constexpr std::uint32_t kAlreadyInitialized = 0x26A0003;
inline constexpr std::uint32_t kInvalidArgument = 0x26A0005;
inline constexpr std::uint32_t kCannotResolveUser = 0x26A000F;
inline constexpr std::uint32_t kUnsupportedBufferSize = 0x26A0013;
inline constexpr std::uint32_t kEncryptFailed = 0x26A0014;
inline constexpr std::uint32_t kDecryptFailed = 0x26A0015;
inline constexpr std::uint32_t kMetaNotLinked = 0x26A0016;
inline constexpr std::uint32_t kMetaMalformed = 0x26A0017;
inline constexpr std::uint32_t kUnexpectedMethod = 0x26A0018;
inline constexpr std::uint32_t kSessionNotFound = 0x26A0019;
inline constexpr std::uint32_t kRandomFailed = 0x26A001A;
inline constexpr std::uint32_t kInvalidCoreResult = 0x2740004;
// The record made from the cryptographic library's error queue.
inline constexpr std::uint32_t kOpenSslError = 0xFFFFFFFF;

// The message with "{0}", "{1}", ... replaced by the arguments.
Common::Error MakeError(std::uint32_t code, MessageId message,
                        std::initializer_list<Common::String> arguments,
                        const Common::ErrorSite& site);
inline Common::Error MakeError(std::uint32_t code, MessageId message,
                               const Common::ErrorSite& site) {
  return MakeError(code, message, {}, site);
}
// The same with `cause` as the reason.
Common::Error MakeError(std::uint32_t code, MessageId message,
                        std::initializer_list<Common::String> arguments,
                        const Common::ErrorSite& site, const Common::Error& cause);

// A number in decimal, as the messages show sizes, methods and session numbers.
Common::String Decimal(std::uint64_t value);

}  // namespace Security
