/*
 * Copies the operator's proxy options into a new record that the caller owns.
 */
#include "setup_base/support/http_proxy_settings.h"

#include "run/options/setup_options.h"

std::unique_ptr<HttpProxySettings> GetUserProxySettings() {
  const SetupOptions& options = Options();
  // The host decides alone: a port, login or password given without it has no effect.
  if (!options.httpProxyHost) return nullptr;
  auto proxy = std::make_unique<HttpProxySettings>();
  proxy->host = *options.httpProxyHost;
  if (options.httpProxyPort != 0) proxy->port = options.httpProxyPort;
  proxy->login = options.httpProxyLogin.value_or("");
  proxy->password = options.httpProxyPassword.value_or("");
  return proxy;
}
