// The cloud account API client: checks, before anything is installed, that a login and
// password are accepted by the cloud service (a HEAD of the account's machine list with
// Basic credentials), and turns the account API's error responses into errors of facility
// 0x64 with texts from the message catalogue.
//
//   ZoratApi api(ZoratConnection(NormalizeZoratAddress(address)), {login, password}, caFile,
//                std::nullopt);
//   if (!api.CheckCredentials()) AskAgain();   // 401 and 403; other failures throw
#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error/error.h"
#include "http/curl/global_options.h"
#include "http/proxy/http_proxy_settings.h"
#include "http/transport/transport.h"

inline constexpr std::uint32_t kZoratUnauthorized = 0x640002;     // the 401 body's text
inline constexpr std::uint32_t kZoratServerError = 0x640003;      // 404, 503, unexpected
inline constexpr std::uint32_t kZoratJsonError = 0x640004;        // "Failed to parse json"
inline constexpr std::uint32_t kZoratNotActivated = 0x640005;     // 423
inline constexpr std::uint32_t kZoratAccessDenied = 0x640006;     // 403
inline constexpr std::uint32_t kZoratUnexpectedReply = 0x640008;  // a 401 body of wrong kinds

// The address without blanks around it and without one trailing '/' or '\', with
// "https://" in front when it names no scheme.
std::string NormalizeZoratAddress(const std::string& address);

// The address unchanged, port 443.
Http::TransportConnection ZoratConnection(const std::string& address);

// The origin of the cloud service's web console, sent as "Origin" (the named string
// "ConsoleOrigin").
std::string GetConsoleOrigin();

// New transport options verifying peer and host name: against a CA bundle file, or
// against the system's CA store.
std::shared_ptr<Http::Curl::GlobalOptions> MakeCaBundleOptions(const std::string& caFile);
std::shared_ptr<Http::Curl::GlobalOptions> MakeSystemCaOptions();

class ZoratApi {
 public:
  // An empty CA bundle path trusts the system's CA store; without a proxy record no proxy
  // is set. Throws what the option builders or the transport factory throw.
  ZoratApi(const Http::TransportConnection& connection,
           const Http::TransportCredentials& credentials, const std::string& caBundle,
           const std::optional<HttpProxySettings>& proxy);
  ZoratApi(const ZoratApi&) = delete;
  ZoratApi& operator=(const ZoratApi&) = delete;

  // Replaces the factory and the transport. A non-empty token is sent instead of the
  // credentials.
  void Initialize(const Http::TransportConnection& connection,
                  const Http::TransportCredentials& credentials, const Http::TransportToken& token,
                  const std::string& caBundle, const std::optional<HttpProxySettings>& proxy);

  // True when the service accepts the credentials, false for 401 and 403; any other
  // status of 400 or more throws its 0x64 error, a failed transfer the transport's error.
  bool CheckCredentials();

  // The body as JSON; 0x640004 "Failed to parse json: {0}." when it is not.
  static Json::Value ParseJson(const std::vector<std::uint8_t>& body);
  // Returns for a status below 400; otherwise throws the status's error with the
  // parameters "StatusCode" and "Body" and the caller's site.
  static void RaiseResponseError(const Http::TransportResult& result,
                                 const Common::ErrorSite& site);

  const std::string& Cookie() const { return cookie_; }

 private:
  std::unique_ptr<Http::TransportFactory> factory_;
  std::unique_ptr<Http::Transport> transport_;
  std::string cookie_;  // sent as "Cookie" when not empty
};

// A request for `path` with the module's headers ("Cookie" when the API holds one,
// "Origin") and a copy of `query`.
Http::TransportRequest MakeZoratRequest(const ZoratApi& api, const std::string& path,
                                        const std::map<std::string, std::string>& query);

// The text of a 401 body: "error" with its "error_description", an error object's "code"
// and "message", the two-factor text for code 1037, else "The login or password is
// incorrect.". A body that is not JSON throws 0x640004; a value of the wrong kind throws
// 0x640008 with "Response" (the body) at `site`, caused by 0x640004.
Common::String GetJsonErrorMsg(const std::string& body, const Common::ErrorSite& site);
