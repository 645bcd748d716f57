// The inside of the libcurl transport: the transport with its share object, the state of
// one request, the URL join, the header check and the header reader (the redirect guard,
// which the agent-core client's requests share, is in redirect_guard.h).
#pragma once

#include <curl/curl.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "http/curl/curl_handles_impl.h"
#include "http/curl/global_options.h"
#include "http/curl/redirect_guard.h"
#include "http/transport/transport.h"

namespace Http::Curl {

// The address and the path meet at exactly one '/'; the query follows escaped, in key
// order ("?a=1%262&b=x%20y"). Throws 0x2470008 when libcurl cannot escape.
std::string BuildRequestUrl(CURL* handle, const std::string& address, const std::string& path,
                            const std::map<std::string, std::string>& query);

// One received header line into the result's headers: "Set-Cookie" values (names without
// case) each end in ';', another name seen again gets ", " and the value added to the
// entry first made under the name as first received. Status lines and lines without ':'
// are skipped.
void CollectHeaderLine(std::string_view line, std::map<std::string, std::string>& headers);

// Everything libcurl points at during one transfer lives here until the verb returns.
struct RequestScope {
  std::shared_ptr<CURL> handle;
  std::vector<std::uint8_t> body;
  std::string login;
  std::string password;
  HeaderList headers;
  MimePtr form;
  std::array<char, CURL_ERROR_SIZE> errorBuffer{};
  std::string url;
  std::int32_t port = 0;
  std::string server;
  const char* method = "";
  TransportResult result;
  TransportRequest::CompletionCallback onComplete;
  bool collectTimings = false;
  TransportRequest::ProgressCallback onProgress;
  bool originBound = false;
  RedirectGuard redirects;
  // Bytes of header lines and body received so far, against the limit of the options.
  std::uint64_t received = 0;
  std::uint64_t maxResponseBytes = GlobalOptions::kDefaultMaxResponseBytes;
  bool tooLarge = false;
};

// Throws 0x2470009 when a header name or value, the token or its scheme holds a CR, an
// LF or a NUL byte: sent as they are, they would add header lines of their own.
void CheckHeaderText(std::string_view what, std::string_view text);

class TransportWithSharedCaches final : public Http::Transport {
 public:
  TransportWithSharedCaches(std::shared_ptr<GlobalOptions> options,
                            const TransportConnection& connection, Common::String login,
                            Common::String password, std::string scheme, std::string token);
  ~TransportWithSharedCaches() override;

  TransportResult Head(const TransportRequest& request) override;
  TransportResult Get(const TransportRequest& request) override;
  TransportResult Post(const TransportRequest& request) override;
  TransportResult PostFile(const TransportRequest& request, const TransportFile& file) override;
  TransportResult Put(const TransportRequest& request) override;
  TransportResult Delete(const TransportRequest& request) override;
  TransportResult Patch(const TransportRequest& request) override;

 private:
  // Sets the verb's own options on the new handle of `scope`.
  using VerbSetup = void (*)(RequestScope& scope, const void* context);

  TransportResult Run(const char* method, const TransportRequest& request, bool sendsBody,
                      VerbSetup setup, const void* context = nullptr);
  TransportResult PrepareRequest(RequestScope& scope, const TransportRequest& request,
                                 bool sendsBody);
  void SetRequestOptions(RequestScope& scope, const TransportRequest& request, bool sendsBody);
  TransportResult PerformRequest(RequestScope& scope);
  void InitShare();

  static void LockShare(CURL* handle, curl_lock_data data, curl_lock_access access,
                        void* user) noexcept;
  static void UnlockShare(CURL* handle, curl_lock_data data, void* user) noexcept;

  std::shared_ptr<GlobalOptions> options_;
  std::string address_;
  std::int32_t port_;
  Common::String login_;
  Common::String password_;
  std::string scheme_;
  std::string token_;
  CURLSH* share_ = nullptr;
  // One per libcurl lock-data kind 1..7 (share, cookie, DNS, TLS session, connection,
  // public suffix list, HSTS), kind k at index k - 1.
  std::array<std::mutex, 7> locks_;
};

}  // namespace Http::Curl
