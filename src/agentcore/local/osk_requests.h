// The requests the local-service client sends to the agent-core service, one builder
// each: sign-on, tokens, the agent identifier, environment, status, proxy, unit readiness
// and registration. Form values are percent-encoded; JSON bodies are written compactly with
// their members in byte order of the names; PUT and POST bodies carry "Content-Length"
// and an empty "Expect:" where the service asks for them.
//
//   Osk::OskRequest request = Osk::BuildServerIdRequest(token);   // GET /api/agent/v1/id
#pragma once

#include <cstdint>
#include <string>

#include "agentcore/capi/osk.h"
#include "agentcore/records/osk_records.h"

namespace Osk {

// Sign-on and tokens.
OskRequest BuildClientsRequest();
OskRequest BuildClientCredentialsTokenRequest(const std::string& clientId,
                                              const std::string& clientSecret,
                                              const std::string& scope);
OskRequest BuildJwtBearerTokenRequest(const std::string& assertion, const std::string& scope);

// Environment, status, identifier, readiness and proxy.
OskRequest BuildEnvRequest();
OskRequest BuildUnitEnvRequest(const std::string& unit);
OskRequest BuildStatusRequest(const std::string& accessToken);
OskRequest BuildServerIdRequest(const std::string& accessToken);
OskRequest BuildUnitReadyRequest(const std::string& host, std::uint16_t port,
                                 const std::string& unit, const std::string& accessToken);
// Without a record the body is "{}".
OskRequest BuildSetProxyRequest(const std::string& accessToken, const osk_http_proxy_t* proxy);

// The values of "X-Forward-Authorization": "Basic " (or, with a TOTP code, "Totp ") and
// the Base64 of the joined credentials; "Bearer " and the token; "RefreshToken " and JSON.
std::string UserCredentialsAuthorization(const std::string& user, const std::string& password,
                                         const std::string& totpCode);
std::string BearerAuthorization(const std::string& token);
std::string RefreshTokenAuthorization(const std::string& refreshToken, const std::string& clientId,
                                      const std::string& userId, const std::string& serverUrl);
// The registration body of the options; "{}" without them.
std::string RegistrationBody(const osk_register_info* options);

// Registration.
OskRequest BuildGetRegistrationRequest(const std::string& accessToken);
OskRequest BuildGetZmqGatewayRequest(const std::string& accessToken);
// An empty forward authorization sends no "X-Forward-Authorization" line.
OskRequest BuildPutRegistrationRequest(const std::string& accessToken,
                                       const std::string& forwardAuthorization,
                                       const osk_register_info* options);
OskRequest BuildRegisterUserCredentialsRequest(const std::string& accessToken,
                                               const std::string& user, const std::string& password,
                                               const std::string& totpCode,
                                               const osk_register_info& options);
OskRequest BuildRegisterTokenRequest(const std::string& accessToken, const std::string& token,
                                     const osk_register_info& options);
OskRequest BuildRegisterRefreshTokenRequest(const std::string& accessToken,
                                            const std::string& refreshToken,
                                            const std::string& clientId, const std::string& userId,
                                            const std::string& serverUrl,
                                            const osk_register_info& options);
// PUT with "{}" and no forward authorization.
OskRequest BuildRefreshRegistrationRequest(const std::string& accessToken);
OskRequest BuildRegisterEnrollmentTokenRequest(const std::string& accessToken,
                                               const std::string& enrollmentToken,
                                               const std::string& server);
// DELETE "/api/agent/v1/registration?force=true" (or "false"), without a body.
OskRequest BuildDeleteRegistrationRequest(const std::string& accessToken,
                                          const std::string& forwardAuthorization, bool force);
OskRequest BuildUnregisterUserCredentialsRequest(const std::string& accessToken,
                                                 const std::string& user,
                                                 const std::string& password,
                                                 const std::string& totpCode, bool force);
OskRequest BuildUnregisterTokenRequest(const std::string& accessToken, const std::string& token,
                                       bool force);
OskRequest BuildUnregisterRequest(const std::string& accessToken, bool force);

}  // namespace Osk
