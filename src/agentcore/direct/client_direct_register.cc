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

// Registers the agent with a server and removes it again. The entry points pack their arguments
// and end in Register or DeleteAgent, which check the input, hold mutex_ during the exchange and
// run the requests inside RunExchange, so that failures come out as error codes. Exchange finds
// the server, gets an authorization, posts the registration, obtains a client token with the
// returned credentials and confirms with a PUT. The result is saved first and only then put into
// registration_, so a failed save leaves the object as it was.
constexpr const char* kRegistrations = "/api/agent_manager/v2/agent_registrations";
constexpr const char* kJsonContentType = "Content-Type: application/json";

// A std::string must not be built from a null pointer, so an option left null becomes an empty
// string.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

// Copies the caller's C strings, so the arguments do not depend on their lifetime. A server_type
// of 0 means the cloud, any other value takes the non-cloud paths. User, password, code and token
// stay empty here; the calling method fills in those it has.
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
  // The order of the handlers matters: std::bad_alloc derives from std::exception and would end as
  // code 7 if the general handler came first. The std::runtime_error of RefuseDowngrade lands in
  // that last handler, so its text reads 'internal error has occurred: refused to send ...'.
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

// The core version and platform fields are not set here, so BuildRegistrationBody sends them as
// RegistrationRequest initialises them. The unit is added only when the settings name one; with no
// units the body has no 'units' member.
RegistrationRequest RequestOf(const RegisterArguments& arguments, const std::string& agentId) {
  RegistrationRequest request;
  request.id = agentId;
  request.clusterId = arguments.clusterId;
  request.hostname = HostName();
  const std::string& unit = GlobalSettings().unitName;
  if (!unit.empty()) request.units.push_back({unit});
  request.tenantId = arguments.tenantId;
  request.deploymentTag = arguments.deploymentTag;
  request.agentPublicKey = arguments.agentPublicKey;
  request.oauthClientSecret = arguments.oauthClientSecret;
  return request;
}

// The registration after a successful exchange; the agent id stays as it was.
RegistrationData Updated(RegistrationData data, const RegisterArguments& arguments,
                         const std::string& base, const std::string& idp,
                         const RegistrationResponse& answer) {
  data.isCloud = arguments.cloud;
  // Stored with any port RegistrationBase added, so later requests can append their paths to it as
  // it is.
  data.serverAddress = base;
  data.clusterId = arguments.clusterId;
  data.tenantId = answer.tenantId;
  data.idpAddress = idp;
  data.idpName = answer.idpName;
  data.clientId = answer.clientId;
  data.clientSecret = answer.clientSecret;
  data.gatewayAddresses = answer.gatewayAddresses;
  data.gatewayPublicKey = answer.gatewayPublicKey;
  data.agentPublicKey = arguments.agentPublicKey;
  data.deploymentTag = arguments.deploymentTag;
  return data;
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

// With only the token set, Authorization uses it without a request and RegistrationBase skips the
// account lookup, which needs a login name.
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

std::string ClientDirect::RegistrationBase(const RegisterArguments& arguments,
                                           const std::string& configured) {
  if (!arguments.cloud) return WithRegistrationPort(configured);
  if (!arguments.token.empty()) return configured;
  const OskResponse account = PerformRequest(
      "GET", configured + "/api/1/accounts?login=" + EscapeFormValue(arguments.user), {}, "", 0);
  CheckResponseStatus(account);
  const std::string base = NormalizeServerUrl(ParseAccountServerUrl(account.body));
  RefuseDowngrade(configured, base, "the password");
  return base;
}

// Does not assign registration_: the new registration is returned and the token comes back through
// clientToken, so that Register can save before it takes up either. Each step needs the result of
// the one before, and the first failure ends the exchange.
RegistrationData ClientDirect::Exchange(const RegisterArguments& arguments,
                                        AccessToken& clientToken) {
  const std::string configured = NormalizeServerUrl(arguments.server);
  const std::string base = RegistrationBase(arguments, configured);
  const std::string authorization = Authorization(base, arguments.cloud, arguments);
  const OskResponse registered = PerformRequest(
      "POST", base + kRegistrations, {kJsonContentType, "Authorization: " + authorization},
      BuildRegistrationBody(RequestOf(arguments, registration_.agentId)), 0);
  CheckSecretAnswerStatus(registered);
  const RegistrationResponse answer = ParseRegistrationResponse(registered.body);

  // With no idp address in the answer, base serves the token request too. The check must stay
  // ahead of RequestClientToken, which sends the client secret to this address.
  const std::string idp = answer.idpAddress.empty() ? base : answer.idpAddress;
  RefuseDowngrade(configured, idp, "the client secret");
  clientToken = RequestClientToken(idp, answer.clientId, answer.clientSecret, "");
  // The confirmation carries the new client token, not the user's authorization, so the received
  // client credentials have been used once before anything is saved.
  const OskResponse confirmed =
      PerformRequest("PUT", base + kRegistrations + "/" + EscapeFormValue(answer.registrationId),
                     {kJsonContentType, "Authorization: " + AuthorizationOf(clientToken)}, "", 0);
  CheckResponseStatus(confirmed);
  return Updated(registration_, arguments, base, idp, answer);
}

void ClientDirect::Register(const RegisterArguments& arguments) {
  // The lock covers the requests as well as the update, so no other holder of mutex_ sees a
  // half-made registration. It must be recursive, because PerformRequest takes it again on this
  // thread through TransportSettings.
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
  // Works on a copy: clearing and saving come before registration_ is touched, so if Save throws,
  // the object still holds the registration it had.
  RegistrationData cleared = registration_;
  ClearRegistrationData(cleared);
  Save(cleared);
  tenantUUID_.clear();
  registration_ = std::move(cleared);
}

}  // namespace Osk
