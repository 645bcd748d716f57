// The agent-core client library's own error codes (0 to 17, a numbering used only inside
// the library and in its error records), their standard texts and the code of an HTTP
// status.
//
//   Osk::GetErrorCodeText(Osk::Code::kBufferTooSmall);   // "Passed buffer is too small"
//   Osk::HttpStatusToErrorCode(404);                      // Osk::Code::kClientError
#pragma once

#include <cstdint>
#include <string>

namespace Osk {
namespace Code {

inline constexpr std::uint32_t kNoError = 0;
inline constexpr std::uint32_t kNullArgument = 1;
inline constexpr std::uint32_t kNoMemory = 2;
inline constexpr std::uint32_t kConnectionError = 3;
inline constexpr std::uint32_t kBadResponse = 4;
inline constexpr std::uint32_t kBadCredentials = 5;
inline constexpr std::uint32_t kInvalidArgument = 6;
inline constexpr std::uint32_t kInternalError = 7;
inline constexpr std::uint32_t kNotImplemented = 8;
inline constexpr std::uint32_t kBadTokenSignature = 9;
inline constexpr std::uint32_t kTokenVerificationFailed = 10;
inline constexpr std::uint32_t kBufferTooSmall = 11;
inline constexpr std::uint32_t kAborted = 12;
inline constexpr std::uint32_t kUnsupportedProtocol = 13;
inline constexpr std::uint32_t kNotRegistered = 14;
inline constexpr std::uint32_t kServerError = 15;
inline constexpr std::uint32_t kClientError = 16;
inline constexpr std::uint32_t kNoProxyConfiguration = 17;

}  // namespace Code

// The standard text of a code; empty for codes without one (13, 14, 16, 17, above 17).
std::string GetErrorCodeText(std::uint32_t code);

// 200-299: 0; 401 and 403: 5; other 400-499: 16; 500 and above: 15; anything else: 4.
std::uint32_t HttpStatusToErrorCode(std::uint32_t status);

}  // namespace Osk
