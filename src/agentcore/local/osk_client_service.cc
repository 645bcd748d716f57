// The local-service client's operations on the service itself: identifier, location,
// status, readiness, environment, proxy, the caller's own requests and the abort.
#include "agentcore/capi/copy_out.h"
#include "agentcore/curl/curl_request.h"
#include "agentcore/error/error_codes.h"
#include "agentcore/error/osk_log.h"
#include "agentcore/local/osk_client.h"
#include "agentcore/local/osk_requests.h"

namespace Osk {
namespace {

// A copy of the caller's request with what it lacks: the token, and for PUT and POST an
// empty "Expect" line.
OskRequest CompleteRequest(OskClient& client, const OskRequest& request, bool addAuthorization,
                           bool addExpect) {
  // Completing a copy leaves the caller's request untouched and starts each attempt from the
  // original lines; otherwise retries would pile up Authorization lines with old tokens.
  OskRequest completed = request;
  if (addAuthorization) {
    OskLog(kLogDebug, "auth header is not present and will be added automatically");
    completed.headerLines.push_back(std::string("Authorization") + ": " + "Bearer " +
                                    client.GetCachedAccessToken());
  }
  if (addExpect) {
    OskLog(kLogDebug, "Expect header has to be present and will be added automatically");
    // Gives a line with nothing after the colon. In a libcurl header list, such a line keeps
    // libcurl from adding its own "Expect: 100-continue".
    completed.headerLines.push_back(std::string("Expect") + ": " + "");
  }
  return completed;
}

}  // namespace

void OskClient::VerifyAuthToken(const char*, std::size_t, osk_scope_callback_t, void*) {
  throw NotImplementedException("VerifyAuthToken");
}

// The body is dropped; getting a 2xx answer is the whole test.
void OskClient::Ping() { PerformWithRetries(BuildStatusRequest(GetCachedAccessToken())); }

void OskClient::NotifyReady(const std::string& host, std::uint16_t port) {
  const std::string token = GetCachedAccessToken();
  const std::string unit = connection_->GetUnitName();
  PerformWithRetries(BuildUnitReadyRequest(host, port, unit, token));
}

void OskClient::GetServerLocation(char* buffer, std::size_t size, std::size_t* needed) {
  // Sends no request: it reports the location the connection holds, which a reconnect refreshes.
  CopyStringOut(connection_->GetLocation(), buffer, size, needed);
}

void OskClient::GetServerId(char* buffer, std::size_t size, std::size_t* needed) {
  const std::string body = Exchange(&BuildServerIdRequest);
  CopyStringOut(ParseServerId(body), buffer, size, needed);
}

std::unique_ptr<OskResponse> OskClient::HttpRoundtrip(const OskRequest& request,
                                                      bool serviceErrors) {
  // Worked out once from the caller's request, as the attempts change just their own copies.
  const bool addAuthorization = request.LacksAuthorization();
  const bool addExpect =
      (request.method == "PUT" || request.method == "POST") && request.LacksExpect();
  OskResponse result;
  try {
    Execute(
        [&] {
          // Assigned before the status check, so the response outlives the exception that the
          // check throws.
          result = addAuthorization || addExpect ? connection_->PerformRequest(CompleteRequest(
                                                       *this, request, addAuthorization, addExpect))
                                                 : connection_->PerformRequest(request);
          // Turns a bad status into an exception, which is what Execute needs to retry or to
          // refresh the token.
          CheckResponseStatus(result);
        },
        SelectRetryPolicy(*this, &request));
  } catch (const OskErrorException& e) {
    // Status 0 means there is no HTTP answer to hand over, so the error goes on. An error with a
    // status, say 404, is dropped and the caller gets that response, unless serviceErrors is set
    // and the error is the agent core's own.
    if (e.HttpStatus() == 0 || (serviceErrors && IsAgentCoreError(e))) throw;
  }
  return std::make_unique<OskResponse>(std::move(result));
}

void OskClient::AbortAll() {
  // Both calls are needed: an operation may be inside a request or waiting between two attempts.
  connection_->AbortAll();
  RetryWaits().AbortAll();
}

UnitEnvironmentHandle OskClient::GetUnitEnv() {
  const std::string unit = connection_->GetUnitName();
  // Asked for without an access token, so no client credentials are needed. An empty or "null"
  // body yields five empty texts.
  const UnitEnvironmentTexts texts = ParseUnitEnvironment(
      Exchange([&](const std::string&) { return BuildUnitEnvRequest(unit); }, false));
  // The handle takes ownership before the texts are copied, so that a copy that throws does not
  // leak the structure.
  UnitEnvironmentHandle environment(new UnitEnvironment);
  environment->workingDirectory = DupCString(texts.workingDirectory);
  environment->libraryDirectory = DupCString(texts.libraryDirectory);
  environment->logDirectory = DupCString(texts.logDirectory);
  environment->tempDirectory = DupCString(texts.tempDirectory);
  environment->configDirectory = DupCString(texts.configDirectory);
  return environment;
}

ProxyRecord OskClient::GetProxyConfig() {
  const ProxyTexts texts =
      ParseProxyConfig(Exchange([](const std::string&) { return BuildEnvRequest(); }, false));
  ProxyRecord record(
      osk_http_proxy_new(texts.http.c_str(), texts.https.c_str(), texts.noProxy.c_str()));
  // A null result is reported as lack of memory, so callers get a usable record or an exception.
  if (!record) throw std::bad_alloc();
  return record;
}

void OskClient::SetProxyConfig(const osk_http_proxy_t& proxy) {
  Exchange([&](const std::string& token) { return BuildSetProxyRequest(token, &proxy); });
}

UpstreamStatus OskClient::GetUpstreamStatus() {
  // Without an "upstream" object in the answer this throws kNotRegistered instead of reporting an
  // offline state.
  return ParseUpstreamStatus(Exchange(&BuildStatusRequest));
}

}  // namespace Osk
