// The client functions of the plain-function interface: which client a handle gets, the
// argument checks of every function, and calls through them on both clients.
#include "agentcore/local/osk_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "agentcore/capi/client_factory.h"
#include "agentcore/capi/osk.h"
#include "agentcore/direct/client_direct.h"
#include "agentcore/error/error_record.h"
#include "support/agent_home.h"
#include "support/fake_agent_cloud.h"
#include "support/fake_ostrel_service.h"
#include "support/osk_log_capture.h"
#include "support/osk_settings.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using Owned = Osk::OwnedError;
using ::testing::HasSubstr;

struct Result {
  std::uint32_t code = 0;
  std::string message;
};

// Takes ownership of the error and frees it on return, after its message has been copied. A null
// error means success and becomes code 0 with an empty message, so tests can compare codes without
// looking at pointers.
Result Of(osk_error_t* error) {
  const Owned owned(error);
  if (!owned) return {};
  return {owned->code, owned->message != nullptr ? owned->message : ""};
}

// Gives each test its own settings, home directory and local service. The service is built from
// the home's path, so home_ has to be declared before service_; destruction runs the other way
// round and ends the service first.
class OskClientFunctions : public testing::Test {
 protected:
  // A client by osk_client_connect_sso; OST_SERVERLESS as given (none: unset).
  Osk::ClientHandle Connect(const std::optional<std::string>& serverless) {
    // In force only while connecting: the object is gone when Connect returns, so the tests rely
    // on the client being chosen at that moment.
    test_support::ScopedEnv env("OST_SERVERLESS", serverless);
    osk_client_t* client = nullptr;
    const Result result = Of(osk_client_connect_sso(&client));
    // An ASSERT cannot be used in a function that returns a value. After a failure the handle may
    // be empty, so a caller that looks into it should check it first.
    EXPECT_EQ(result.code, 0u) << result.message;
    return Osk::ClientHandle(client);
  }

  test_support::ScopedOskSettings settings_;
  test_support::AgentHome home_;
  test_support::FakeOstrelService service_{home_.path()};
};

