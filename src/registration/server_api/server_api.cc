/*
 * Talks to the authorization server to start a device authorization. The constructor gathers
 * trust, proxy and timeout into one set of options, and the factory made from them builds both the
 * base transport and those of the endpoints. The endpoint addresses come from the server's
 * metadata, which is fetched when an address is still empty and then kept in the api object. HTTP
 * failures come back as a response with status and body; an endpoint that is not https under a
 * secure base throws.
 */
#include "registration/server_api/server_api.h"

#include <strings.h>

#include <cstring>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/text/string_helpers.h"
#include "core/text/utf.h"
#include "http/curl/ca_certificates.h"
#include "http/curl/curl_transport.h"
#include "http/uri/uri_encoding.h"
#include "registration/server_api/server_api_impl.h"
#include "registration/web/json_reply.h"
#include "registration/web/web_bodies.h"
#include "resource/string_resource.h"

namespace {

constexpr const char* kSource = "enterprise/tools/enlister/registration_rest_api/server_api";
constexpr long kTimeoutSeconds = 120;

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

std::string NamedString(const char* name) {
  std::string value;
  Utf16ToUtf8(value, GetStringResource(name).c_str(), kNoLimit);
  return value;
}

void ApplyTrust(Http::Curl::GlobalOptions& options, const ServerApiTrust& trust) {
  switch (trust.mode) {
    case kTrustSystemCa:
      options.SetCaProvider(&Http::Curl::EnumSystemCACertificates);
      options.SetVerifyPeer(1);
      // For libcurl, 2 means that the certificate must carry the name of the host.
      options.SetVerifyHost(2);
      break;
    case kTrustCaFile:
      options.SetCaFile(trust.caFile);
      options.SetVerifyPeer(1);
      options.SetVerifyHost(2);
      break;
    case kTrustPinnedKey:
      // The pin takes the place of the chain and host name checks, which are turned off below.
      // Turning them off without setting a pin would accept any server.
      options.SetPinnedPublicKey(trust.pinnedKey);
      options.SetVerifyPeer(0);
      options.SetVerifyHost(0);
      break;
    default:
      break;  // the registry's choice, verifying by default
  }
}

bool IsSuccess(std::int64_t status) { return status >= 200 && status <= 299; }

}  // namespace

std::string GetOAuthClientId() { return NamedString("OAuthClientId"); }
std::string GetOAuthScope() { return NamedString("OAuthScope"); }

RegistrationServerApi::RegistrationServerApi(const Http::TransportConnection& connection,
                                             const std::optional<HttpProxySettings>& proxy,
                                             const ServerApiTrust& trust)
    : connection_(connection) {
  auto options = std::make_shared<Http::Curl::GlobalOptions>();
  Http::Curl::ApplyRegistrySslOptions(*options);
  options->ApplyStoredProxy();
  // Comes after the registry options, so that an explicit trust mode overrides the verification
  // they chose.
  ApplyTrust(*options, trust);
  options->SetTimeout(kTimeoutSeconds);
  // Set after the stored proxy, so a proxy passed by the caller takes its place; without one the
  // stored proxy stays.
  if (proxy) {
    options->SetProxy(proxy->host, static_cast<std::uint16_t>(proxy->port), proxy->login,
                      proxy->password);
  }
  // libcurl would guess plain http for an address without a scheme.
  options->SetDefaultProtocol("https");
  // Kept for the object's lifetime, because MakeEndpointTransport uses it to give the endpoints
  // the same trust, proxy and timeout.
  factory_ = std::make_unique<Http::Curl::TransportFactory>(options);
  transport_ = factory_->Create(connection_, {});
}

RegistrationServerApi::~RegistrationServerApi() = default;

ServerApiResponse MakeServerApiResponse(const Http::TransportResult& result) {
  return {static_cast<std::int32_t>(result.status), BytesToString(result.body)};
}

