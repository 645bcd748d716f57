// The HTTP proxy the operator named with the --http-proxy-* options: the record the proxy
// writers and the HTTP transport take. The password is a secret: nothing that logs or shows
// a record may print it.
//
//   if (std::unique_ptr<HttpProxySettings> proxy = GetUserProxySettings()) Save(*proxy);
#pragma once

#include <memory>
#include <string>

struct HttpProxySettings {
  std::string host;
  int port = 80;
  std::string login;     // empty when not given
  std::string password;  // empty when not given
};

// A new record when --http-proxy-host was given (port 80 unless --http-proxy-port is not 0),
// else null.
std::unique_ptr<HttpProxySettings> GetUserProxySettings();
