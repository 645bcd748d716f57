// Making, connecting and freeing clients, and the calls that set a client up: readiness and
// the client's own retry policy.
#include <cstdlib>
#include <memory>

#include "agentcore/capi/client_calls_impl.h"
#include "agentcore/capi/client_factory.h"
#include "agentcore/curl/osk_connection.h"
#include "agentcore/direct/client_direct.h"
#include "agentcore/error/error_codes.h"
#include "agentcore/error/error_record.h"
#include "agentcore/error/osk_log.h"
#include "agentcore/local/osk_client.h"
#include "agentcore/retry/retry_loop.h"

namespace Osk {

osk_error_t* NullArgumentError() { return osk_error_new(Code::kNullArgument); }

osk_error_t* RunOnClient(osk_client_t& handle, const std::function<void(Client&)>& call) {
  // A handle can exist without a client, for its pointer is filled in a separate step after the
  // handle is made. The test has to precede the dereference below.
  if (!handle.client) return osk_error_new(Code::kInvalidArgument);
  Client& client = *handle.client;
  return RunAndCatch([&] { call(client); });
}

bool ServerlessRequested() {
  const char* value = std::getenv("OST_SERVERLESS");
  // The leading decimal integer, read in full: "4294967296" asks for it as "1" does.
  return value != nullptr && std::strtoll(value, nullptr, 10) != 0;
}

ClientHandle CreateOskClient(const ConnectionFactory& factory) {
  // Declared outside the lambda so that the connection made by the successful attempt outlives the
  // retry loop.
  std::shared_ptr<OskConnection> connection;
  RetryWaitSet waits;
  // Only the factory is repeated. Handle and client are made after it has succeeded, so a set-up
  // that finally throws leaves nothing to undo.
  RunWithRetries([&] { connection = factory(); }, GlobalSettings().reconnectPolicy, waits);
  ClientHandle handle(new osk_client_t);
  handle->client = std::make_unique<OskClient>(std::move(connection));
  return handle;
}

ClientHandle CreateOskClient(const char* unitName) {
  // The direct client needs no connection, so on this branch the unit name is ignored and the
  // reconnect policy plays no part.
  if (ServerlessRequested()) {
    ClientHandle handle(new osk_client_t);
    handle->client = std::make_unique<ClientDirect>(GlobalSettings().handlePoolSize);
    return handle;
  }
  // The factory captures this copy by value and so does not depend on the caller's pointer. An
  // absent name becomes an empty one.
  const std::string unit = unitName != nullptr ? unitName : "";
  return CreateOskClient([unit]() -> std::shared_ptr<OskConnection> {
    // The settings are read inside the factory, that is, at each attempt and not once before the
    // first.
    const OskGlobalSettings& settings = GlobalSettings();
    return std::make_shared<OskConnectionImpl>(unit, settings.socketPath, settings.handlePoolSize);
  });
}

osk_error_t* ConnectSSO(const char* unitName, osk_client_t** out) {
  OskLog(kLogInfo, "trying to connect using Single Sign On authorization");
  return RunAndCatch([&] {
    ClientHandle handle = CreateOskClient(unitName);
    // Sign-on comes before `release`: if it throws, the handle still owns the client and frees
    // both, and `*out` is not touched. It also runs after CreateOskClient has returned, so the
    // reconnect policy does not repeat a failed sign-on.
    handle->client->ConnectSingleSignOn();
    *out = handle.release();
    OskLog(kLogInfo, "connection succeeded");
  });
}

}  // namespace Osk

extern "C" {

osk_error_t* osk_client_connect_sso(osk_client_t** client) {
  if (client == nullptr) return Osk::NullArgumentError();
  return Osk::ConnectSSO(nullptr, client);
}

osk_error_t* osk_client_free(osk_client_t* client) {
  if (client == nullptr) return Osk::NullArgumentError();
  delete client;
  return nullptr;
}

osk_error_t* osk_client_notify_ready(osk_client_t* client, const char* host, uint16_t port) {
  if (client == nullptr) return Osk::NullArgumentError();
  // Port and host are judged before the handle's client, so a call with several mistakes reports
  // the first in this order: port, host, client, unit name.
  if (port == 0) return osk_error_new_with_message(Osk::Code::kInvalidArgument, "port can't be 0");
  if (host == nullptr || *host == '\0') {
    return osk_error_new_with_message(Osk::Code::kInvalidArgument, "host can't be empty");
  }
  // RunOnClient makes the same test, but only later; made here, it lets a handle without a client
  // be reported ahead of a missing unit name.
  if (!client->client) return osk_error_new(Osk::Code::kInvalidArgument);
  if (Osk::GlobalSettings().unitName.empty()) {
    return osk_error_new_with_message(Osk::Code::kInvalidArgument, "unit name is not set");
  }
  const std::string name(host);
  return Osk::RunOnClient(*client, [&](Osk::Client& c) { c.NotifyReady(name, port); });
}

osk_error_t* osk_client_set_retry_policy(osk_client_t* client, uint32_t time_limit_ms,
                                         osk_retry_callback_t callback, void* context) {
  if (client == nullptr) return Osk::NullArgumentError();
  return Osk::RunOnClient(
      *client, [&](Osk::Client& c) { c.SetRetryPolicy(time_limit_ms, callback, context); });
}

}  // extern "C"
