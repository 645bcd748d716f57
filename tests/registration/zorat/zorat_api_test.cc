// The account API client without a network: the address normalizer, the connection, the
// request's headers, and the errors of the account API's error statuses and 401 bodies.
#include "registration/zorat/zorat_api.h"

#include <gtest/gtest.h>

#include <string>

#include "registration/web/web_bodies.h"
#include "support/thrown.h"
#include "support/utf8_text.h"

namespace {

using test_support::Utf8;

// Checks the client's pure steps by value, so no server is needed: the address text, the
// connection and request built from it, the two option sets, and the errors made from a response.
// The error tests share one path: Raised builds a response from a status and a body,
// RaiseResponseError throws, and the caught error is compared field by field. A 401 takes its text
// from the JSON body, while the other failing statuses tested get a fixed text chosen by the
// status. The tables drive parameterized suites, with each label used as the test's name.
constexpr const char* kSource = "zorat_api_test";

struct AddressCase {
  const char* label;
  const char* typed;
  const char* normalized;
};

class Address : public ::testing::TestWithParam<AddressCase> {};

TEST_P(Address, IsNormalized) {
  EXPECT_EQ(NormalizeZoratAddress(GetParam().typed), GetParam().normalized);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, Address,
    ::testing::Values(AddressCase{"BlanksAndSlash", "  cloud.example/ \t", "https://cloud.example"},
                      AddressCase{"Backslash", "cloud.example\\", "https://cloud.example"},
                      AddressCase{"SchemeKept", "http://cloud.example/", "http://cloud.example"},
                      AddressCase{"TwoSlashesLoseOne", "cloud.example//", "https://cloud.example/"},
                      AddressCase{"Bare", "cloud.example", "https://cloud.example"},
                      AddressCase{"Empty", "   ", "https://"}),
    [](const auto& info) { return std::string(info.param.label); });

// The address keeps its scheme in the connection; the port is a separate field and is not appended
// to the text.
TEST(Connection, KeepsTheAddressOnPort443) {
  const Http::TransportConnection connection = ZoratConnection("https://cloud.example");
  EXPECT_EQ(connection.address, "https://cloud.example");
  EXPECT_EQ(connection.port, 443);
}

// The header map is compared whole, so a second header would fail the test. With an empty third
// argument and no fourth value, Origin is the one header sent. The query stays a map beside the
// path instead of being joined to it.
TEST(Request, CarriesTheConsoleOriginAndTheQuery) {
  const ZoratApi api(ZoratConnection("https://cloud.example"), {u"a", u"b"}, "", std::nullopt);
  const Http::TransportRequest request = MakeZoratRequest(api, "/api/x", {{"k", "v"}});
  EXPECT_EQ(request.path, "/api/x");
  EXPECT_EQ(request.query, (std::map<std::string, std::string>{{"k", "v"}}));
  EXPECT_EQ(request.headers,
            (std::map<std::string, std::string>{{"Origin", "https://console.tolvane.example"}}));
  EXPECT_TRUE(request.body.empty());
}

// Both factories have to agree on the three values, so choosing another source of CA certificates
// does not change how a peer is checked. Just the bundle variant is asked for its file.
TEST(Options, VerifyPeerAndHostAndTakeHttpsForNoScheme) {
  for (const auto& options : {MakeCaBundleOptions("/ca.pem"), MakeSystemCaOptions()}) {
    EXPECT_EQ(options->VerifyHost(), 2);
    EXPECT_EQ(options->VerifyPeer(), 1);
    EXPECT_EQ(options->DefaultProtocol(), "https");
  }
  EXPECT_EQ(MakeCaBundleOptions("/ca.pem")->CaFile(), "/ca.pem");
}

// Runs RaiseResponseError on a made-up response and returns what it threw. The site is named
// "Caller", which lets tests tell an error raised on the caller's behalf from one that names an
// inner function such as ParseJson.
Common::Error Raised(std::int64_t status, const std::string& body) {
  Http::TransportResult result;
  result.status = status;
  result.body = StringToBytes(body);
  return test_support::Thrown([&] { ZoratApi::RaiseResponseError(result, MV_SITE("Caller")); });
}

struct StatusCase {
  const char* label;
  std::int64_t status;
  std::uint32_t code;
  const char* message;
};

class Status : public ::testing::TestWithParam<StatusCase> {};

// The body is attached to the error unparsed: "the body" is not JSON, yet these statuses give no
// parse error. Names() pins both the set of attached values and their order, so adding or
// reordering one breaks this test.
TEST_P(Status, ChoosesCodeAndText) {
  const StatusCase& c = GetParam();
  const Common::Error error = Raised(c.status, "the body");
  EXPECT_EQ(error.Code(), c.code);
  EXPECT_EQ(Utf8(error.Message()), c.message);
  EXPECT_EQ(error.FindNumber("StatusCode"), c.status);
  EXPECT_STREQ(error.FindNarrow("Body"), "the body");
  EXPECT_STREQ(error.Names(), "StatusCode,Body,$module");
  EXPECT_STREQ(error.Function(), "Caller");
}

// 404, 503 and 500 share one code and differ in text, so a caller that has to tell them apart
// needs StatusCode. 500 stands for a status without its own text, and its number is written into
// the message. 401 is missing here because its text depends on the body.
INSTANTIATE_TEST_SUITE_P(
    Statuses, Status,
    ::testing::Values(
        StatusCase{"NotFound", 404, kZoratServerError,
                   "Failed to connect to the backup account server. Contact your service "
                   "administrator."},
        StatusCase{"Locked", 423, kZoratNotActivated,
                   "The backup account is not activated or is disabled."},
        StatusCase{"Unavailable", 503, kZoratServerError, "The management server is unavailable."},
        StatusCase{"Other", 500, kZoratServerError,
                   "An unexpected error has occurred. HTTP response code: 500."},
        StatusCase{"Forbidden", 403, kZoratAccessDenied,
                   "Access denied. Possible reasons:\n1) The account is disabled. Contact your "
                   "service administrator.\n2) The account does not belong to a customer group. "
                   "Enter another account.\n3) Connections from this IP address are prohibited. "
                   "Check the \"Login control\" security settings."}),
    [](const auto& info) { return std::string(info.param.label); });

// The parameterized cases are registered as "Statuses/Status", so this plain TEST can use the name
// Status without clashing with their fixture. 399 is the last value that returns quietly;
// redirects such as 302 do not count as errors here.
TEST(Status, BelowFourHundredReturns) {
  Http::TransportResult result;
  for (std::int64_t status : {200, 204, 302, 399}) {
    result.status = status;
    EXPECT_NO_THROW(ZoratApi::RaiseResponseError(result, MV_SITE("Caller"))) << status;
  }
}

struct BodyCase {
  const char* label;
  const char* body;
  const char* message;
};

class Unauthorized : public ::testing::TestWithParam<BodyCase> {};

// Raised passes the status 401 for each row, so the code stays the same and the message alone
// varies with the body.
TEST_P(Unauthorized, TakesTheTextFromTheBody) {
  const Common::Error error = Raised(401, GetParam().body);
  EXPECT_EQ(error.Code(), kZoratUnauthorized);
  EXPECT_EQ(Utf8(error.Message()), GetParam().message);
  EXPECT_EQ(error.FindNumber("StatusCode"), 401);
}

// The fallback text for a body that is valid JSON but says nothing usable about the error.
constexpr const char* kBadCredentials = "The login or password is incorrect.";

// "error" may be a string or an object. A string is joined to a non-empty description with ": ",
// giving "denied: why", and stands alone otherwise. In an object, the numeric code 1037 selects
// the two-factor text and 7 falls back, while a string code is joined to its message, giving "E42:
// locked out". A missing "error", or one that is a number, falls back as well.
INSTANTIATE_TEST_SUITE_P(
    Bodies, Unauthorized,
    ::testing::Values(
        BodyCase{"ErrorAndDescription", R"({"error":"denied","error_description":"why"})",
                 "denied: why"},
        BodyCase{"EmptyDescription", R"({"error":"denied","error_description":""})", "denied"},
        BodyCase{"NoDescription", R"({"error":"denied"})", "denied"},
        BodyCase{"TwoFactor", R"({"error":{"code":1037}})",
                 "Cannot accept the credentials because two-factor authentication is enabled in "
                 "the backup console. To register the machine, use registration token or code. "
                 "Contact your organization administrator for details about two-factor "
                 "authentication."},
        BodyCase{"OtherCode", R"({"error":{"code":7}})", kBadCredentials},
        BodyCase{"StringCode", R"({"error":{"code":"E42","message":"locked out"}})",
                 "E42: locked out"},
        BodyCase{"EmptyObject", "{}", kBadCredentials},
        BodyCase{"ErrorNumber", R"({"error":5})", kBadCredentials}),
    [](const auto& info) { return std::string(info.param.label); });

// The error names ParseJson as its function, not "Caller", so it reaches the caller without being
// wrapped. The message is compared by its prefix, as rfind with position 0 matches at the start
// alone; what follows comes from the parser.
TEST(Unauthorized, ABodyThatIsNotJsonIsAParseError) {
  const Common::Error error = Raised(401, "<html>");
  EXPECT_EQ(error.Code(), kZoratJsonError);
  EXPECT_EQ(Utf8(error.Message()).rfind("Failed to parse json: ", 0), 0u) << Utf8(error.Message());
  EXPECT_STREQ(error.Function(), "ParseJson");
}

// These bodies parse, but a value has a kind that cannot be used: an object as the code, an array
// as the root, an array as the message. Unlike {"error":5}, which falls back to the credentials
// text, they raise an error that carries the whole body as "Response" and keeps the JSON error as
// its reason. StatusCode is not attached in this case.
TEST(Unauthorized, AValueOfTheWrongKindIsAnUnexpectedResponse) {
  for (const char* body :
       {R"({"error":{"code":{"x":1}}})", "[1]", R"({"error":{"code":"c","message":[]}})"}) {
    const Common::Error error = Raised(401, body);
    EXPECT_EQ(error.Code(), kZoratUnexpectedReply) << body;
    EXPECT_EQ(Utf8(error.Message()), "Unexpected response from server received.");
    EXPECT_STREQ(error.FindNarrow("Response"), body);
    EXPECT_STREQ(error.Names(), "Response,$module");
    EXPECT_EQ(error.Reason().Code(), kZoratJsonError);
    EXPECT_STREQ(error.Reason().Function(), "GetJsonErrorMsg");
  }
}

}  // namespace
