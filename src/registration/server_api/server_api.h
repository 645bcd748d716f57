// The OAuth 2.0 device-authorization client (RFC 8628) of the cloud's registration server:
// the endpoints from its OpenID configuration, a device and a user code, and the token
// poll until approval, expiry, refusal or the caller's stop event. Statuses outside 2xx come
// back for the caller to judge; failed transfers and replies that are not JSON where JSON
// is due (0xAC0004) are thrown.
//
//   RegistrationServerApi api({baseUrl, 443}, std::nullopt, {kTrustCaFile, caFile, ""});
//   DeviceAuthorizationData data;
//   ServerApiResponse r = GetDeviceAuthorizationData(api, GetOAuthClientId(), GetOAuthScope(),
//                                                    hostName, data);
//   DeviceAuthorizationStatus status;
//   std::string token;
//   r = PollDeviceAuthorizationResult(api, GetOAuthClientId(), data.device_code, data.interval,
//                                     data.expires_in, stop, status, token);
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/text/common_string.h"
#include "core/threads/event.h"
#include "http/proxy/http_proxy_settings.h"
#include "http/transport/transport.h"

// An endpoint of the metadata that would take the device code out of TLS.
inline constexpr std::uint32_t kInsecureEndpoint = 0x640009;

// Trust modes.
inline constexpr std::int32_t kTrustSystemCa = 3;   // the system's CA store
inline constexpr std::int32_t kTrustCaFile = 4;     // the CA file
inline constexpr std::int32_t kTrustPinnedKey = 5;  // the pinned key instead of verification

struct ServerApiTrust {
  std::int32_t mode = kTrustCaFile;
  std::string caFile;
  std::string pinnedKey;  // in the form of libcurl's pinned-public-key option
};

struct ServerApiResponse {
  std::int32_t code = 0;  // HTTP status of the last answer
  std::string body;       // empty when there was none
};

// The device authorization endpoint's answer, named after its JSON members.
struct DeviceAuthorizationData {
  std::string device_code;
  std::string user_code;
  std::string verification_uri;
  std::string verification_uri_complete;
  std::int32_t expires_in = 0;  // seconds
  std::int32_t interval = 0;    // seconds
};

enum class DeviceAuthorizationStatus : std::int32_t {
  Succeeded = 0,  // access token received
  Failed = 1,
  Expired = 2,
  Stopped = 3,
};

// The deployment's OAuth 2.0 client identifier and scope (named strings "OAuthClientId"
// and "OAuthScope").
std::string GetOAuthClientId();
std::string GetOAuthScope();

class RegistrationServerApi {
 public:
  // Trust: the registry's TLS options, then the mode; the proxy stored machine-wide, or
  // the record given; 120 seconds per request; an address without a scheme is https.
  RegistrationServerApi(const Http::TransportConnection& connection,
                        const std::optional<HttpProxySettings>& proxy, const ServerApiTrust& trust);
  RegistrationServerApi(const RegistrationServerApi&) = delete;
  RegistrationServerApi& operator=(const RegistrationServerApi&) = delete;
  ~RegistrationServerApi();

  const std::string& DeviceAuthorizationEndpoint() const { return deviceEndpoint_; }
  const std::string& TokenEndpoint() const { return tokenEndpoint_; }

 private:
  friend ServerApiResponse GetAuthorizationServerMetadata(RegistrationServerApi& api);
  friend std::unique_ptr<Http::Transport> MakeEndpointTransport(RegistrationServerApi& api,
                                                                const std::string& endpoint,
                                                                const char* function);

  std::unique_ptr<Http::TransportFactory> factory_;
  std::unique_ptr<Http::Transport> transport_;  // to the server address
  std::string deviceEndpoint_;                  // empty until the metadata was read
  std::string tokenEndpoint_;
  Http::TransportConnection connection_;
};

// GET "/.well-known/openid-configuration"; a 2xx answer sets both endpoints.
ServerApiResponse GetAuthorizationServerMetadata(RegistrationServerApi& api);

// Reads the metadata first while the device endpoint is unknown (returning its answer
// when that is not 2xx, `data` untouched); then POSTs client_id, scope and display_name
// (the machine's name, sent as UTF-8) and fills `data` from a 2xx answer.
ServerApiResponse GetDeviceAuthorizationData(RegistrationServerApi& api,
                                             const std::string& clientId, const std::string& scope,
                                             const Common::String& displayName,
                                             DeviceAuthorizationData& data);

// Polls the token endpoint at once and then every `interval` seconds (5 when 0; 5 more
// after each slow_down), waiting on `stop`: Succeeded with the access token, Stopped when
// the event was set during a wait, Expired for expired_token, for invalid_request after
// the first poll, or once `expiresIn` seconds (1800 when it is 0 or less, as for an answer
// without it) have passed without another request; else Failed.
ServerApiResponse PollDeviceAuthorizationResult(
    RegistrationServerApi& api, const std::string& clientId, const std::string& deviceCode,
    std::int32_t interval, std::int32_t expiresIn, Common::Event& stop,
    DeviceAuthorizationStatus& status, std::string& accessToken);

// The status and the body as text.
ServerApiResponse MakeServerApiResponse(const Http::TransportResult& result);