ServerApiResponse GetAuthorizationServerMetadata(RegistrationServerApi& api) {
  Http::TransportRequest request;
  request.path = "/.well-known/openid-configuration";
  const Http::TransportResult result = api.transport_->Get(request);
  // On any other status the stored endpoints stay as they were, and the caller sees the failure in
  // the returned response.
  if (IsSuccess(result.status)) {
    const auto site = MV_SITE("GetAuthorizationServerMetadata");
    const Json::Value root = Registration::ParseJsonReply(BytesToString(result.body), site);
    Registration::ReadJsonValues(
        [&] {
          // Both addresses are stored at once, so one fetch serves the authorization request and
          // the later poll. A member that is absent reads as "", so its endpoint still counts as
          // unknown.
          api.deviceEndpoint_ = root["device_authorization_endpoint"].asString();
          api.tokenEndpoint_ = root["token_endpoint"].asString();
        },
        site);
  }
  return MakeServerApiResponse(result);
}

std::unique_ptr<Http::Transport> MakeEndpointTransport(RegistrationServerApi& api,
                                                       const std::string& endpoint,
                                                       const char* function) {
  const bool plainBase = StartsWithNoCase(api.connection_.address, "http://");
  if (!plainBase && !StartsWithNoCase(endpoint, "https://")) {
    Common::String text;
    FormatMessageUtf8Arg(text, GetMessageStringW(MSG_DEVICE_ENDPOINT_NOT_HTTPS), endpoint.c_str());
    throw Common::Error(kInsecureEndpoint, text.c_str(), MV_SITE(function));
  }
  // The endpoint is a whole address of its own, which is why FormRequest sets no path.
  return api.factory_->Create({endpoint, 0}, {});
}

std::string FormBody(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    // Only the value is encoded, so a name must already be fit for a form body. The fields
    // client_id "app" and scope "a" give client_id=app&scope=a, and an empty value still leaves
    // its name and the equals sign.
    body += name + "=" + Http::EncodeSymbols(value, 0);
  }
  return body;
}

Http::TransportRequest FormRequest(const std::string& body) {
  Http::TransportRequest request;
  request.headers["Content-Type"] = "application/x-www-form-urlencoded";
  request.body = StringToBytes(body);
  return request;
}

ServerApiResponse GetDeviceAuthorizationData(RegistrationServerApi& api,
                                             const std::string& clientId, const std::string& scope,
                                             const Common::String& displayName,
                                             DeviceAuthorizationData& data) {
  if (api.DeviceAuthorizationEndpoint().empty()) {
    const ServerApiResponse metadata = GetAuthorizationServerMetadata(api);
    // The failed metadata response becomes the answer and data is left untouched.
    if (!IsSuccess(metadata.code)) return metadata;
  }
  const char* function = "GetDeviceAuthorizationData";
  const std::unique_ptr<Http::Transport> transport =
      MakeEndpointTransport(api, api.DeviceAuthorizationEndpoint(), function);
  const std::string body = FormBody({{"client_id", clientId},
                                     {"scope", scope},
                                     {"display_name", Common::ConvertToUtf8(displayName)}});
  const Http::TransportResult result = transport->Post(FormRequest(body));
  if (IsSuccess(result.status)) {
    const auto site = MV_SITE(function);
    const Json::Value root = Registration::ParseJsonReply(BytesToString(result.body), site);
    data = Registration::ReadJsonValues(
        [&] {
          // Filled apart from data, so that a conversion that throws midway leaves the caller's
          // data unchanged.
          DeviceAuthorizationData read;
          read.device_code = root["device_code"].asString();
          read.user_code = root["user_code"].asString();
          read.verification_uri = root["verification_uri"].asString();
          read.verification_uri_complete = root["verification_uri_complete"].asString();
          // An absent number reads as 0, here and for the interval; PollDeviceAuthorizationResult
          // replaces 0 with its own defaults.
          read.expires_in = root["expires_in"].asInt();
          read.interval = root["interval"].asInt();
          return read;
        },
        site);
  }
  // The body is returned on every status, so that the caller can read the server's error text
  // after a refusal.
  return MakeServerApiResponse(result);
}
