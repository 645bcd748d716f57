// The records the program makes from its options for the libraries below it, which take
// the values they use and never read the command line: the operator's HTTP proxy, which
// the entry hands to the HTTP library once the options are read.
//
//   Http::SetUserProxySettings(GetUserProxySettings(Options()));
#pragma once

#include <optional>

#include "http/proxy/http_proxy_settings.h"
#include "setup_base/options/setup_options.h"

// The operator's proxy when --http-proxy-host was given (port 80 unless --http-proxy-port
// is not 0; login and password empty when not given), else none.
std::optional<HttpProxySettings> GetUserProxySettings(const SetupOptions& options);
