// The proxy URL form in which proxies are handed to and from the agent core:
// "http://" [escaped login [":" escaped password] "@"] host [":" port].
//
//   HttpProxySettings p{"proxy.example", 3128, "u@corp", "p w"};
//   Http::BuildHttpProxyUrl(p) == "http://u%40corp:p%20w@proxy.example:3128"
//   Http::ParseHttpProxyUrl("http://proxy.example:3128/", p);   // host and port back
#pragma once

#include <string>
#include <string_view>

#include "http/proxy/http_proxy_settings.h"

namespace Http {

// The proxy URL of a record, or the empty text when it has no host. Login and password
// are escaped with EncodeSymbols and mask 0; a password without a login is not written.
std::string BuildHttpProxyUrl(const HttpProxySettings& proxy);

// Fills `proxy` from a proxy URL: an "http://" or "https://" prefix and one trailing '/'
// are dropped (any other scheme stays part of the host), the user information before the
// last '@' gives the percent-decoded login and password (split at its last ':'), the
// rest the host and, after its last ':' outside brackets, the port (leading digits, low
// 16 bits). A part the URL lacks leaves its field; nothing changes when no host part is
// left. A malformed escape throws 0x260006 after host and port were set.
void ParseHttpProxyUrl(std::string_view url, HttpProxySettings& proxy);

}  // namespace Http
