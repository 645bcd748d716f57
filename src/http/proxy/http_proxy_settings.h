// An HTTP proxy: the record the proxy store, the proxy writers and the HTTP transport take,
// whether it is the operator's (made by the program entry from the --http-proxy-* options)
// or the one stored machine-wide. The password is a secret: nothing that logs or shows a
// record may print it.
//
//   HttpProxySettings proxy{"proxy.example", 3128, "ann", "s3cret"};
//   options->SetProxySettings(proxy);
#pragma once

#include <string>

struct HttpProxySettings {
  std::string host;
  int port = 80;
  std::string login;     // empty when not given
  std::string password;  // empty when not given
};
