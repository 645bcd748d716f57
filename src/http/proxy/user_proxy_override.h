// Test-only access to the operator's proxy that GetCachedUserProxySettings keeps for the
// process: a test changes the options and has the record made again. The definition is in
// the HTTP library's test hooks, which the program does not link.
//
//   Options().httpProxyHost = "proxy";
//   Http::ResetCachedUserProxySettings();
#pragma once

namespace Http {

// The next GetCachedUserProxySettings reads the options again.
void ResetCachedUserProxySettings();

}  // namespace Http
