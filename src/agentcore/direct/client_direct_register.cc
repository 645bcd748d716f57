// The direct cloud client's registration and unregistration. Credentials go only to the
// addresses the caller and the answers give; none of them takes a credential from an https
// server to an http one.
#include <strings.h>

#include <new>

#include "agentcore/curl/curl_request.h"
#include "agentcore/direct/client_direct.h"
#include "agentcore/direct/direct_answers_impl.h"
#include "agentcore/error/error_codes.h"
#include "agentcore/error/osk_exception.h"
#include "agentcore/records/osk_records.h"

namespace Osk {
namespace {

constexpr const char* kRegistrations = "/api/agent_manager/v2/agent_registrations";
constexpr const char* kJsonContentType = "Content-Type: application/json";

std::string Text(const char* text) { return text != nullptr ? text : ""; }

RegisterArguments FromOptions(const osk_register_info& options) {
  RegisterArguments arguments;
  arguments.server = Text(options.server);
  arguments.cloud = options.server_type == 0;
  arguments.clusterId = Text(options.cluster_id);
  arguments.tenantId = Text(options.tenant_id);
  arguments.deploymentTag = Text(options.deployment_tag);
  arguments.agentPublicKey = Text(options.zmq_public_key);
  arguments.oauthClientSecret = Text(options.oauth_client_secret);
  arguments.origin = Text(options.origin);
  return arguments;
}

bool HasCredentials(const std::string& user, const std::string& password,
                    const std::string& token) {
  return !token.empty() || (!user.empty() && !password.empty());
}

// An answer may name another server for the credentials; from an https server they never go
// to an http one, which anyone on the way could read.
void RefuseDowngrade(const std::string& configured, const std::string& address, const char* what) {
  if (strncasecmp(configured.c_str(), "https://", 8) != 0) return;
  if (strncasecmp(address.c_str(), "http://", 7) != 0) return;
  throw std::runtime_error(std::string("refused to send ") + what + " to '" + address +
                           "', an http address given for the https server '" + configured + "'");
}

// Runs one exchange with the failures mapped as the registration reports them: a transfer
// that failed code 3 (`connectionText` and its text), no memory code 2, anything else
// code 7 "internal error has occurred: " and its text.
template <typename Action>
void RunExchange(const char* connectionText, Action&& action) {
  try {
    action();
  } catch (const Curl::Exception& e) {
    throw OskErrorException(Code::kConnectionError, std::string(connectionText) + e.what());
  } catch (const std::bad_alloc&) {
    throw OskErrorException(Code::kNoMemory, std::string());
  } catch (const std::exception& e) {
    throw OskErrorException(Code::kInternalError,
                            std::string("internal error has occurred: ") + e.what());
  }
}

void Save(const RegistrationData& data) {
  try {
    SaveRegistrationData(data);
  } catch (const std::exception& e) {
    throw OskErrorException(Code::kInternalError,
                            std::string("can't save a registration data: ") + e.what());
  }
}

std::string AuthorizationOf(const AccessToken& token) {
  return token.tokenType + " " + token.accessToken;
}

}  // namespace

void ClientDirect::RegisterUserCredentials(const std::string& user, const std::string& password,
                                           const std::string& totpCode,
                                           const osk_register_info& options) {
  RegisterArguments arguments = FromOptions(options);
  arguments.user = user;
  arguments.password = password;
  arguments.totpCode = totpCode;
  Register(arguments);
}

void ClientDirect::RegisterToken(const std::string& token, const osk_register_info& options) {
  RegisterArguments arguments = FromOptions(options);
  arguments.token = token;
  Register(arguments);
}

void ClientDirect::UnregisterUserCredentials(const std::string& user, const std::string& password,
                                             const std::string& totpCode, bool) {
  DeleteAgent(user, password, totpCode, std::string());
}

void ClientDirect::UnregisterToken(const std::string& token, bool) {
  DeleteAgent(std::string(), std::string(), std::string(), token);
}

std::string ClientDirect::Authorization(const std::string& base, bool cloud,
                                        const RegisterArguments& arguments) {
  if (!arguments.token.empty()) return "bearer " + arguments.token;
  return AuthorizationOf(RequestPasswordToken(base, cloud, arguments.user, arguments.password,
                                              arguments.totpCode, arguments.origin));
}

RegistrationData ClientDirect::Exchange(const RegisterArguments& arguments,
                                        AccessToken& clientToken) {
  const std::string configured = NormalizeServerUrl(arguments.server);
  std::string base = configured;
  if (arguments.cloud && arguments.token.empty()) {
    const OskResponse account = PerformRequest(
        "GET", base + "/api/1/accounts?login=" + EscapeFormValue(arguments.user), {}, "", 0);
    CheckResponseStatus(account);
    base = NormalizeServerUrl(ParseAccountServerUrl(account.body));
    RefuseDowngrade(configured, base, "the password");
  } else if (!arguments.cloud) {
    base = WithRegistrationPort(base);
  }
  const std::string authorization = Authorization(base, arguments.cloud, arguments);

  RegistrationRequest request;
  request.id = registration_.agentId;
  request.clusterId = arguments.clusterId;
  request.hostname = HostName();
  if (!GlobalSettings().unitName.empty()) request.units.push_back({GlobalSettings().unitName});
  request.tenantId = arguments.tenantId;
  request.deploymentTag = arguments.deploymentTag;
  request.agentPublicKey = arguments.agentPublicKey;
  request.oauthClientSecret = arguments.oauthClientSecret;
  const OskResponse registered = PerformRequest(
      "POST", base + kRegistrations, {kJsonContentType, "Authorization: " + authorization},
      BuildRegistrationBody(request), 0);
  CheckSecretAnswerStatus(registered);
  const RegistrationResponse answer = ParseRegistrationResponse(registered.body);

  const std::string idp = answer.idpAddress.empty() ? base : answer.idpAddress;
  RefuseDowngrade(configured, idp, "the client secret");
  clientToken = RequestClientToken(idp, answer.clientId, answer.clientSecret, "");
  const OskResponse confirmed =
      PerformRequest("PUT", base + kRegistrations + "/" + EscapeFormValue(answer.registrationId),
                     {kJsonContentType, "Authorization: " + AuthorizationOf(clientToken)}, "", 0);
  CheckResponseStatus(confirmed);

  RegistrationData updated = registration_;
  updated.isCloud = arguments.cloud;
  updated.serverAddress = base;
  updated.clusterId = arguments.clusterId;
  updated.tenantId = answer.tenantId;
  updated.idpAddress = idp;
  updated.idpName = answer.idpName;
  updated.clientId = answer.clientId;
  updated.clientSecret = answer.clientSecret;
  updated.gatewayAddresses = answer.gatewayAddresses;
  updated.gatewayPublicKey = answer.gatewayPublicKey;
  updated.agentPublicKey = arguments.agentPublicKey;
  updated.deploymentTag = arguments.deploymentTag;
  return updated;
}

void ClientDirect::Register(const RegisterArguments& arguments) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (arguments.server.empty() ||
      !HasCredentials(arguments.user, arguments.password, arguments.token)) {
    throw OskErrorException(Code::kNullArgument, std::string());
  }
  RegistrationData updated;
  AccessToken clientToken;
  RunExchange("can't register a new agent: ", [&] { updated = Exchange(arguments, clientToken); });
  // Saved first: a registration the file does not hold is not taken up either.
  Save(updated);
  registration_ = std::move(updated);
  tenantUUID_.clear();
  StoreToken(clientToken);
}

void ClientDirect::DeleteAgent(const std::string& user, const std::string& password,
                               const std::string& totpCode, const std::string& token) {
  if (!HasCredentials(user, password, token)) {
    throw OskErrorException(Code::kNullArgument, std::string());
  }
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (registration_.serverAddress.empty()) {
    throw OskErrorException(Code::kInvalidArgument, "Server URL is empty");
  }
  RunExchange("can't unregister a new agent: ", [&] {
    const std::string authorization =
        !token.empty() ? "bearer " + token
                       : AuthorizationOf(RequestPasswordToken(registration_.serverAddress,
                                                              registration_.isCloud, user, password,
                                                              totpCode, std::string()));
    const OskResponse deleted =
        PerformRequest("DELETE",
                       registration_.serverAddress + "/api/agent_manager/v2/agents/" +
                           EscapeFormValue(registration_.agentId),
                       {"Authorization: " + authorization}, "", 0);
    CheckResponseStatus(deleted);
  });
  RegistrationData cleared = registration_;
  ClearRegistrationData(cleared);
  Save(cleared);
  tenantUUID_.clear();
  registration_ = std::move(cleared);
}

}  // namespace Osk
