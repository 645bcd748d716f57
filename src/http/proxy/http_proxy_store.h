// The product's machine-wide HTTP proxy in the registry (HKLM
// Software\Tolvane\Global\HttpProxy: Enabled, Host, Port, Login, Password), the operator's
// proxy kept for the run, and the trace-log line that shows a proxy with its password
// masked. The program entry hands over the operator's proxy once, after reading the
// options; the library never reads the command line itself.
//
//   Http::SetUserProxySettings(proxyOfTheOptions);   // the entry, once
//   HttpProxySettings stored;
//   if (Http::LoadHttpProxySettings(stored)) Http::LogHttpProxySettings("Current", stored);
//   Http::SaveHttpProxySettings(*Http::GetCachedUserProxySettings());
#pragma once

#include <optional>

#include "http/proxy/http_proxy_settings.h"

namespace Http {

// Keeps the operator's proxy for the rest of the run (none: "--http-proxy-host" was not
// given); a new run starts without one.
void SetUserProxySettings(std::optional<HttpProxySettings> proxy);

// The operator's proxy kept for the run (the same pointer on every call until it is set
// again); null when none was handed over.
const HttpProxySettings* GetCachedUserProxySettings();

// "<title>: host=<h> port=<p> login=<l> password=<***>" at information level, with one '*'
// per character of the password.
void LogHttpProxySettings(const char* title, const HttpProxySettings& proxy);

// Writes the five values (Host with its blanks removed, Enabled 1 for a non-empty host).
// A password is only written into a registry file readable by its owner alone. False
// when Enabled cannot be written or the file cannot be made private for the password.
bool SaveHttpProxySettings(const HttpProxySettings& proxy);

// Reads the stored proxy into `proxy`: false, and `proxy` untouched, when it is not
// enabled; otherwise each value that is present and not empty (a Port not 0) replaces its
// field. True when the result has a host and a port.
bool LoadHttpProxySettings(HttpProxySettings& proxy);

}  // namespace Http
