// The client functions of the plain-function interface that run one client operation:
// tokens, identity, location, token verification, the caller's requests and the abort.
#include <memory>

#include "agentcore/capi/client_calls_impl.h"

namespace {

using CopyOut = void (Osk::Client::*)(char*, std::size_t, std::size_t*);

// A copy-out operation: handle, buffer and needed size are required.
osk_error_t* CopyOutOf(osk_client_t* client, CopyOut operation, char* buffer, size_t size,
                       size_t* needed) {
  // An absent buffer is refused before the client is asked, so `*needed` stays unwritten on this
  // path. A caller that only wants the size therefore passes a real buffer with a small `size`,
  // not NULL. `size` itself is not judged here but handed on.
  if (client == nullptr || buffer == nullptr || needed == nullptr) {
    return Osk::NullArgumentError();
  }
  // The member pointer chooses the operation, so each exported function below differs only in the
  // member it names. The lambda borrows the parameters by reference and must not be kept beyond
  // this call.
  return Osk::RunOnClient(*client, [&](Osk::Client& c) { (c.*operation)(buffer, size, needed); });
}

using TokenCopyOut = void (Osk::Client::*)(char*, const std::string&, std::size_t, std::size_t*);

// Counterpart of CopyOutOf for the operations that also take a scope. The scope is the one pointer
// that may be absent, which is why the check below leaves it out.
osk_error_t* TokenOf(osk_client_t* client, TokenCopyOut operation, const char* scope, char* buffer,
                     size_t size, size_t* needed) {
  if (client == nullptr || buffer == nullptr || needed == nullptr) {
    return Osk::NullArgumentError();
  }
  // A std::string must not be built from a null pointer, so an absent scope turns into an empty
  // one. NULL and "" thus reach the client as the same request.
  const std::string wanted = scope != nullptr ? scope : "";
  // The client's operation takes the scope second, between buffer and size, whereas this helper
  // takes it before the buffer.
  return Osk::RunOnClient(*client,
                          [&](Osk::Client& c) { (c.*operation)(buffer, wanted, size, needed); });
}

}  // namespace

extern "C" {

// Naming the member where a TokenCopyOut is expected fixes its signature: a change to the
// parameters of GetAuthToken has to be made in that alias and in the call inside TokenOf as well.
osk_error_t* osk_client_get_auth_token(osk_client_t* client, const char* scope, char* buffer,
                                       size_t size, size_t* needed) {
  return TokenOf(client, &Osk::Client::GetAuthToken, scope, buffer, size, needed);
}

osk_error_t* osk_client_get_global_auth_token(osk_client_t* client, const char* scope, char* buffer,
                                              size_t size, size_t* needed) {
  return TokenOf(client, &Osk::Client::GetGlobalAuthToken, scope, buffer, size, needed);
}

// Without a scope to pass, this goes through CopyOutOf, and so do the location, server and
// registration texts further down.
osk_error_t* osk_client_get_oauth2_id(osk_client_t* client, char* buffer, size_t size,
                                      size_t* needed) {
  return CopyOutOf(client, &Osk::Client::GetOAuth2Id, buffer, size, needed);
}

osk_error_t* osk_client_get_oauth2_secret(osk_client_t* client, char* buffer, size_t size,
                                          size_t* needed) {
  return CopyOutOf(client, &Osk::Client::GetOAuth2Secret, buffer, size, needed);
}

// The token's length comes from the caller and is passed on as given; nothing here measures the
// text. The callback is not among the required arguments, so a null one is handed to the client
// unchanged.
osk_error_t* osk_client_verify_auth_token(osk_client_t* client, const char* token, size_t length,
                                          osk_scope_callback_t callback, void* context) {
  if (client == nullptr || token == nullptr) return Osk::NullArgumentError();
  return Osk::RunOnClient(
      *client, [&](Osk::Client& c) { c.VerifyAuthToken(token, length, callback, context); });
}

osk_error_t* osk_client_get_server_location(osk_client_t* client, char* buffer, size_t size,
                                            size_t* needed) {
  return CopyOutOf(client, &Osk::Client::GetServerLocation, buffer, size, needed);
}

osk_error_t* osk_client_get_server_id(osk_client_t* client, char* buffer, size_t size,
                                      size_t* needed) {
  return CopyOutOf(client, &Osk::Client::GetServerId, buffer, size, needed);
}

// A further registration text needs no more than a wrapper like this one, provided its member
// returns void and takes buffer, size and needed size in that order, as CopyOut demands.
osk_error_t* osk_client_registration_get_server_address(osk_client_t* client, char* buffer,
                                                        size_t size, size_t* needed) {
  return CopyOutOf(client, &Osk::Client::RegistrationGetServerAddress, buffer, size, needed);
}

osk_error_t* osk_client_registration_get_tenant_id(osk_client_t* client, char* buffer, size_t size,
                                                   size_t* needed) {
  return CopyOutOf(client, &Osk::Client::RegistrationGetTenantId, buffer, size, needed);
}

osk_error_t* osk_client_registration_get_tenant_uuid(osk_client_t* client, char* buffer,
                                                     size_t size, size_t* needed) {
  return CopyOutOf(client, &Osk::Client::RegistrationGetTenantUUID, buffer, size, needed);
}

osk_error_t* osk_client_registration_get_zmq_gateway_address(osk_client_t* client, char* buffer,
                                                             size_t size, size_t* needed) {
  return CopyOutOf(client, &Osk::Client::RegistrationGetZmqGatewayAddress, buffer, size, needed);
}

osk_error_t* osk_client_registration_get_zmq_gateway_public_key(osk_client_t* client, char* buffer,
                                                                size_t size, size_t* needed) {
  return CopyOutOf(client, &Osk::Client::RegistrationGetZmqGatewayPublicKey, buffer, size, needed);
}

osk_error_t* osk_client_http_roundtrip(osk_client_t* client, const osk_http_request_t* request,
                                       osk_http_response_t** response) {
  if (client == nullptr || request == nullptr || response == nullptr) {
    return Osk::NullArgumentError();
  }
  // `release` gives up the owning pointer, so from here the response is the caller's to free with
  // osk_http_response_free. The store happens after the round trip has returned: when it throws,
  // `*response` keeps its former value and must not be read as a result.
  return Osk::RunOnClient(
      *client, [&](Osk::Client& c) { *response = c.HttpRoundtrip(*request, true).release(); });
}

// Even a call without arguments or result goes through RunOnClient, so a handle without a client
// is reported and a failure comes back as a record.
osk_error_t* osk_client_abort_all(osk_client_t* client) {
  if (client == nullptr) return Osk::NullArgumentError();
  return Osk::RunOnClient(*client, [](Osk::Client& c) { c.AbortAll(); });
}

}  // extern "C"
