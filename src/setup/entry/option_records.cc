/*
 * Turns the proxy options into one record; without a host the other proxy options are ignored, and
 * port 0 keeps the record's own default.
 */
#include "setup/entry/option_records.h"

std::optional<HttpProxySettings> GetUserProxySettings(const SetupOptions& options) {
  if (!options.httpProxyHost) return std::nullopt;
  HttpProxySettings proxy;
  proxy.host = *options.httpProxyHost;
  if (options.httpProxyPort != 0) proxy.port = options.httpProxyPort;
  proxy.login = options.httpProxyLogin.value_or("");
  proxy.password = options.httpProxyPassword.value_or("");
  return proxy;
}
