// The server-address normalizer: splits an address typed by a user (with or without
// scheme, credentials, port and path) into its parts and rebuilds the canonical address
// texts with a default scheme and port.
//
//   Http::ServerAddress a = Http::NormalizeServerAddress("cloud.example",
//   Http::kAgentCoreDefaults);
//   // a.scheme == SchemeHttps, a.port == 443, a.base == "https://cloud.example:443"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Http {

enum UriScheme : std::uint32_t { NoScheme = 0, SchemeHttp = 1, SchemeHttps = 2 };

struct ServerAddress {
  UriScheme scheme = NoScheme;
  std::string host;        // as written; an IPv6 literal keeps its brackets
  std::uint16_t port = 0;  // 0: no port
  std::string path;        // everything after host and port
  std::string user;        // as written, not percent-decoded
  std::string password;
  std::string origin;  // scheme prefix and host
  std::string base;    // scheme prefix, user information, host and port
  std::string url;     // base and path

  // The empty record stands for a refused address.
  bool Empty() const { return host.empty(); }
};

struct ServerAddressDefaults {
  bool useDefaultPort = false;
  bool useDefaultScheme = false;
  UriScheme scheme = NoScheme;
  std::uint16_t port = 0;
};

// What the agent-core client passes: https and port 443 when the address names neither.
inline constexpr ServerAddressDefaults kAgentCoreDefaults{true, true, SchemeHttps, 443};

// The longest text taken as an address; no server address comes near it.
inline constexpr std::size_t kMaxServerAddressLength = 2048;

// The parts of `address`, or the empty record when the text does not match the address
// form, is longer than kMaxServerAddressLength, holds a control character, has credentials
// without a scheme or a password without a user, a host holding '@' or a blank, a port
// above 65535, or anything but a path ("/...") after the host and its port digits.
ServerAddress NormalizeServerAddress(std::string_view address,
                                     const ServerAddressDefaults& defaults);

}  // namespace Http
