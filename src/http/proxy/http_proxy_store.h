// The product's machine-wide HTTP proxy in the registry (HKLM
// Software\Tolvane\Global\HttpProxy: Enabled, Host, Port, Login, Password), the operator's
// proxy kept for the run, and the trace-log line that shows a proxy with its password
// masked.
//
//   HttpProxySettings stored;
//   if (Http::LoadHttpProxySettings(stored)) Http::LogHttpProxySettings("Current", stored);
//   Http::SaveHttpProxySettings(*Http::GetCachedUserProxySettings());
#pragma once

#include "setup_base/support/http_proxy_settings.h"

namespace Http {

// The operator's proxy from the options, made on the first call and kept for the process
// (the same pointer on every call); null when "--http-proxy-host" was not given.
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
