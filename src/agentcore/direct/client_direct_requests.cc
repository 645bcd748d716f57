// The direct cloud client's requests: the one request path, the two token grants and their
// answer, the token operations, Execute with its one rerun after a 401, the caller's own
// requests and the reachability test.
#include <picojson.h>

#include <algorithm>
#include <limits>

#include "agentcore/capi/copy_out.h"
#include "agentcore/curl/curl_request.h"
#include "agentcore/direct/client_direct.h"
#include "agentcore/direct/direct_answers_impl.h"
#include "agentcore/error/error_codes.h"
#include "agentcore/error/osk_exception.h"
#include "agentcore/error/osk_log.h"
#include "agentcore/util/json_fields.h"
#include "agentcore/util/masked_body.h"

namespace Osk {
namespace {

// Carries the client's HTTP traffic. The requests go through PerformRequest, which takes a
// snapshot of the transport settings and borrows a handle from pool_. The password and
// client-credential grants post a form and share ParseTokenResponse; GetAuthToken and RefreshToken
// store the token they get. HttpRoundtrip wraps a caller's request in Execute, which on a 401
// refreshes the token and runs the request again. These methods copy what they need of
// registration_ under mutex_ and release the lock before using the network.
constexpr const char* kFormContentType = "Content-Type: application/x-www-form-urlencoded";

// Lets a log line tell whether a secret is set without showing it.
const char* Mark(const std::string& text) { return text.empty() ? "-" : "+"; }

bool HasLineStartingWith(const std::vector<std::string>& lines, const char* start) {
  return std::any_of(lines.begin(), lines.end(),
                     [start](const std::string& line) { return line.starts_with(start); });
}

[[noreturn]] void BadTokenAnswer(const std::string& text) {
  throw OskErrorException(Code::kBadResponse, text);
}

}  // namespace

// verify is the master switch: with it off, both checks are off whatever verifyHost and verifyPeer
// say.
ClientDirect::Transport ClientDirect::TransportSettings() {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  return {EffectiveProxy(), tls_.verify && tls_.verifyHost, tls_.verify && tls_.verifyPeer};
}

OskResponse ClientDirect::PerformRequest(const std::string& method, const std::string& url,
                                         const std::vector<std::string>& headerLines,
                                         const std::string& body, std::int64_t timeoutMs) {
  // The settings are copied before a handle is borrowed: a borrower waiting for a handle
  // must not hold the client lock that a handle's holder may still need.
  const Transport transport = TransportSettings();
  BorrowedHandle handle = pool_.Borrow();
  return Perform(handle, transport.proxy, transport.verifyHost, transport.verifyPeer, method, url,
                 headerLines, body, timeoutMs);
}

AccessToken ClientDirect::RequestPasswordToken(const std::string& server, bool cloud,
                                               const std::string& user, const std::string& password,
                                               const std::string& totpCode,
                                               const std::string& origin) {
  std::vector<std::string> headers{kFormContentType};
  if (!origin.empty()) headers.push_back("Origin: " + origin);
  // User and password are escaped so that an '&' or '=' in them does not start a new form field.
  std::string body = "grant_type=password&username=" + EscapeFormValue(user) +
                     "&password=" + EscapeFormValue(password);
  if (!totpCode.empty()) body += "&totp_code=" + EscapeFormValue(totpCode);
  const std::string url = server + (cloud ? "/api/2/idp/token" : "/idp/token");
  const OskResponse response = PerformRequest("POST", url, headers, body, 0);
  CheckSecretAnswerStatus(response);
  return ParseTokenResponse(response.body);
}

// Takes the idp address of a registration as the server, so the path has no cloud variant as in
// the password grant. An empty scope leaves the field out instead of sending it blank.
AccessToken ClientDirect::RequestClientToken(const std::string& server, const std::string& clientId,
                                             const std::string& clientSecret,
                                             const std::string& scope) {
  std::string body = "grant_type=client_credentials&client_id=" + EscapeFormValue(clientId) +
                     "&client_secret=" + EscapeFormValue(clientSecret);
  if (!scope.empty()) body += "&scope=" + EscapeFormValue(scope);
  const OskResponse response =
      PerformRequest("POST", server + "/idp/token", {kFormContentType}, body, 0);
  CheckSecretAnswerStatus(response);
  return ParseTokenResponse(response.body);
}

AccessToken ClientDirect::ParseTokenResponse(const std::string& body) {
  picojson::value value;
  const std::string error = ReadJson(value, body);
  // The body may carry the token: only its masked form, and the parser's error without
  // the part of the body it quotes, appear in the texts.
  if (!error.empty() || !value.is<picojson::object>()) {
    BadTokenAnswer("can't parse json '" + QuoteAnswer(body, true) +
                   "': " + ParseErrorWithoutInput(error));
  }
  const picojson::object& object = value.get<picojson::object>();
  const auto text = [&](const char* name) {
    const std::string* found = FindText(object, name);
    if (found == nullptr) {
      BadTokenAnswer(std::string("can't find '") + name + "' field in json '" +
                     QuoteAnswer(body, true) + "'");
    }
    return found;
  };
  const std::string* type = text("token_type");
  const std::string* token = text("access_token");
  const auto expires = object.find("expires_in");
  // Needs a whole JSON number: 3600 is accepted, while 3600.5 or a quoted "3600" is refused.
  if (expires == object.end() || !expires->second.is<std::int64_t>()) {
    BadTokenAnswer("can't find 'expires_in' field in json '" + QuoteAnswer(body, true) + "'");
  }
  // Bounds the seconds so that the multiplication by 1'000'000'000 fits 64 bits: 2147483647 gives
  // about 2.1e18, under the limit of about 9.2e18. The result is a point on the steady clock, so
  // 3600 expires 3.6e12 ns from now and a negative value is already past.
  const std::int64_t seconds = std::clamp<std::int64_t>(expires->second.get<std::int64_t>(),
                                                        std::numeric_limits<std::int32_t>::min(),
                                                        std::numeric_limits<std::int32_t>::max());
  return {*type, *token, SteadyNowNs() + seconds * 1'000'000'000};
}

// Requests a new token on every call and does not look at a stored one. The token is stored before
// the copy, so it is kept even if copying to the buffer throws.
void ClientDirect::GetAuthToken(char* buffer, const std::string& scope, std::size_t size,
                                std::size_t* needed) {
  RegistrationData client;
  {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    client = registration_;
  }
  if (client.idpAddress.empty()) throw OskErrorException(Code::kNotRegistered, std::string());
  const AccessToken token =
      RequestClientToken(client.idpAddress, client.clientId, client.clientSecret, scope);
  StoreToken(token);
  CopyStringOut(token.accessToken, buffer, size, needed);
}

// Returns an empty string where GetAuthToken throws, when there is no idp address. Execute ignores
// the returned token and relies on StoreToken: the rerun in HttpRoundtrip reads it back through
// GetCachedAccessToken.
std::string ClientDirect::RefreshToken() {
  RegistrationData client;
  {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    client = registration_;
  }
  if (client.idpAddress.empty()) return std::string();
  const AccessToken token =
      RequestClientToken(client.idpAddress, client.clientId, client.clientSecret, "");
  StoreToken(token);
  LogLine("RefreshToken", "idp=" + client.idpAddress + " id=" + Mark(client.clientId) + " secret=" +
                              Mark(client.clientSecret) + " token=" + Mark(token.accessToken));
  return token.accessToken;
}

// The action must be fit to run twice. Only an OskErrorException with HTTP status 401 leads to a
// rerun, and there is just one: a second 401 reaches the caller, as does whatever RefreshToken
// throws.
void ClientDirect::Execute(const std::function<void()>& action, const RetryPolicy&) {
  if (!action) throw std::bad_function_call();
  try {
    action();
  } catch (const OskErrorException& e) {
    if (e.HttpStatus() != 401) throw;
    OskLog(kLogWarning, "failed to perform request: Unauthorized (401). ", e.what());
    OskLog(kLogWarning, "refreshing token and try one more time...");
    RefreshToken();
    action();
  }
}

std::unique_ptr<OskResponse> ClientDirect::HttpRoundtrip(const OskRequest& request,
                                                         bool serviceErrors) {
  std::string server;
  {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    server = registration_.serverAddress;
  }
  if (server.empty()) throw OskErrorException(Code::kNotRegistered, "ostrel is not registered");
  const bool addAuthorization = !HasLineStartingWith(request.headerLines, "Authorization:");
  const bool addExpect = (request.method == "PUT" || request.method == "POST") &&
                         !HasLineStartingWith(request.headerLines, "Expect:");
  OskResponse result;
  try {
    Execute(
        [&] {
          // Built afresh in each run, so that the rerun after a 401 does not carry the refused
          // token's line beside the new one.
          std::vector<std::string> lines = request.headerLines;
          if (addAuthorization) {
            std::string token = GetCachedAccessToken();
            if (token.empty()) token = RefreshToken();
            lines.push_back("Authorization: Bearer " + token);
          }
          // libcurl drops a header given without a value, so a PUT or POST goes out without
          // waiting for '100 Continue', unless the caller set an Expect line.
          if (addExpect) lines.push_back("Expect: ");
          result = PerformRequest(request.method, JoinUrl(server, request.path), lines,
                                  request.body, request.timeoutMs);
          CheckResponseStatus(result);
        },
        RetryPolicy());
  } catch (const OskErrorException& e) {
    // result is assigned before CheckResponseStatus throws, so a 404 can be swallowed here and
    // returned as an ordinary response. An error with status 0 has no HTTP answer to return and is
    // passed on, as are agent core errors when serviceErrors is set.
    if (e.HttpStatus() == 0 || (serviceErrors && IsAgentCoreError(e))) throw;
  }
  return std::make_unique<OskResponse>(std::move(result));
}

// Only a 200 counts as reachable; a 204 gives false too. A failed transfer is logged and also
// answers false, while a missing registration and other exceptions reach the caller. The second
// field is false on both paths.
UpstreamStatus ClientDirect::GetUpstreamStatus() {
  std::string server;
  bool cloud = false;
  {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    server = registration_.serverAddress;
    cloud = registration_.isCloud;
  }
  if (server.empty()) throw OskErrorException(Code::kNotRegistered, "ostrel is not registered");
  const std::string url = JoinUrl(server, cloud ? ".ping" : "idp/authorize");
  try {
    return {PerformRequest("HEAD", url, {}, std::string(), 0).status == 200, false};
  } catch (const Curl::Exception& e) {
    OskLog(kLogInfo, "the registration server cannot be reached: ", e.what());
    return {false, false};
  }
}

}  // namespace Osk
