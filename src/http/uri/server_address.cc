#include "http/uri/server_address.h"

#include <algorithm>
#include <charconv>
#include <regex>

namespace Http {
namespace {

// Groups: 1 scheme text, 2 user information with its '@', 3 user, 4 password, 5 host (a
// run without '/', ':', '[' and ']', or a bracketed literal), 6 port digits, 7 path.
constexpr const char* kAddressPattern =
    "(https?://|)(([^:@]*):?([^:@]*)@|)([^/:\\[\\]]+|\\[.*\\]):?([0-9]*)(/?.*)";

// The port digits as a number; false for a number that no TCP port has.
bool ReadPort(const std::string& digits, std::uint16_t& port) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

// A host name or address literal holds no user information, blank or control character:
// such a text would name another host to whoever reads the composed address.
bool IsHostText(const std::string& host) { return host.find_first_of("@ ") == std::string::npos; }

const char* SchemePrefix(UriScheme scheme) {
  switch (scheme) {
    case SchemeHttp:
      return "http://";
    case SchemeHttps:
      return "https://";
    default:
      return "";
  }
}

void ComposeTexts(ServerAddress& a, bool implicitPort) {
  const std::string prefix = SchemePrefix(a.scheme);
  a.base = prefix;
  if (!a.user.empty()) {
    a.base += a.user;
    if (!a.password.empty()) a.base += ":" + a.password;
    a.base += "@";
  }
  a.base += a.host;
  if (a.port != 0 && !implicitPort) a.base += ":" + std::to_string(a.port);
  a.origin = prefix + a.host;
  a.url = a.base + a.path;
}

}  // namespace

ServerAddress NormalizeServerAddress(std::string_view address,
                                     const ServerAddressDefaults& defaults) {
  // The pattern's '.' stops at a line feed but its negated classes do not; an address
  // holding a control character is refused wherever it stands, as the agent core's answers
  // are parsed too.
  if (std::any_of(address.begin(), address.end(), IsControl)) return {};
  // The matcher recurses once per character: a very long text would exhaust the stack.
  if (address.size() > kMaxServerAddressLength) return {};
  const std::regex pattern(kAddressPattern, std::regex::ECMAScript);
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_match(address.begin(), address.end(), m, pattern)) return {};
  const std::string schemeText = m[1].str();
  ServerAddress a;
  a.user = m[3].str();
  a.password = m[4].str();
  if (schemeText.empty() && (!a.user.empty() || !a.password.empty())) return {};
  if (!schemeText.empty() && !a.password.empty() && a.user.empty()) return {};
  a.host = m[5].str();
  a.path = m[7].str();
  if (!IsHostText(a.host)) return {};
  // What follows the host and its port starts a path: "h:abc" and "h:80abc" name no port.
  if (!a.path.empty() && a.path.front() != '/') return {};
  if (m[6].length() != 0 && !ReadPort(m[6].str(), a.port)) return {};

  if (schemeText == "http://") {
    a.scheme = SchemeHttp;
  } else if (schemeText == "https://") {
    a.scheme = SchemeHttps;
  } else if (defaults.useDefaultScheme) {
    a.scheme = defaults.scheme;
  }
  bool implicitPort = false;
  if (a.port == 0 && (a.scheme == SchemeHttp || a.scheme == SchemeHttps) &&
      defaults.useDefaultPort) {
    if (defaults.port != 0) {
      a.port = defaults.port;
    } else {
      a.port = a.scheme == SchemeHttp ? 80 : 443;
      implicitPort = true;
    }
  }
  ComposeTexts(a, implicitPort);
  return a;
}

}  // namespace Http
