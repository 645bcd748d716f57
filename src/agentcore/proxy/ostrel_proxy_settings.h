// The setup's HTTP proxy in the agent-core files: SaveOstrelHttpProxySettings writes it
// into http-proxy.yaml below one agent-core home as "login:password@host:port" (login and
// password percent-encoded, no scheme), and ToHttpProxySettings reads a proxy record of
// the library back into an HttpProxySettings (with or without an "http://" prefix).
//
//   OstrelProxySettings proxy{"proxy.example", 3128, "corp\\ann", "s3cret", ""};
//   SaveOstrelHttpProxySettings(proxy, "/opt/tolvane");   // throws Common::Error
#pragma once

#include <cstdint>
#include <string>

#include "agentcore/capi/osk.h"
#include "core/text/common_string.h"
#include "http/proxy/http_proxy_settings.h"

// "Failed to save the ostrel HTTP proxy settings."; the failure is its reason.
inline constexpr std::uint32_t kOstrelProxySaveFailed = 0x2FC0706;
// "... Error message: '{0}'." with the text of a failure that is not a Common::Error.
inline constexpr std::uint32_t kOstrelProxySaveFailedWithMessage = 0x2FC0707;
// "Failed to encode the ostrel HTTP proxy settings."
inline constexpr std::uint32_t kOstrelProxyEncodeFailed = 0x2FC070A;

struct OstrelProxySettings {
  std::string host;
  std::uint16_t port = 80;
  std::string login;
  std::string password;
  // A host, or "host:port", that the agent core reaches without the proxy; empty for none.
  std::string exceptionAddress;
};

// Writes the proxy into http-proxy.yaml of `home` (empty: the library's current home),
// for both http and https; the exception's host becomes the one no-proxy entry. An empty
// host writes nothing. The library's home setting is the one found again afterwards, also
// when the write fails. Throws 0x2FC0706 (an encoding failure as its reason) or 0x2FC0707
// (the library's message quoted); no message holds the address or the password.
void SaveOstrelHttpProxySettings(const OstrelProxySettings& settings, const std::string& home);

// Every byte but ASCII letters, digits and "-._~" as "%XX" (upper-case hex); throws
// 0x2FC070A when libcurl cannot encode it.
std::string EncodeUrl(const std::string& text);

// The proxy of a library record, from its https text, else its http text (with or without
// a scheme); a default record (port 80) when both are empty. A malformed percent escape
// throws Http::ParseHttpProxyUrl's error. The record stays the caller's.
HttpProxySettings ToHttpProxySettings(const osk_http_proxy_t& record);

// The pattern with each "{0}" replaced by the UTF-8 argument (null: empty), as the core's
// FormatMessageUtf8Arg does: the catalogue's one-argument messages need no subformats.
Common::String FormatMessageWithArgument(const char16_t* pattern, const char* argument);
