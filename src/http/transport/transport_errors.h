// The errors of the HTTP transport (facility 0x247): the transfer error of a failed
// libcurl transfer, with libcurl's result code in its cause (facility 0x226), and the
// error a client makes of an HTTP status it treats as a failure.
//
//   if (result.status == 404)
//     throw Http::MakeHttpStatusError(MV_SITE("GetTenant"), 404, u"No such tenant");
#pragma once

#include <cstdint>
#include <string>

#include "core/error/error.h"
#include "core/text/common_string.h"

namespace Http {

inline constexpr std::uint32_t kTransferError = 0x2470001;  // "HTTP transfer error"
inline constexpr std::uint32_t kCaLocationReadFailed = 0x2470002;
inline constexpr std::uint32_t kCaLocationTrace = 0x2470003;
inline constexpr std::uint32_t kCurlInitFailed = 0x2470007;  // share or easy handle
inline constexpr std::uint32_t kEscapeFailed = 0x2470008;
// A request header (or the token) with a line break or a NUL byte; nothing was sent.
inline constexpr std::uint32_t kInvalidRequestHeader = 0x2470009;
inline constexpr std::uint32_t kUnknownHttpStatus = 0x2470013;
inline constexpr std::uint32_t kSslError = 0x247FFFF;  // TLS and CA texts
// A libcurl result code r is the cause code kCurlResultBase + r.
inline constexpr std::uint32_t kCurlResultBase = 0x2260000;

// The code and the catalogue text of an HTTP status; statuses without an entry of their
// own (2xx among them) give kUnknownHttpStatus and "<status> - Unknown HTTP Error".
struct HttpStatusText {
  std::uint32_t code;
  Common::String text;
};
HttpStatusText MapHttpStatusToErrorCode(std::uint32_t status);

// An error with the status's code, `message` as its text, the caller's site and the
// number parameter "status". Every status makes an error: the caller decides when.
Common::Error MakeHttpStatusError(const Common::ErrorSite& site, std::uint32_t status,
                                  const Common::String& message);

// What a failed transfer reports: the request's method label and full URL, the server
// address and port of the transport, and libcurl's error-buffer text.
struct TransferFailure {
  std::string method;
  std::string url;
  std::string server;
  std::int32_t port = 0;
  std::string curlMessage;
};

// The server as the transfer error names it: the address alone for https on 443 and http
// on 80, else the address, ':' and the port.
std::string TransferServerText(const std::string& server, std::int32_t port);

// Success for curlResult 0; else 0x2470001 "HTTP transfer error" with the parameters
// "requestType", "uri", "host", "port" and "curlResult", caused by 0x2260000 + curlResult
// "The network communication with server {0} has failed with the following error: {1}".
Common::Error MakeError(const TransferFailure& failure, int curlResult);

}  // namespace Http
