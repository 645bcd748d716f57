// How the plain-function interface makes its clients: the direct cloud client when the
// environment asks for it, else the local-service client over a new connection, set up
// under the reconnect policy of the settings. The C function osk_client_connect_sso is
// ConnectSSO without a unit name.
//
//   if (Osk::ServerlessRequested()) { ... }          // OST_SERVERLESS: atoi(...) != 0
//   Osk::ClientHandle handle = Osk::CreateOskClient("installer");
//   osk_error_t* error = Osk::ConnectSSO("installer", &client);
#pragma once

#include <functional>
#include <memory>

#include "agentcore/capi/osk.h"
#include "agentcore/client/client.h"

namespace Osk {

class OskConnection;

struct ClientHandleFree {
  void operator()(osk_client_t* handle) const { delete handle; }
};
// A handle and its client, both released when it goes (as osk_client_free does).
using ClientHandle = std::unique_ptr<osk_client_t, ClientHandleFree>;
using ConnectionFactory = std::function<std::shared_ptr<OskConnection>()>;

// True when OST_SERVERLESS is set and its leading decimal integer (atoi) is not 0: "1" and
// "  2" ask for the direct client, "0", "", "abc" and an unset variable do not.
bool ServerlessRequested();

// The direct client (pool size of the settings) when ServerlessRequested, else a local
// client over a connection for the unit (none: the connection's own fallbacks). A failing
// connection set-up is retried by the settings' reconnect policy, then thrown.
ClientHandle CreateOskClient(const char* unitName);
// The local client over the factory's connection, retried in the same way.
ClientHandle CreateOskClient(const ConnectionFactory& factory);

// A new client connected by single sign-on, stored in `*out`; a failure is the record
// returned and leaves `*out` as it was.
osk_error_t* ConnectSSO(const char* unitName, osk_client_t** out);

}  // namespace Osk
