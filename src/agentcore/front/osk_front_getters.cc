// The front's reading operations: texts copied out of the library with a growing buffer, the
// addresses split into host and port, the registration's parts.
#include <functional>

#include "agentcore/capi/client_factory.h"
#include "agentcore/front/front_errors.h"
#include "agentcore/front/front_wait_impl.h"
#include "agentcore/front/osk_front.h"
#include "agentcore/uri/simple_uri.h"

namespace OstrelClient {
namespace {

// Reads values from the agent-core library, throwing when a read fails rather than returning
// partial data. Text reads end in ReadText, which runs the buffer loop under one ServiceWait;
// getters that take only the client handle reach it through CallStringGetter. The yes-or-no reads
// call the library directly under their own ServiceWait. Records with several fields are filled by
// separate reads in a row, so they are not one snapshot.
constexpr const char* kSource = "enterprise/common/ostrel_client/ostrel_client";
constexpr std::size_t kTextSize = 4096;
constexpr std::size_t kTokenSize = 32768;
constexpr std::uint32_t kBufferTooSmall = 11;

using BufferCall = std::function<osk_error_t*(char*, std::size_t, std::size_t*)>;

std::string ReadText(const BufferCall& call, std::size_t initialSize,
                     const Common::ErrorSite& site) {
  // Declared before the loop, so repeated attempts with a larger buffer count as one wait.
  const ServiceWait wait(WaitKind::kAnswer, site.function);
  std::string text(initialSize, '\0');
  for (;;) {
    std::size_t needed = 0;
    osk_error_t* error = call(text.data(), text.size(), &needed);
    if (error == nullptr) {
      if (needed == 0) return {};
      // The reported size counts the terminating NUL: for "abc" it is 4, text[3] is NUL, and the
      // string shrinks to 3. The bound is tested first so that the index stays inside the buffer.
      if (needed <= text.size() && text[needed - 1] == '\0') text.resize(needed - 1);
      return text;
    }
    // A size that does not grow would ask the same again without end.
    if (error->code != kBufferTooSmall || needed <= text.size()) ThrowIfError(error, site);
    // On this path the error is not handed to ThrowIfError, so it is released here before the next
    // attempt.
    osk_error_free(error);
    // A 4096-byte buffer with a reported need of 9000 becomes 9000 bytes. Resizing may move the
    // storage, which is why data() and size() are read again on each pass.
    text.resize(needed, '\0');
  }
}

Endpoint EndpointOf(const std::string& address) {
  const Http::Uri::Authority authority = Http::SimpleUri::ParseAddress(address).GetAuthority();
  return {authority.host, authority.port};
}

}  // namespace

std::string CallStringGetter(osk_client_t* handle, StringGetter getter, std::size_t initialSize,
                             const Common::ErrorSite& site) {
  // The lambda adds the handle that BufferCall has no place for. Capturing by reference is enough
  // because ReadText finishes with it before returning.
  return ReadText([&](char* buffer, std::size_t size,
                      std::size_t* needed) { return getter(handle, buffer, size, needed); },
                  initialSize, site);
}

std::string OskClient::GetHomePath() const {
  // This getter takes no client handle and already has BufferCall's parameters, so it needs no
  // adapter.
  return ReadText(&osk_get_home_path, kTextSize, MV_SITE("GetHomePath"));
}

Endpoint OskClient::GetAddress() const {
  // Both getters share one signature, so only the source of the address differs; splitting it into
  // host and port is the same.
  const StringGetter getter = Osk::ServerlessRequested()
                                  ? &osk_client_get_server_location
                                  : &osk_client_registration_get_server_address;
  return EndpointOf(CallStringGetter(handle_, getter, kTextSize, MV_SITE("GetAddress")));
}

UnitCredentials OskClient::AuthenticateAgentUnit() const {
  const Common::ErrorSite site = MV_SITE("AuthenticateAgentUnit");
  UnitCredentials credentials;
  credentials.clientId = CallStringGetter(handle_, &osk_client_get_oauth2_id, kTextSize, site);
  credentials.clientSecret =
      CallStringGetter(handle_, &osk_client_get_oauth2_secret, kTextSize, site);
  return credentials;
}

std::string OskClient::GetAccessToken() const {
  // The token size is a starting size, not a limit: a longer token takes another pass through
  // ReadText.
  return ReadText(
      [&](char* buffer, std::size_t size, std::size_t* needed) {
        return osk_client_get_auth_token(handle_, nullptr, buffer, size, needed);
      },
      kTokenSize, MV_SITE("GetAccessToken"));
}

std::string OskClient::GetAccessGlobalToken(const std::string& scope) {
  return ReadText(
      [&](char* buffer, std::size_t size, std::size_t* needed) {
        return osk_client_get_global_auth_token(handle_, scope.c_str(), buffer, size, needed);
      },
      kTokenSize, MV_SITE("GetAccessGlobalToken"));
}

std::string OskClient::GetId() const {
  return CallStringGetter(handle_, &osk_client_get_server_id, kTextSize, MV_SITE("GetId"));
}

RegistrationInfo OskClient::GetRegistrationInfo() const {
  const Client& self = *this;
  RegistrationInfo info;
  // Each call may throw, and then the fields already read are discarded with the record.
  info.serverAddress = self.GetServerAddress();
  info.tenantId = self.GetTenantID();
  info.tenantUuid = self.GetTenantUUID();
  info.isCloud = self.IsCloudEnvironment();
  return info;
}

bool OskClient::IsCloudEnvironment() const {
  osk_server_type type = 0;
  const ServiceWait wait(WaitKind::kAnswer, "IsCloudEnvironment");
  // Must come before the test of type: its initial 0 also means cloud, so an unchecked failure
  // would read as a cloud server.
  ThrowIfError(osk_client_registration_get_server_type(handle_, &type),
               MV_SITE("IsCloudEnvironment"));
  return type == 0;
}

std::string OskClient::GetServerAddress() const {
  return CallStringGetter(handle_, &osk_client_registration_get_server_address, kTextSize,
                          MV_SITE("GetServerAddress"));
}

std::string OskClient::GetTenantID() const {
  return CallStringGetter(handle_, &osk_client_registration_get_tenant_id, kTextSize,
                          MV_SITE("GetTenantID"));
}

std::string OskClient::GetTenantUUID() const {
  return CallStringGetter(handle_, &osk_client_registration_get_tenant_uuid, kTextSize,
                          MV_SITE("GetTenantUUID"));
}

ZmqCommunication OskClient::GetZmqCommunication() const {
  // Both reads share this site, so the site alone does not tell which of them failed.
  const Common::ErrorSite site = MV_SITE("GetZmqCommunication");
  ZmqCommunication zmq;
  zmq.address = EndpointOf(
      CallStringGetter(handle_, &osk_client_registration_get_zmq_gateway_address, kTextSize, site));
  zmq.publicKey = CallStringGetter(handle_, &osk_client_registration_get_zmq_gateway_public_key,
                                   kTextSize, site);
  return zmq;
}

bool OskClient::IsRegistered() const {
  osk_bool_t registered = 0;
  const ServiceWait wait(WaitKind::kAnswer, "IsRegistered");
  ThrowIfError(osk_client_is_registered(handle_, &registered), MV_SITE("IsRegistered"));
  return registered != 0;
}

}  // namespace OstrelClient