TEST_F(OskClientFunctions, OstServerlessChoosesTheClient) {
  struct Case {
    std::optional<std::string> value;
    bool direct;
  };
  // A value that reads as a number other than zero selects the direct client, and leading blanks
  // do not matter. "abc", "00" and the empty text count as zero. 4294967296 is 2 to the power 32,
  // which would become 0 if it were cut to 32 bits.
  const Case cases[] = {{std::nullopt, false}, {"0", false}, {"", false},   {"abc", false},
                        {"00", false},         {"1", true},  {"  2", true}, {"4294967296", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    const Osk::ClientHandle handle = Connect(c.value);
    ASSERT_NE(handle, nullptr);
    // Both types are tested, so a client of some third type would fail in either kind of case.
    EXPECT_EQ(dynamic_cast<Osk::ClientDirect*>(handle->client.get()) != nullptr, c.direct);
    EXPECT_EQ(dynamic_cast<Osk::OskClient*>(handle->client.get()) != nullptr, !c.direct);
  }
  // Five of the eight cases expect the local client, and each of those signs on once. A sixth
  // request would mean that a direct client had also contacted the local service.
  EXPECT_EQ(service_.RequestsTo("POST", "/idp/clients").size(), 5u)
      << "only the local clients signed on";
}

TEST_F(OskClientFunctions, AFailedConnectionIsRetriedByTheReconnectPolicyAndStoresNothing) {
  osk_set_reconnect_policy(700, nullptr, nullptr);
  // No service listens at this path in the test's home, so the connection cannot succeed.
  Osk::GlobalSettings().socketPath = home_.File("no-service.sock");
  test_support::OskLogCapture log(2);
  // A marker that is not null and is not dereferenced. Finding it unchanged below shows that a
  // failed connection leaves the output alone and does not even set it to null.
  osk_client_t* client = reinterpret_cast<osk_client_t*>(0x1);
  const Result result = Of(osk_client_connect_sso(&client));
  EXPECT_EQ(result.code, 3u);
  EXPECT_THAT(result.message, HasSubstr("operation failed after"));
  EXPECT_EQ(client, reinterpret_cast<osk_client_t*>(0x1));
  EXPECT_THAT(log.Text(), HasSubstr("trying to connect using Single Sign On authorization"));
  EXPECT_THAT(log.Text(), ::testing::Not(HasSubstr("connection succeeded")));
}

// Runs a table of calls in two forms: one with a required argument missing, and one complete but
// on a handle that holds no client. The codes 1 and 6 tell a caller's mistake from an unusable
// handle.
TEST_F(OskClientFunctions, AbsentArgumentsAreCode1AndAnEmptyHandleCode6) {
  char buffer[16];
  std::size_t needed = 0;
  osk_bool_t flag = 0;
  osk_server_type type = 0;
  osk_register_info options{};
  options.server = "https://cloud.invalid";
  // The server stays null here, and a registration without a server counts as a missing argument.
  osk_register_info noServer{};
  osk_http_request_t* request = nullptr;
  ASSERT_EQ(osk_http_request_new("GET", "/x", nullptr, 0, &request), nullptr);
  osk_http_response_t* response = nullptr;
  osk_http_proxy_t* proxy = nullptr;
  osk_http_proxy_t* record = osk_http_proxy_new("", "", "");
  // A handle on the stack with no client in it. It must not be given to osk_client_free, which is
  // why the "free" row passes null.
  osk_client_t empty;
  osk_client_t* e = &empty;
  struct Case {
    const char* name;
    std::function<osk_error_t*()> absent;   // one required argument left out: code 1
    std::function<osk_error_t*()> onEmpty;  // everything given, a handle without a client: 6
  };
  // The rows vary which argument is missing: the handle, an input text, the buffer or the size.
  // Some nulls are allowed and so stay in the second call, such as the one after the handle in
  // get_auth_token. connect_sso and free have no second call, as neither can be tried on the empty
  // handle.
  const Case cases[] = {
      {"connect_sso", [] { return osk_client_connect_sso(nullptr); }, nullptr},
      {"free", [] { return osk_client_free(nullptr); }, nullptr},
      {"get_auth_token",
       [&] { return osk_client_get_auth_token(e, nullptr, nullptr, 16, &needed); },
       [&] { return osk_client_get_auth_token(e, nullptr, buffer, 16, &needed); }},
      {"get_global_auth_token",
       [&] { return osk_client_get_global_auth_token(e, "s", buffer, 16, nullptr); },
       [&] { return osk_client_get_global_auth_token(e, "s", buffer, 16, &needed); }},
      {"get_oauth2_id", [&] { return osk_client_get_oauth2_id(nullptr, buffer, 16, &needed); },
       [&] { return osk_client_get_oauth2_id(e, buffer, 16, &needed); }},
      {"get_oauth2_secret", [&] { return osk_client_get_oauth2_secret(e, nullptr, 16, &needed); },
       [&] { return osk_client_get_oauth2_secret(e, buffer, 16, &needed); }},
      {"verify_auth_token",
       [&] { return osk_client_verify_auth_token(e, nullptr, 0, nullptr, nullptr); },
       [&] { return osk_client_verify_auth_token(e, "a.b.c", 5, nullptr, nullptr); }},
      {"notify_ready", [&] { return osk_client_notify_ready(nullptr, "h", 1); },
       [&] { return osk_client_notify_ready(e, "h", 1); }},
      {"get_server_location",
       [&] { return osk_client_get_server_location(e, buffer, 16, nullptr); },
       [&] { return osk_client_get_server_location(e, buffer, 16, &needed); }},
      {"get_server_id", [&] { return osk_client_get_server_id(e, nullptr, 16, &needed); },
       [&] { return osk_client_get_server_id(e, buffer, 16, &needed); }},
      {"register_user_credentials",
       [&] { return osk_client_register_user_credentials(e, "u", "p", &noServer); },
       [&] { return osk_client_register_user_credentials(e, "u", "p", &options); }},
      {"register_token", [&] { return osk_client_register_token(e, nullptr, &options); },
       [&] { return osk_client_register_token(e, "t", &options); }},
      {"register_refresh_token",
       [&] { return osk_client_register_refresh_token(e, "r", "c", nullptr, nullptr, &options); },
       [&] { return osk_client_register_refresh_token(e, "r", "c", nullptr, "s", &options); }},
      {"refresh_registration", [&] { return osk_client_refresh_registration(nullptr); },
       [&] { return osk_client_refresh_registration(e); }},
      {"is_registered", [&] { return osk_client_is_registered(e, nullptr); },
       [&] { return osk_client_is_registered(e, &flag); }},
      {"registration_get_server_type",
       [&] { return osk_client_registration_get_server_type(nullptr, &type); },
       [&] { return osk_client_registration_get_server_type(e, &type); }},
      {"registration_get_server_address",
       [&] { return osk_client_registration_get_server_address(e, nullptr, 16, &needed); },
       [&] { return osk_client_registration_get_server_address(e, buffer, 16, &needed); }},
      {"registration_get_tenant_id",
       [&] { return osk_client_registration_get_tenant_id(e, buffer, 16, nullptr); },
       [&] { return osk_client_registration_get_tenant_id(e, buffer, 16, &needed); }},
      {"registration_get_tenant_uuid",
       [&] { return osk_client_registration_get_tenant_uuid(nullptr, buffer, 16, &needed); },
       [&] { return osk_client_registration_get_tenant_uuid(e, buffer, 16, &needed); }},
      {"registration_get_zmq_gateway_address",
       [&] { return osk_client_registration_get_zmq_gateway_address(e, nullptr, 16, &needed); },
       [&] { return osk_client_registration_get_zmq_gateway_address(e, buffer, 16, &needed); }},
      {"registration_get_zmq_gateway_public_key",
       [&] { return osk_client_registration_get_zmq_gateway_public_key(e, buffer, 16, nullptr); },
       [&] { return osk_client_registration_get_zmq_gateway_public_key(e, buffer, 16, &needed); }},
      {"unregister_user_credentials",
       [&] { return osk_client_unregister_user_credentials(e, "u", nullptr, 1); },
       [&] { return osk_client_unregister_user_credentials(e, "u", "p", 1); }},
      {"unregister_token", [&] { return osk_client_unregister_token(e, nullptr, 0); },
       [&] { return osk_client_unregister_token(e, "t", 0); }},
      {"unregister", [&] { return osk_client_unregister(nullptr, 0); },
       [&] { return osk_client_unregister(e, 0); }},
      {"http_roundtrip", [&] { return osk_client_http_roundtrip(e, request, nullptr); },
       [&] { return osk_client_http_roundtrip(e, request, &response); }},
      {"abort_all", [&] { return osk_client_abort_all(nullptr); },
       [&] { return osk_client_abort_all(e); }},
      {"get_proxy", [&] { return osk_client_get_proxy(e, nullptr); },
       [&] { return osk_client_get_proxy(e, &proxy); }},
      {"set_proxy", [&] { return osk_client_set_proxy(e, nullptr); },
       [&] { return osk_client_set_proxy(e, record); }},
      {"set_retry_policy",
       [&] { return osk_client_set_retry_policy(nullptr, 5, nullptr, nullptr); },
       [&] { return osk_client_set_retry_policy(e, 5, nullptr, nullptr); }},
  };
  // Guards the table's size: a row added or lost has to be matched by a change here.
  EXPECT_EQ(std::size(cases), 29u);
  for (const Case& c : cases) {
    // Many of these calls also pass the empty handle and still expect 1, so the arguments have to
    // be checked before the handle's client is looked for.
    EXPECT_EQ(Of(c.absent()).code, 1u) << c.name;
    // A std::function made from nullptr is empty and tests as false; calling it would throw.
    if (c.onEmpty) {
      EXPECT_EQ(Of(c.onEmpty()).code, 6u) << c.name;
    }
  }
  // These two swap the mistakes of the table: here the whole options record is missing, and in the
  // next call the record is there without a server.
  EXPECT_EQ(Of(osk_client_register_user_credentials(e, "u", "p", nullptr)).code, 1u);
  EXPECT_EQ(Of(osk_client_register_refresh_token(e, "r", "c", nullptr, "s", &noServer)).code, 1u);
  // The refused calls left their outputs at null, so there is no response or proxy to free.
  EXPECT_EQ(response, nullptr);
  EXPECT_EQ(proxy, nullptr);
  // The test still owns both objects. They are freed after the loop because the calls in the table
  // use them.
  osk_http_proxy_free(record);
  osk_http_request_free(request);
}

// Shows the order of the checks by mending one mistake at a time. The first row has port, host and
// unit name all wrong and gets the port message; with a port the host is named, and with a host
// the unit name. The code is 6 throughout, so the message is what tells them apart.
TEST_F(OskClientFunctions, NotifyReadyChecksPortThenHostThenUnitName) {
  const Osk::ClientHandle handle = Connect(std::nullopt);
  struct Case {
    const char* host;
    std::uint16_t port;
    const char* unit;
    const char* message;
  };
  const Case cases[] = {
      {"", 0, "", "port can't be 0"},
      {nullptr, 8080, "", "host can't be empty"},
      {"", 8080, "", "host can't be empty"},
      {"127.0.0.1", 8080, "", "unit name is not set"},
  };
  for (const Case& c : cases) {
    // Set after the client was connected, so the unit name has to be read at the time of the call.
    Osk::GlobalSettings().unitName = c.unit;
    const Result result = Of(osk_client_notify_ready(handle.get(), c.host, c.port));
    EXPECT_EQ(result.code, 6u) << c.message;
    EXPECT_EQ(result.message, c.message);
  }
  Osk::GlobalSettings().unitName = "installer";
  service_.SetRoutes({test_support::FakeRoute("PUT", "/api/agent/v1/units/", {{204}}, {}, true)});
  EXPECT_EQ(Of(osk_client_notify_ready(handle.get(), "127.0.0.1", 8080)).code, 0u);
  // The body is compared as exact text: host and port are joined into one address, and no other
  // field may appear.
  EXPECT_EQ(service_.Requests().back()["body"].asString(),
            R"({"location":"http://127.0.0.1:8080"})");
}

TEST_F(OskClientFunctions, AShortBufferIsCode11WithTheNeededSize) {
  const Osk::ClientHandle handle = Connect("1");
  // The id has 36 characters, so 37 bytes with the terminator are just enough.
  char id[37];
  std::size_t needed = 0;
  ASSERT_EQ(Of(osk_client_get_server_id(handle.get(), id, sizeof id, &needed)).code, 0u);
  EXPECT_EQ(needed, 37u);
  // Capturing starts after the successful call, so the single line expected below belongs to the
  // failing one.
  test_support::OskLogCapture log;
  // One byte too short. The call must report 37 and leave the old text whole, so that a caller can
  // get a larger buffer and ask again without mistaking a cut id for a real one.
  char shortBuffer[36] = "untouched";
  const Result result =
      Of(osk_client_get_server_id(handle.get(), shortBuffer, sizeof shortBuffer, &needed));
  EXPECT_EQ(result.code, 11u);
  EXPECT_EQ(needed, 37u);
  EXPECT_STREQ(shortBuffer, "untouched");
  EXPECT_EQ(log.Lines().size(), 1u);
}

// Follows one registration from start to end on the direct client: sign-on, queries, tokens, a
// request and removal. The order matters, because the steps after registering run on the state it
// leaves behind.
TEST_F(OskClientFunctions, TheCloudClientRegistersAndAnswersThroughTheFunctions) {
  test_support::TempDir dir;
  test_support::FakeAgentCloud cloud(dir.path());
  cloud.Set("password", "pw");
  const Osk::ClientHandle handle = Connect("1");
  osk_client_t* client = handle.get();
  osk_register_info options{};
  // options.server only points into this string, and the options are used again near the end of
  // the test, so the string has to live as long as they do.
  const std::string server = cloud.Location();
  options.server = server.c_str();
  options.server_type = 1;
  ASSERT_EQ(Of(osk_client_register_user_credentials(client, "admin", "pw", &options)).code, 0u);
  // The whole body is compared, so an extra field for a second factor would fail the test. at(0)
  // throws if no token request arrived.
  EXPECT_EQ(cloud.RequestsTo("POST", "/idp/token").at(0)["body"].asString(),
            "grant_type=password&username=admin&password=pw")
      << "no TOTP code";
  osk_bool_t registered = 0;
  EXPECT_EQ(Of(osk_client_is_registered(client, &registered)).code, 0u);
  EXPECT_EQ(registered, 1);
  osk_server_type type = 0;
  EXPECT_EQ(Of(osk_client_registration_get_server_type(client, &type)).code, 0u);
  EXPECT_EQ(type, 1) << "not a cloud registration";

  char token[256];
  char global[256];
  std::size_t needed = 0;
  EXPECT_EQ(Of(osk_client_get_auth_token(client, nullptr, token, sizeof token, &needed)).code, 0u);
  // The subject is null in both token calls, which is allowed; both tokens then come with the
  // client's prefix.
  EXPECT_EQ(
      Of(osk_client_get_global_auth_token(client, nullptr, global, sizeof global, &needed)).code,
      0u);
  EXPECT_THAT(std::string(token), ::testing::StartsWith("client-token-"));
  EXPECT_THAT(std::string(global), ::testing::StartsWith("client-token-"));

  // An unusual status is chosen to show that an HTTP error is not a failed call: the roundtrip
  // returns code 0 and the 418 is read from the response.
  cloud.SetRoutes({test_support::FakeRoute("GET", "/api/x", {{418, "teapot"}})});
  osk_http_request_t* request = nullptr;
  ASSERT_EQ(osk_http_request_new("GET", "/api/x", nullptr, 0, &request), nullptr);
  osk_http_response_t* response = nullptr;
  EXPECT_EQ(Of(osk_client_http_roundtrip(client, request, &response)).code, 0u);
  std::int32_t status = 0;
  osk_http_response_get_status(response, &status);
  EXPECT_EQ(status, 418);
  osk_http_response_free(response);
  osk_http_request_free(request);

  // These four calls have their arguments and a real client, so they get past the checks for codes
  // 1 and 6 and reach the client's own answer, code 8. The lambdas hold references to locals,
  // which is fine as they run within this loop.
  for (const auto& call : std::vector<std::function<osk_error_t*()>>{
           [&] { return osk_client_unregister(client, 1); },
           [&] { return osk_client_abort_all(client); },
           [&] { return osk_client_verify_auth_token(client, "a.b.c", 5, nullptr, nullptr); },
           [&] {
             return osk_client_register_refresh_token(client, "r", "c", nullptr, "s", &options);
           },
       }) {
    const Result result = Of(call());
    EXPECT_EQ(result.code, 8u);
    EXPECT_EQ(result.message, "Method is not implemented yet");
  }
  // Succeeds only if the refused calls above, osk_client_unregister among them, left the
  // registration in place.
  EXPECT_EQ(Of(osk_client_unregister_user_credentials(client, "admin", "pw", 1)).code, 0u);
  EXPECT_EQ(Of(osk_client_is_registered(client, &registered)).code, 0u);
  // The variable held 1 from the earlier query, so 0 shows that the call wrote a fresh answer.
  EXPECT_EQ(registered, 0);
}

// Checks that a policy set through the handle arrives in the client behind it, by reading the 1234
// back from that client's own policy.
TEST_F(OskClientFunctions, TheRetryPolicyOfAHandleIsItsClients) {
  Osk::ClientHandle handle = Connect(std::nullopt);
  EXPECT_EQ(Of(osk_client_set_retry_policy(handle.get(), 1234, nullptr, nullptr)).code, 0u);
  EXPECT_EQ(handle->client->OwnRetryPolicy().timeLimitMs, 1234u);
  // release() gives up ownership before the explicit free; otherwise the handle would free the
  // same client again at the end of the test.
  EXPECT_EQ(Of(osk_client_free(handle.release())).code, 0u);
}

}  // namespace
