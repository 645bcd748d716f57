// The redirect rule of the HTTP transport, which the agent-core client's own requests
// follow too: a request with a body or credentials stays with the origin (scheme, host and
// port) it started at, so its token or body never reaches another server.
//
//   guard.Start(url, 0, !body.empty() || hasToken);
//   if (!guard.OnHeaderLine(line)) return 0;   // stops the transfer; guard.Refusal() says why
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "http/curl/curl_handles.h"

namespace Http::Curl {

// Follows the redirects of one request as their header lines arrive. A request with a
// body or credentials stays with the origin (scheme, host and port) it started at: a
// redirect elsewhere is refused.
class RedirectGuard {
 public:
  // `url` the request's URL, `port` the transport's port (0: the URL's), `bound` whether
  // the request must keep its origin.
  void Start(const std::string& url, std::int32_t port, bool bound);
  // False when the line is a redirect the request must not follow.
  bool OnHeaderLine(std::string_view line);
  // Why the last redirect was refused, or empty.
  const std::string& Refusal() const { return refusal_; }

 private:
  bool bound_ = false;
  long status_ = 0;
  UrlPtr current_;
  std::string origin_;
  std::string refusal_;
};

}  // namespace Http::Curl
