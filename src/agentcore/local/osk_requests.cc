/*
 * Turns call arguments into OskRequest values and sends nothing itself. A builder starts from
 * MakeRequest, or from MakeAuthorized when an access token is needed, and then adds its body and
 * further header lines. Registration and its removal narrow down to BuildPutRegistrationRequest
 * and BuildDeleteRegistrationRequest; the variants for a user, a token or a refresh token differ
 * in the forward authorization text they compute first. No state is kept between calls, so the
 * caller passes the access token in each time.
 */
#include "agentcore/local/osk_requests.h"

#include <picojson.h>

#include "agentcore/crypto/base64_text.h"
#include "agentcore/curl/curl_request.h"

namespace Osk {
namespace {

// Leaves the body and the header lines as OskRequest's defaults; a builder that returns this
// result unchanged sends no authorization line.
OskRequest MakeRequest(const char* method, std::string path) {
  OskRequest request;
  request.method = method;
  request.path = std::move(path);
  return request;
}

std::string BearerLine(const std::string& accessToken) {
  return "Authorization: Bearer " + accessToken;
}

// The bearer line is the first one pushed here, so lines a builder adds later, such as the forward
// authorization or the length, come behind it.
OskRequest MakeAuthorized(const char* method, std::string path, const std::string& token) {
  OskRequest request = MakeRequest(method, std::move(path));
  request.headerLines.push_back(BearerLine(token));
  return request;
}

// The body with the length and the empty "Expect:" the service wants behind a PUT or POST.
void SetBody(OskRequest& request, std::string body) {
  // The parameter is moved from here, so the length below must be read from request.body; it
  // counts bytes, not characters, as the header needs. The body must not be changed after this
  // call, or the length would no longer match it.
  request.body = std::move(body);
  request.headerLines.push_back("Content-Length: " + std::to_string(request.body.size()));
  // libcurl takes a custom line of a name and a bare colon as an order to leave that header out,
  // which keeps it from waiting for a "100 Continue" before a larger body.
  request.headerLines.push_back("Expect:");
}

// The C records may hold null pointers, and building a std::string from null is undefined; here
// null becomes the empty text, so afterwards null and "" look the same.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

// "&scope=" and the encoded scope, for a scope that is not empty.
std::string ScopeField(const std::string& scope) {
  // The leading "&" means the result can only follow another form field. Scope "a&b" gives
  // "&scope=a%26b", while an empty scope adds nothing, not even the field's name.
  return scope.empty() ? std::string() : "&scope=" + EscapeFormValue(scope);
}

}  // namespace

OskRequest BuildClientsRequest() { return MakeRequest("POST", "/idp/clients"); }

OskRequest BuildClientCredentialsTokenRequest(const std::string& clientId,
                                              const std::string& clientSecret,
                                              const std::string& scope) {
  OskRequest request = MakeRequest("POST", "/idp/token");
  // The values are escaped one by one, before joining: an "&" or "=" inside a secret would
  // otherwise start a new field. The separators themselves must stay unescaped.
  request.body = "grant_type=client_credentials&client_id=" + EscapeFormValue(clientId) +
                 "&client_secret=" + EscapeFormValue(clientSecret) + ScopeField(scope);
  return request;
}

OskRequest BuildJwtBearerTokenRequest(const std::string& assertion, const std::string& scope) {
  OskRequest request = MakeRequest("POST", "/idp/token");
  // The assertion takes the place of the client id and secret, so neither is sent. The grant type
  // is a fixed text written as it stands; only the assertion and the scope pass through the
  // escaping.
  request.body = "grant_type=urn:ietf:params:oauth:grant-type:jwt-bearer&assertion=" +
                 EscapeFormValue(assertion) + ScopeField(scope);
  return request;
}

// Takes no access token, so the environment can be asked for before sign-on.
OskRequest BuildEnvRequest() { return MakeRequest("GET", "/api/agent/v1/env"); }

OskRequest BuildUnitEnvRequest(const std::string& unit) {
  return MakeRequest("GET", "/api/agent/v1/env?unit=" + unit);
}

OskRequest BuildStatusRequest(const std::string& accessToken) {
  return MakeAuthorized("GET", "/api/agent/v1/status", accessToken);
}

OskRequest BuildServerIdRequest(const std::string& accessToken) {
  return MakeAuthorized("GET", "/api/agent/v1/id", accessToken);
}

OskRequest BuildUnitReadyRequest(const std::string& host, std::uint16_t port,
                                 const std::string& unit, const std::string& accessToken) {
  OskRequest request = MakeAuthorized("PUT", "/api/agent/v1/units/" + unit, accessToken);
  // Port 8080 is written as the digits "8080" behind the host and a colon. The body is assigned
  // directly instead of through SetBody, so the bearer line is the only header line set here.
  request.body = "{\"location\":\"http://" + host + ":" + std::to_string(port) + "\"}";
  return request;
}

OskRequest BuildSetProxyRequest(const std::string& accessToken, const osk_http_proxy_t* proxy) {
  OskRequest request = MakeAuthorized("POST", "/api/agent/v1/env/proxy", accessToken);
  picojson::object body;
  // With a record all three members are written, null ones as empty texts: a record with just http
  // set to "p:1" gives {"http":"p:1","https":"","noProxy":""}. Without a record the object stays
  // empty.
  if (proxy != nullptr) {
    body["http"] = picojson::value(Text(proxy->http));
    body["https"] = picojson::value(Text(proxy->https));
    body["noProxy"] = picojson::value(Text(proxy->no_proxy));
  }
  SetBody(request, picojson::value(body).serialize(false));
  return request;
}

std::string UserCredentialsAuthorization(const std::string& user, const std::string& password,
                                         const std::string& totpCode) {
  // The code decides both the scheme and the number of joined parts: user "ann" with password "pw"
  // encodes "ann:pw" under Basic, and with code "123456" it encodes "ann:pw:123456" under Totp.
  // The scheme word stays outside the Base64.
  if (totpCode.empty()) return "Basic " + Base64Encode(user + ":" + password);
  return "Totp " + Base64Encode(user + ":" + password + ":" + totpCode);
}

std::string BearerAuthorization(const std::string& token) { return "Bearer " + token; }

std::string RefreshTokenAuthorization(const std::string& refreshToken, const std::string& clientId,
                                      const std::string& userId, const std::string& serverUrl) {
  picojson::object object;
  object["clientId"] = picojson::value(clientId);
  object["refreshToken"] = picojson::value(refreshToken);
  object["serverUrl"] = picojson::value(serverUrl);
  // The user id is the only optional member; an empty one is left out, while the other three are
  // written even when empty.
  if (!userId.empty()) object["userId"] = picojson::value(userId);
  // The JSON goes into a header line as it is, without Base64. The compact form adds no line
  // breaks and picojson escapes those inside the values, so the text stays on one line.
  return "RefreshToken " + picojson::value(object).serialize(false);
}

std::string RegistrationBody(const osk_register_info* options) {
  picojson::object body;
  // BuildRefreshRegistrationRequest relies on this branch: null options are a valid input and give
  // a body without members.
  if (options == nullptr) return picojson::value(body).serialize(false);
  body["server"] = picojson::value(Text(options->server));
  // Server type 0 gives true, every other value false. This member and its four neighbours are
  // written for any options, with null texts turned into empty ones.
  body["cloud"] = picojson::value(options->server_type == 0);
  body["tenantId"] = picojson::value(Text(options->tenant_id));
  body["clusterId"] = picojson::value(Text(options->cluster_id));
  body["clean"] = picojson::value(options->clean != 0);
  // From here on a member is present only when its pointer is set. The test is for null, not for
  // emptiness, so "" is still sent as an empty text and differs from leaving the member out.
  if (options->zmq_public_key != nullptr) {
    picojson::object zmq;
    zmq["publicKey"] = picojson::value(std::string(options->zmq_public_key));
    body["zmqClient"] = picojson::value(zmq);
  }
  if (options->deployment_tag != nullptr) {
    body["deploymentTag"] = picojson::value(std::string(options->deployment_tag));
  }
  if (options->oauth_client_secret != nullptr) {
    body["oauthClientSecret"] = picojson::value(std::string(options->oauth_client_secret));
  }
  if (options->origin != nullptr) body["origin"] = picojson::value(std::string(options->origin));
  return picojson::value(body).serialize(false);
}

OskRequest BuildGetRegistrationRequest(const std::string& accessToken) {
  return MakeAuthorized("GET", "/api/agent/v1/registration", accessToken);
}

OskRequest BuildGetZmqGatewayRequest(const std::string& accessToken) {
  return MakeAuthorized("GET", "/api/agent/v1/registration/zmq", accessToken);
}

OskRequest BuildPutRegistrationRequest(const std::string& accessToken,
                                       const std::string& forwardAuthorization,
                                       const osk_register_info* options) {
  OskRequest request = MakeAuthorized("PUT", "/api/agent/v1/registration", accessToken);
  // Two credentials can travel together: the access token in "Authorization" and the
  // registration's own in this line. The test avoids a header with an empty value.
  if (!forwardAuthorization.empty()) {
    request.headerLines.push_back("X-Forward-Authorization: " + forwardAuthorization);
  }
  SetBody(request, RegistrationBody(options));
  return request;
}

OskRequest BuildRegisterUserCredentialsRequest(const std::string& accessToken,
                                               const std::string& user, const std::string& password,
                                               const std::string& totpCode,
                                               const osk_register_info& options) {
  // The options come by reference, so the pointer passed on is never null and the body carries the
  // full set of fixed members.
  return BuildPutRegistrationRequest(
      accessToken, UserCredentialsAuthorization(user, password, totpCode), &options);
}

OskRequest BuildRegisterTokenRequest(const std::string& accessToken, const std::string& token,
                                     const osk_register_info& options) {
  return BuildPutRegistrationRequest(accessToken, BearerAuthorization(token), &options);
}

OskRequest BuildRegisterRefreshTokenRequest(const std::string& accessToken,
                                            const std::string& refreshToken,
                                            const std::string& clientId, const std::string& userId,
                                            const std::string& serverUrl,
                                            const osk_register_info& options) {
  return BuildPutRegistrationRequest(
      accessToken, RefreshTokenAuthorization(refreshToken, clientId, userId, serverUrl), &options);
}

OskRequest BuildRefreshRegistrationRequest(const std::string& accessToken) {
  // Both the empty text and the null pointer carry meaning: the first drops the forward line, the
  // second yields the body without members.
  return BuildPutRegistrationRequest(accessToken, std::string(), nullptr);
}

OskRequest BuildRegisterEnrollmentTokenRequest(const std::string& accessToken,
                                               const std::string& enrollmentToken,
                                               const std::string& server) {
  // The enrollment token is sent inside the JSON body on a path of its own, not as a forward
  // authorization, so this builder does not go through BuildPutRegistrationRequest.
  OskRequest request = MakeAuthorized("PUT", "/api/agent/v1/enrollment", accessToken);
  picojson::object body;
  body["enrollment_token"] = picojson::value(enrollmentToken);
  body["server"] = picojson::value(server);
  SetBody(request, picojson::value(body).serialize(false));
  return request;
}

OskRequest BuildDeleteRegistrationRequest(const std::string& accessToken,
                                          const std::string& forwardAuthorization, bool force) {
  // The path is wrapped in std::string because adding two character pointers does not compile. The
  // flag is spelled out for false too, so the query is never without it.
  OskRequest request = MakeAuthorized(
      "DELETE", std::string("/api/agent/v1/registration?force=") + (force ? "true" : "false"),
      accessToken);
  if (!forwardAuthorization.empty()) {
    request.headerLines.push_back("X-Forward-Authorization: " + forwardAuthorization);
  }
  return request;
}

OskRequest BuildUnregisterUserCredentialsRequest(const std::string& accessToken,
                                                 const std::string& user,
                                                 const std::string& password,
                                                 const std::string& totpCode, bool force) {
  // Uses the same authorization text as the registering counterpart, so a change to
  // UserCredentialsAuthorization affects both directions.
  return BuildDeleteRegistrationRequest(
      accessToken, UserCredentialsAuthorization(user, password, totpCode), force);
}

OskRequest BuildUnregisterTokenRequest(const std::string& accessToken, const std::string& token,
                                       bool force) {
  return BuildDeleteRegistrationRequest(accessToken, BearerAuthorization(token), force);
}

OskRequest BuildUnregisterRequest(const std::string& accessToken, bool force) {
  // The empty text leaves the forward line out; the access token is then the only credential in
  // the request.
  return BuildDeleteRegistrationRequest(accessToken, std::string(), force);
}

}  // namespace Osk
