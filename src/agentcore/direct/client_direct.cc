// The direct cloud client's frame: construction with its agent identity, the operations it
// answers from its saved registration, the proxy, and the ones it does not offer.
#include "agentcore/direct/client_direct.h"

#include <new>
#include <sstream>

#include "agentcore/capi/copy_out.h"
#include "agentcore/crypto/random_uuid.h"
#include "agentcore/error/osk_exception.h"
#include "agentcore/error/osk_log.h"

namespace Osk {
namespace {

// The administrator may switch the checks off in etc/ostrel.yaml; that is honoured, but
// never silently.
void WarnOfSwitchedOffChecks(const TlsSettings& tls) {
  // With verification off as a whole, one line covers both checks and the return keeps the
  // narrower warnings out. Otherwise the two are tested separately, so both lines appear when host
  // and peer are each off.
  if (!tls.verify) {
    OskLog(kLogWarning,
           "TLS verification of the cloud's certificates and host names is switched off "
           "(tls/insecure-skip-verify in etc/ostrel.yaml)");
    return;
  }
  if (!tls.verifyHost) {
    OskLog(kLogWarning,
           "TLS host name verification of the cloud's certificates is switched off "
           "(tls/insecure-skip-verify-host in etc/ostrel.yaml)");
  }
  if (!tls.verifyPeer) {
    OskLog(kLogWarning,
           "TLS verification of the cloud's certificates is switched off "
           "(tls/insecure-skip-verify-peer in etc/ostrel.yaml)");
  }
}

}  // namespace

ClientDirect::ClientDirect(std::uint16_t poolCapacity)
    : tls_(LoadTlsSettings()),
      registration_(LoadRegistrationData()),
      savedProxy_(LoadProxyConfig()),
      pool_(poolCapacity) {
  WarnOfSwitchedOffChecks(tls_);
  // The pool is built before this point, so a capacity of 0 throws before a new id is written to
  // the home.
  if (registration_.agentId.empty()) MakeAgentId();
  LogLine("ClientDirect", "");
}

ClientDirect::~ClientDirect() = default;

void ClientDirect::MakeAgentId() {
  // Works on a copy and replaces registration_ after the save: if that throws, the object does not
  // hold an id that was never stored.
  RegistrationData updated = registration_;
  updated.agentId = MakeRandomUuid();
  SaveRegistrationData(updated);
  registration_ = std::move(updated);
}

void ClientDirect::LogLine(const std::string& operation, const std::string& detail) const {
  // Tested first so that the text is not built for nothing. The object's address tells several
  // clients apart in one log; the detail is written as given, so the caller must keep secrets out
  // of it.
  if (!IsLogLevelEnabled(kLogDebug)) return;
  std::ostringstream line;
  line << static_cast<const void*>(this) << " " << operation;
  if (!detail.empty()) line << " " << detail;
  OskLog(kLogDebug, line.str());
}

// Returns a reference into the object, so a caller must copy the text before it lets go of the
// lock. An empty saved proxy falls back to the one of the settings file: saving "" does not switch
// off a proxy configured there.
const std::string& ClientDirect::EffectiveProxy() const {
  return savedProxy_.empty() ? tls_.httpProxy : savedProxy_;
}

// The member pointer picks the text, as &RegistrationData::clientId does for GetOAuth2Id. It is
// copied under the lock and handed out afterwards, so other threads do not wait while the caller's
// buffer is filled.
void ClientDirect::CopyField(std::string RegistrationData::*field, char* buffer, std::size_t size,
                             std::size_t* needed) {
  std::string text;
  {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    text = registration_.*field;
  }
  CopyStringOut(text, buffer, size, needed);
}

void ClientDirect::GetGlobalAuthToken(char* buffer, const std::string& scope, std::size_t size,
                                      std::size_t* needed) {
  GetAuthToken(buffer, scope, size, needed);
}

void ClientDirect::GetOAuth2Id(char* buffer, std::size_t size, std::size_t* needed) {
  CopyField(&RegistrationData::clientId, buffer, size, needed);
}

void ClientDirect::GetOAuth2Secret(char* buffer, std::size_t size, std::size_t* needed) {
  CopyField(&RegistrationData::clientSecret, buffer, size, needed);
}

void ClientDirect::VerifyAuthToken(const char*, std::size_t, osk_scope_callback_t, void*) {
  throw NotImplementedException("VerifyAuthToken");
}

void ClientDirect::Ping() { throw NotImplementedException("Ping"); }

void ClientDirect::NotifyReady(const std::string&, std::uint16_t) {
  throw NotImplementedException("NotifyReady");
}

// Succeeds with an empty text instead of throwing, so callers must expect "".
void ClientDirect::GetServerLocation(char* buffer, std::size_t size, std::size_t* needed) {
  CopyStringOut(std::string(), buffer, size, needed);
}

// Gives this agent's own id, not one of the registration server.
void ClientDirect::GetServerId(char* buffer, std::size_t size, std::size_t* needed) {
  CopyField(&RegistrationData::agentId, buffer, size, needed);
}

void ClientDirect::RegisterRefreshToken(const std::string&, const std::string&, const std::string&,
                                        const std::string&, const osk_register_info&) {
  throw NotImplementedException("RegisterRefreshToken");
}

void ClientDirect::RegisterEnrollmentToken(const std::string&, const std::string&) {
  throw NotImplementedException("RegisterEnrollmentToken");
}

bool ClientDirect::IsRegistered() {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  // The server address is the mark of a registration; an agent id alone, which a new home gets at
  // construction, does not count.
  return !registration_.serverAddress.empty();
}

bool ClientDirect::RegistrationIsCloud() {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  return registration_.isCloud;
}

void ClientDirect::RegistrationGetServerAddress(char* buffer, std::size_t size,
                                                std::size_t* needed) {
  CopyField(&RegistrationData::serverAddress, buffer, size, needed);
}

void ClientDirect::RegistrationGetClusterId(char* buffer, std::size_t size, std::size_t* needed) {
  CopyField(&RegistrationData::clusterId, buffer, size, needed);
}

void ClientDirect::RegistrationGetTenantId(char* buffer, std::size_t size, std::size_t* needed) {
  CopyField(&RegistrationData::tenantId, buffer, size, needed);
}

// tenantUUID_ is kept outside the registration record, so CopyField cannot reach it and its steps
// are repeated here.
void ClientDirect::RegistrationGetTenantUUID(char* buffer, std::size_t size, std::size_t* needed) {
  std::string text;
  {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    text = tenantUUID_;
  }
  CopyStringOut(text, buffer, size, needed);
}

void ClientDirect::RegistrationGetZmqGatewayAddress(char* buffer, std::size_t size,
                                                    std::size_t* needed) {
  std::string text;
  {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    // Only the first address of the list is given. Calling front() on an empty vector is
    // undefined, so an empty list leaves the text empty.
    if (!registration_.gatewayAddresses.empty()) text = registration_.gatewayAddresses.front();
  }
  CopyStringOut(text, buffer, size, needed);
}

void ClientDirect::RegistrationGetZmqGatewayPublicKey(char* buffer, std::size_t size,
                                                      std::size_t* needed) {
  CopyField(&RegistrationData::gatewayPublicKey, buffer, size, needed);
}

void ClientDirect::Unregister(bool) { throw NotImplementedException("Unregister"); }

void ClientDirect::AbortAll() { throw NotImplementedException("AbortAll"); }

ProxyRecord ClientDirect::GetProxyConfig() {
  std::string proxy;
  {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    proxy = EffectiveProxy();
  }
  ProxyRecord record(osk_http_proxy_new(proxy.c_str(), "", ""));
  if (!record) throw std::bad_alloc();
  return record;
}

void ClientDirect::SetProxyConfig(const osk_http_proxy_t& proxy) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  // Reads the http text alone; null and "" both mean no saved proxy. The lock is held through the
  // save so that two callers cannot leave the file with one proxy and the object with the other.
  savedProxy_ = proxy.http != nullptr ? proxy.http : "";
  SaveProxyConfig(savedProxy_);
}

EnrollmentInfoHandle ClientDirect::GetEnrollmentInfo() {
  throw NotImplementedException("GetEnrollmentInfo");
}

}  // namespace Osk
