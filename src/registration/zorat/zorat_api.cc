/*
 * Builds verified HTTPS connections to the cloud account API and uses them to test credentials.
 * Initialize chooses the certificate source, adds the proxy and creates a transport for either a
 * token or credentials; the constructor calls it with an empty token, so it starts with the
 * credentials. CheckCredentials then sends one HEAD request, put together by MakeZoratRequest, and
 * judges it by its status alone.
 */
#include "registration/zorat/zorat_api.h"

#include <cstdio>

#include "core/text/trim.h"
#include "core/text/utf.h"
#include "http/curl/ca_certificates.h"
#include "http/curl/curl_transport.h"
#include "registration/web/web_bodies.h"
#include "resource/string_resource.h"

namespace {

constexpr const char* kSource = "enterprise/msp/zorat_api/zorat_api";
constexpr const char* kMachinesPath = "/api/1/users/self/machines";

// Both kinds of options verify the peer and its host name; an address without a scheme
// is taken as https, never guessed as plain http.
void VerifyEverything(Http::Curl::GlobalOptions& options) {
  options.SetVerifyHost(2);
  options.SetVerifyPeer(1);
  options.SetDefaultProtocol("https");
}

}  // namespace

std::string NormalizeZoratAddress(const std::string& address) {
  std::string text = TrimA(address);
  if (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
  if (text.find("://") == std::string::npos) text = "https://" + text;
  return text;
}

Http::TransportConnection ZoratConnection(const std::string& address) { return {address, 443}; }

std::string GetConsoleOrigin() {
  std::string origin;
  Utf16ToUtf8(origin, GetStringResource("ConsoleOrigin").c_str(), kNoLimit);
  return origin;
}

std::shared_ptr<Http::Curl::GlobalOptions> MakeCaBundleOptions(const std::string& caFile) {
  auto options = std::make_shared<Http::Curl::GlobalOptions>();
  options->SetCaFile(caFile);
  VerifyEverything(*options);
  return options;
}

std::shared_ptr<Http::Curl::GlobalOptions> MakeSystemCaOptions() {
  auto options = std::make_shared<Http::Curl::GlobalOptions>();
  options->SetCaProvider(&Http::Curl::EnumSystemCACertificates);
  VerifyEverything(*options);
  return options;
}

ZoratApi::ZoratApi(const Http::TransportConnection& connection,
                   const Http::TransportCredentials& credentials, const std::string& caBundle,
                   const std::optional<HttpProxySettings>& proxy) {
  Initialize(connection, credentials, {}, caBundle, proxy);
}

void ZoratApi::Initialize(const Http::TransportConnection& connection,
                          const Http::TransportCredentials& credentials,
                          const Http::TransportToken& token, const std::string& caBundle,
                          const std::optional<HttpProxySettings>& proxy) {
  // An empty path means the system's certificates, so a caller that wants its own bundle must pass
  // a path that is not empty.
  std::shared_ptr<Http::Curl::GlobalOptions> options =
      caBundle.empty() ? MakeSystemCaOptions() : MakeCaBundleOptions(caBundle);
  // Set before the factory receives the options, so that the proxy is in place when the transport
  // is created.
  if (proxy) options->SetProxySettings(*proxy);
  auto factory = std::make_unique<Http::Curl::TransportFactory>(options);
  std::unique_ptr<Http::Transport> transport;
  if (!token.token.empty()) {
    std::puts("token mode");
    transport = factory->CreateWithToken(connection, token);
  } else {
    transport = factory->Create(connection, credentials);
  }
  // The members change only after both objects exist, so an exception above leaves the previous
  // pair in use. The transport is replaced first, so the old one is destroyed while the factory
  // that made it is still alive.
  transport_ = std::move(transport);
  factory_ = std::move(factory);
}

bool ZoratApi::CheckCredentials() {
  const Http::TransportResult result = transport_->Head(MakeZoratRequest(*this, kMachinesPath, {}));
  // Redirect statuses count as acceptance too, as everything below 400 does.
  if (result.status < 400) return true;
  if (result.status == 401 || result.status == 403) return false;
  // Throws for every status that gets this far, for example 404 or 503, so that a server fault is
  // not mistaken for a wrong password; the return after it only completes the function.
  RaiseResponseError(result, MV_SITE("CheckCredentials"));
  return false;
}

Http::TransportRequest MakeZoratRequest(const ZoratApi& api, const std::string& path,
                                        const std::map<std::string, std::string>& query) {
  Http::TransportRequest request;
  request.path = path;
  // The header is left out when there is no cookie, while "Origin" is sent with every request.
  if (!api.Cookie().empty()) request.headers["Cookie"] = api.Cookie();
  request.headers["Origin"] = GetConsoleOrigin();
  request.query = query;
  return request;
}
