// The abstract agent-core client behind every osk_client_t handle: the local-service
// client and the direct cloud client implement it. Failures are thrown as
// OskErrorException; the plain-function interface turns them into error records.
//
//   Osk::ProxyRecord proxy = handle->client->GetProxyConfig();
#pragma once

#include <memory>

#include "agentcore/capi/osk.h"

namespace Osk {

struct ProxyRecordFree {
  void operator()(osk_http_proxy_t* proxy) const { osk_http_proxy_free(proxy); }
};
using ProxyRecord = std::unique_ptr<osk_http_proxy_t, ProxyRecordFree>;

class Client {
 public:
  virtual ~Client() = default;

  // The proxy settings of the service, a new record.
  virtual ProxyRecord GetProxyConfig() = 0;
  // Stores the proxy settings in the service.
  virtual void SetProxyConfig(const osk_http_proxy_t& proxy) = 0;

 protected:
  Client() = default;
};

}  // namespace Osk

// The client handle of the plain-function interface; empty until a client is connected.
struct osk_client {
  std::unique_ptr<Osk::Client> client;
};
