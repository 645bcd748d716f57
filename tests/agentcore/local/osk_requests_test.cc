/*
 * Calls the request builders with fixed arguments and compares the method, path, header lines and
 * body of the returned OskRequest; nothing is sent. Bodies and encoded values are compared as
 * exact text, so a change in member order, escaping or spacing fails a test. The registration
 * tests check the body and the authorization texts on their own first, then the complete requests
 * that contain them.
 */
#include "agentcore/local/osk_requests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agentcore/crypto/base64_text.h"

namespace {

using ::testing::ElementsAre;

// The empty braces zero the fields, so a test starts from unset options and fills in just what it
// needs.
osk_register_info Options(const char* server) {
  osk_register_info options{};
  options.server = server;
  return options;
}

TEST(TokenRequests, FormValuesArePercentEncoded) {
  const Osk::OskRequest plain = Osk::BuildClientCredentialsTokenRequest("id", "s", "");
  EXPECT_EQ(plain.method, "POST");
  EXPECT_EQ(plain.path, "/idp/token");
  EXPECT_TRUE(plain.headerLines.empty());
  EXPECT_EQ(plain.body, "grant_type=client_credentials&client_id=id&client_secret=s");
  // A raw & would start a new form field and a raw + would be read as a space, so p&q+r= has to
  // become p%26q%2Br%3D. The scope field appears here but is left out above, where the scope is
  // empty.
  EXPECT_EQ(Osk::BuildClientCredentialsTokenRequest("a b", "p&q+r=", "x:y").body,
            "grant_type=client_credentials&client_id=a%20b&client_secret=p%26q%2Br%3D"
            "&scope=x%3Ay");
  // The grant type is fixed text and keeps its colons, while the assertion is encoded: its +
  // becomes %2B and its dot stays.
  EXPECT_EQ(Osk::BuildJwtBearerTokenRequest("t.k+n", "").body,
            "grant_type=urn:ietf:params:oauth:grant-type:jwt-bearer&assertion=t.k%2Bn");
  EXPECT_EQ(Osk::BuildJwtBearerTokenRequest("t", "s").body,
            "grant_type=urn:ietf:params:oauth:grant-type:jwt-bearer&assertion=t&scope=s");
}

TEST(ServiceRequests, MethodsPathsAndHeaders) {
  struct Case {
    Osk::OskRequest request;
    const char* method;
    const char* path;
    std::vector<std::string> headers;
  };
  const std::string bearer = "Authorization: Bearer tok";
  // An empty forward token still yields its header line, which then ends in the space after
  // Bearer. With an empty fourth argument the user credentials take the Basic form, the Base64 of
  // u:p.
  const Case cases[] = {
      {Osk::BuildClientsRequest(), "POST", "/idp/clients", {}},
      {Osk::BuildEnvRequest(), "GET", "/api/agent/v1/env", {}},
      {Osk::BuildUnitEnvRequest("installer"), "GET", "/api/agent/v1/env?unit=installer", {}},
      {Osk::BuildStatusRequest("tok"), "GET", "/api/agent/v1/status", {bearer}},
      {Osk::BuildServerIdRequest("tok"), "GET", "/api/agent/v1/id", {bearer}},
      {Osk::BuildGetRegistrationRequest("tok"), "GET", "/api/agent/v1/registration", {bearer}},
      {Osk::BuildGetZmqGatewayRequest("tok"), "GET", "/api/agent/v1/registration/zmq", {bearer}},
      {Osk::BuildUnregisterRequest("tok", false),
       "DELETE",
       "/api/agent/v1/registration?force=false",
       {bearer}},
      {Osk::BuildUnregisterTokenRequest("tok", "", true),
       "DELETE",
       "/api/agent/v1/registration?force=true",
       {bearer, "X-Forward-Authorization: Bearer "}},
      {Osk::BuildUnregisterUserCredentialsRequest("tok", "u", "p", "", true),
       "DELETE",
       "/api/agent/v1/registration?force=true",
       {bearer, "X-Forward-Authorization: Basic " + Osk::Base64Encode("u:p")}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.request.method, c.method) << c.path;
    EXPECT_EQ(c.request.path, c.path);
    // Compares whole lists, so an extra, missing or reordered header line fails too.
    EXPECT_EQ(c.request.headerLines, c.headers) << c.path;
    EXPECT_EQ(c.request.body, "") << c.path;
    EXPECT_FALSE(c.request.overSocket);
  }
}

TEST(ServiceRequests, UnitReadyAndProxyBodies) {
  // 65535 is the highest port number and must not turn negative or be cut. The slashes in this
  // body stay plain, unlike the escaped ones in the registration bodies, and no length line is
  // added.
  const Osk::OskRequest ready = Osk::BuildUnitReadyRequest("127.0.0.1", 65535, "installer", "tok");
  EXPECT_EQ(ready.method, "PUT");
  EXPECT_EQ(ready.path, "/api/agent/v1/units/installer");
  EXPECT_EQ(ready.body, R"({"location":"http://127.0.0.1:65535"})");
  EXPECT_THAT(ready.headerLines, ElementsAre("Authorization: Bearer tok"));
  // A null proxy sends an empty object, 2 bytes long, rather than no body.
  const Osk::OskRequest none = Osk::BuildSetProxyRequest("tok", nullptr);
  EXPECT_EQ(none.body, "{}");
  EXPECT_THAT(none.headerLines,
              ElementsAre("Authorization: Bearer tok", "Content-Length: 2", "Expect:"));
  osk_http_proxy_t* proxy = osk_http_proxy_new("p:3128", nullptr, "a,b");
  const Osk::OskRequest set = Osk::BuildSetProxyRequest("tok", proxy);
  // Freed before the checks, so the request has to hold its own copies of the proxy texts.
  osk_http_proxy_free(proxy);
  EXPECT_EQ(set.method, "POST");
  EXPECT_EQ(set.path, "/api/agent/v1/env/proxy");
  EXPECT_EQ(set.body, R"({"http":"p:3128","https":"","noProxy":"a,b"})");
  EXPECT_EQ(set.headerLines[1], "Content-Length: " + std::to_string(set.body.size()));
}

TEST(RegistrationRequests, BodiesHaveTheirMembersInByteOrder) {
  osk_register_info options = Options("https://cloud.example");
  // With just the server set, clusterId and tenantId are still written as empty texts, while
  // deploymentTag, oauthClientSecret, origin and zmqClient are left out. A server_type of 0 gives
  // cloud true; the 1 set below gives false.
  EXPECT_EQ(Osk::RegistrationBody(&options),
            R"({"clean":false,"cloud":true,"clusterId":"","server":"https:\/\/cloud.example",)"
            R"("tenantId":""})");
  options.server_type = 1;
  options.clean = 1;
  options.zmq_public_key = "zk";
  options.tenant_id = "t";
  options.cluster_id = "c";
  // Empty is not the same as null: deploymentTag is now written with an empty value, but was
  // absent above.
  options.deployment_tag = "";
  options.oauth_client_secret = "os";
  options.origin = "o";
  EXPECT_EQ(Osk::RegistrationBody(&options),
            R"({"clean":true,"cloud":false,"clusterId":"c","deploymentTag":"",)"
            R"("oauthClientSecret":"os","origin":"o","server":"https:\/\/cloud.example",)"
            R"("tenantId":"t","zmqClient":{"publicKey":"zk"}})");
  EXPECT_EQ(Osk::RegistrationBody(nullptr), "{}");
}

TEST(RegistrationRequests, ForwardAuthorizations) {
  // The texts are joined by colons without escaping, so u:x and p:w give u:x:p:w. A third text
  // that is not empty is appended the same way and changes the scheme from Basic to Totp.
  EXPECT_EQ(Osk::UserCredentialsAuthorization("u:x", "p:w", ""),
            "Basic " + Osk::Base64Encode("u:x:p:w"));
  EXPECT_EQ(Osk::UserCredentialsAuthorization("u", "p", "123456"),
            "Totp " + Osk::Base64Encode("u:p:123456"));
  EXPECT_EQ(Osk::BearerAuthorization(""), "Bearer ");
  // The JSON goes into the header as it is, not as Base64. An empty user ID leaves userId out
  // instead of writing an empty one.
  EXPECT_EQ(Osk::RefreshTokenAuthorization("r", "c", "", "https://s"),
            R"(RefreshToken {"clientId":"c","refreshToken":"r","serverUrl":"https:\/\/s"})");
  EXPECT_EQ(Osk::RefreshTokenAuthorization("r", "c", "u", "s"),
            R"(RefreshToken {"clientId":"c","refreshToken":"r","serverUrl":"s","userId":"u"})");
}

TEST(RegistrationRequests, PutAndEnrollmentCarryLengthAndAnEmptyExpect) {
  const osk_register_info options = Options("srv");
  const Osk::OskRequest put = Osk::BuildRegisterTokenRequest("tok", "reg", options);
  EXPECT_EQ(put.method, "PUT");
  EXPECT_EQ(put.path, "/api/agent/v1/registration");
  // The order counts: the client's own authorization, the forwarded one, then the length taken
  // from the body.
  EXPECT_THAT(put.headerLines,
              ElementsAre("Authorization: Bearer tok", "X-Forward-Authorization: Bearer reg",
                          "Content-Length: " + std::to_string(put.body.size()), "Expect:"));
  const Osk::OskRequest refresh = Osk::BuildRefreshRegistrationRequest("tok");
  EXPECT_EQ(refresh.body, "{}");
  EXPECT_THAT(refresh.headerLines,
              ElementsAre("Authorization: Bearer tok", "Content-Length: 2", "Expect:"));
  // The enrollment token travels in the body, so there is no forwarded authorization line. The
  // body has 24 bytes up to the end of the token's value and 16 after it, which gives the length
  // of 40.
  const Osk::OskRequest enroll = Osk::BuildRegisterEnrollmentTokenRequest("tok", "et", "srv");
  EXPECT_EQ(enroll.path, "/api/agent/v1/enrollment");
  EXPECT_EQ(enroll.body, R"({"enrollment_token":"et","server":"srv"})");
  EXPECT_THAT(enroll.headerLines,
              ElementsAre("Authorization: Bearer tok", "Content-Length: 40", "Expect:"));
}

}  // namespace
