// The local-service client's registration operations: the service registers the agent
// with its server; the client sends the credentials on and reads what the service knows.
#include "agentcore/capi/copy_out.h"
#include "agentcore/local/osk_client.h"
#include "agentcore/local/osk_requests.h"

namespace Osk {

void OskClient::Register(const RequestBuilder& build) {
  // Parsed as a check, with the record dropped: a malformed answer throws kBadResponse and the
  // token refresh is not reached.
  ParseRegistration(Exchange(build));
  RefreshToken();
}

RegistrationRecord OskClient::ReadRegistration() {
  // Each call asks the service, as nothing is kept here. Two getters in a row make two requests
  // and can describe different states.
  return ParseRegistration(Exchange(&BuildGetRegistrationRequest));
}

void OskClient::RegisterUserCredentials(const std::string& user, const std::string& password,
                                        const std::string& totpCode,
                                        const osk_register_info& options) {
  // Capturing by reference is enough, since Exchange finishes all runs of the builder before it
  // returns.
  Register([&](const std::string& token) {
    return BuildRegisterUserCredentialsRequest(token, user, password, totpCode, options);
  });
}

void OskClient::RegisterToken(const std::string& token, const osk_register_info& options) {
  // Two tokens meet here: accessToken authorizes the client to the service, and token is what the
  // agent registers with. Unlike the registration with user credentials, no new access token is
  // requested afterwards.
  ParseRegistration(Exchange([&](const std::string& accessToken) {
    return BuildRegisterTokenRequest(accessToken, token, options);
  }));
}

void OskClient::RegisterRefreshToken(const std::string& refreshToken, const std::string& clientId,
                                     const std::string& userId, const std::string& serverUrl,
                                     const osk_register_info& options) {
  ParseRegistration(Exchange([&](const std::string& accessToken) {
    return BuildRegisterRefreshTokenRequest(accessToken, refreshToken, clientId, userId, serverUrl,
                                            options);
  }));
}

void OskClient::RegisterEnrollmentToken(const std::string& token, const std::string& server) {
  // The answer's body is not parsed, so a 2xx status is enough for success.
  Exchange([&](const std::string& accessToken) {
    return BuildRegisterEnrollmentTokenRequest(accessToken, token, server);
  });
}

void OskClient::RefreshRegistration() {
  // The record is dropped; parsing it makes a malformed answer fail the call.
  ParseRegistration(Exchange(&BuildRefreshRegistrationRequest));
}

// An empty "server" text means not registered. An answer such as {} lacks required members and
// throws kBadResponse instead of giving false.
bool OskClient::IsRegistered() { return !ReadRegistration().server.empty(); }

bool OskClient::RegistrationIsCloud() { return ReadRegistration().cloud; }

void OskClient::RegistrationGetServerAddress(char* buffer, std::size_t size, std::size_t* needed) {
  CopyStringOut(ReadRegistration().server, buffer, size, needed);
}

void OskClient::RegistrationGetClusterId(char* buffer, std::size_t size, std::size_t* needed) {
  // Optional in the answer: a missing cluster id comes out as an empty text, not as an error.
  CopyStringOut(ReadRegistration().clusterId, buffer, size, needed);
}

void OskClient::RegistrationGetTenantId(char* buffer, std::size_t size, std::size_t* needed) {
  CopyStringOut(ReadRegistration().tenantId, buffer, size, needed);
}

void OskClient::RegistrationGetTenantUUID(char* buffer, std::size_t size, std::size_t* needed) {
  CopyStringOut(ReadRegistration().tenantUUID, buffer, size, needed);
}

void OskClient::RegistrationGetZmqGatewayAddress(char* buffer, std::size_t size,
                                                 std::size_t* needed) {
  // Address and public key come from the same answer, yet each getter requests it separately. An
  // empty or "null" body gives an empty text.
  CopyStringOut(ParseZmqGateway(Exchange(&BuildGetZmqGatewayRequest)).address, buffer, size,
                needed);
}

void OskClient::RegistrationGetZmqGatewayPublicKey(char* buffer, std::size_t size,
                                                   std::size_t* needed) {
  CopyStringOut(ParseZmqGateway(Exchange(&BuildGetZmqGatewayRequest)).publicKey, buffer, size,
                needed);
}

void OskClient::UnregisterUserCredentials(const std::string& user, const std::string& password,
                                          const std::string& totpCode, bool force) {
  // The answer is dropped, and the client's stored credentials, cached token and connect mode stay
  // as they were.
  Exchange([&](const std::string& token) {
    return BuildUnregisterUserCredentialsRequest(token, user, password, totpCode, force);
  });
}

void OskClient::UnregisterToken(const std::string& token, bool force) {
  Exchange([&](const std::string& accessToken) {
    return BuildUnregisterTokenRequest(accessToken, token, force);
  });
}

void OskClient::Unregister(bool force) {
  // Sends no user credentials or token of the caller, just the client's own access token and the
  // flag.
  Exchange([&](const std::string& token) { return BuildUnregisterRequest(token, force); });
}

EnrollmentInfoHandle OskClient::GetEnrollmentInfo() {
  // Reads the same status answer as GetUpstreamStatus but takes another member. The handle is null
  // when the answer has no enrollment object, so callers must test it.
  return ParseEnrollmentInfo(Exchange(&BuildStatusRequest));
}

}  // namespace Osk
