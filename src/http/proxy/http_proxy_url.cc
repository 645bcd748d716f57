#include "http/proxy/http_proxy_url.h"

#include <cctype>
#include <cstdint>

#include "http/uri/uri_encoding.h"

namespace Http {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The number the leading digits of `text` give, as the C library's atoi reads a number
// (blanks and a sign first), kept to its low 16 bits; no digits give 0.
std::uint16_t LeadingPort(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');  // wraps: low bits stay
  }
  if (negative) value = 0u - value;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::string BuildHttpProxyUrl(const HttpProxySettings& proxy) {
  if (proxy.host.empty()) return {};
  std::string url = "http://";
  if (!proxy.login.empty()) {
    url += EncodeSymbols(proxy.login, 0);
    if (!proxy.password.empty()) url += ":" + EncodeSymbols(proxy.password, 0);
    url += "@";
  }
  url += proxy.host;
  if (proxy.port != 0) url += ":" + std::to_string(proxy.port);
  return url;
}

void ParseHttpProxyUrl(std::string_view url, HttpProxySettings& proxy) {
  std::string_view s = url;
  if (StartsWith(s, "http://")) {
    s.remove_prefix(7);
  } else if (StartsWith(s, "https://")) {
    s.remove_prefix(8);
  }
  if (!s.empty() && s.back() == '/') s.remove_suffix(1);
  std::string_view userInfo;
  const std::size_t at = s.rfind('@');
  if (at != std::string_view::npos) {
    userInfo = s.substr(0, at);
    s = s.substr(at + 1);
  }
  if (s.empty()) return;

  const std::size_t colon = s.rfind(':');
  const std::size_t bracket = s.rfind(']');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || bracket < colon)) {
    proxy.host = std::string(s.substr(0, colon));
    proxy.port = LeadingPort(s.substr(colon + 1));
  } else {
    proxy.host = std::string(s);
  }

  const std::size_t split = userInfo.rfind(':');
  proxy.login = DecodeSymbols(userInfo.substr(0, split));
  if (split != std::string_view::npos) proxy.password = DecodeSymbols(userInfo.substr(split + 1));
}

}  // namespace Http
