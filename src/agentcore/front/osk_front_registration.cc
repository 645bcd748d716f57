// The front's registration operations: the registration record the library reads, the
// three ways to register, the unregistrations and the refresh.
#include "agentcore/front/front_errors.h"
#include "agentcore/front/front_wait_impl.h"
#include "agentcore/front/osk_front.h"
#include "core/text/utf.h"

namespace OstrelClient {
namespace {

// Registers, unregisters and refreshes this machine's registration, each through a single library
// call on the shared handle. Every operation opens a ServiceWait first, then prepares its
// arguments, and turns a failed call into an exception. The ways to register differ in the
// credentials they pass and share the record built by InfoOf, which only points into the caller's
// strings.
constexpr const char* kSource = "enterprise/common/ostrel_client/ostrel_client";

// The record borrows its texts: options, zmqPublicKey and deploymentTag must stay alive and
// unchanged until the library call that uses it has returned. Passing a temporary here would leave
// dangling pointers.
osk_register_info InfoOf(const RegistrationOptions& options, const std::string& zmqPublicKey,
                         const std::string& deploymentTag) {
  // Value initialization zeroes the record, so a field not set below is zero or null rather than
  // indeterminate.
  osk_register_info info{};
  info.server = options.serverAddress.c_str();
  // 0 stands for cloud, the same coding that IsCloudEnvironment tests when it reads the type back.
  info.server_type = options.cloud ? 0 : 1;
  info.zmq_public_key = zmqPublicKey.c_str();
  info.tenant_id = options.tenantId.c_str();
  info.deployment_tag = deploymentTag.c_str();
  info.clean = options.clean ? 1 : 0;
  return info;
}

}  // namespace

void OskClient::Register(const RegistrationOptions& options, const UserCredentials& credentials,
                         const std::string& zmqPublicKey, const std::string& deploymentTag) {
  const ServiceWait wait(WaitKind::kAnswer, "Register");
  const osk_register_info info = InfoOf(options, zmqPublicKey, deploymentTag);
  // The library takes narrow text, so the wide login and password are converted; the named strings
  // keep the bytes behind c_str() alive during the call.
  const std::string login = Utf8FromWide(credentials.login);
  const std::string password = Utf8FromWide(credentials.password);
  ThrowIfError(
      osk_client_register_user_credentials(handle_, login.c_str(), password.c_str(), &info),
      MV_SITE("Register"));
}

void OskClient::Register(const RegistrationOptions& options, const std::string& token,
                         const std::string& zmqPublicKey, const std::string& deploymentTag) {
  const ServiceWait wait(WaitKind::kAnswer, "Register");
  const osk_register_info info = InfoOf(options, zmqPublicKey, deploymentTag);
  ThrowIfError(osk_client_register_token(handle_, token.c_str(), &info), MV_SITE("Register"));
}

void OskClient::Register(const RegistrationOptions& options, const std::string& refreshToken,
                         const std::string& clientId, const std::string& userId,
                         const std::string& zmqPublicKey, const std::string& deploymentTag) {
  const ServiceWait wait(WaitKind::kAnswer, "Register");
  const osk_register_info info = InfoOf(options, zmqPublicKey, deploymentTag);
  // The server address is passed twice, as an argument and inside the record, both from the same
  // options, so the two cannot differ.
  ThrowIfError(
      osk_client_register_refresh_token(handle_, refreshToken.c_str(), clientId.c_str(),
                                        userId.c_str(), options.serverAddress.c_str(), &info),
      MV_SITE("Register"));
}

void OskClient::Unregister(const UserCredentials& credentials) {
  const ServiceWait wait(WaitKind::kAnswer, "Unregister");
  const std::string login = Utf8FromWide(credentials.login);
  const std::string password = Utf8FromWide(credentials.password);
  ThrowIfError(osk_client_unregister_user_credentials(handle_, login.c_str(), password.c_str(), 0),
               MV_SITE("Unregister"));
}

// Pass a std::string: a bare string literal converts to bool in preference to std::string and
// would select the bool overload with force set.
void OskClient::Unregister(const std::string& token) {
  const ServiceWait wait(WaitKind::kAnswer, "Unregister");
  ThrowIfError(osk_client_unregister_token(handle_, token.c_str(), 0), MV_SITE("Unregister"));
}

void OskClient::RefreshRegistration() {
  const ServiceWait wait(WaitKind::kAnswer, "RefreshRegistration");
  ThrowIfError(osk_client_refresh_registration(handle_), MV_SITE("RefreshRegistration"));
}

// The only overload where the caller chooses the last argument of the library call; the credential
// and token forms pass a fixed 0.
void OskClient::Unregister(bool force) {
  const ServiceWait wait(WaitKind::kAnswer, "Unregister");
  ThrowIfError(osk_client_unregister(handle_, force ? 1 : 0), MV_SITE("Unregister"));
}

}  // namespace OstrelClient
