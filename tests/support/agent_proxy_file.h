// The proxy entries of an agent-core home's http-proxy.yaml as the agent-core library reads
// them back without a client, for tests of what the proxy writer stored there. The library's
// home setting is the caller's again afterwards.
//
//   test_support::AgentProxyFile written = test_support::ReadAgentProxyFile(home.path());
//   EXPECT_EQ(written.https, "proxy.example:3128");
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "agentcore/capi/osk.h"
#include "agentcore/error/error_record.h"
#include "support/osk_settings.h"

namespace test_support {

struct AgentProxyFile {
  std::string http;
  std::string https;
  std::string noProxy;
};

// Empty texts, and a failed expectation, when the library cannot read them.
inline AgentProxyFile ReadAgentProxyFile(const std::string& home) {
  ScopedOskSettings keep;
  osk_set_home_path(home.c_str());
  osk_http_proxy_t* proxy = nullptr;
  const Osk::OwnedError error(osk_client_get_proxy(nullptr, &proxy));
  EXPECT_EQ(error, nullptr) << (error && error->message ? error->message : "");
  if (proxy == nullptr) return {};
  AgentProxyFile written{proxy->http, proxy->https, proxy->no_proxy};
  osk_http_proxy_free(proxy);
  return written;
}

}  // namespace test_support
