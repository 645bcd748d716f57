// The enhanced-security client against a fake agent core: the front it makes once, the
// requests it sends with their policies and bodies, how it reads the replies, its errors
// with their parameters, and a password that reaches no error text and no log line.
#include <gtest/gtest.h>

#include <string>

#include "registration/security/enhanced_security_api.h"
#include "registration/security/enhanced_security_api_impl.h"
#include "support/captured_log.h"
#include "support/fake_agent_core.h"
#include "support/secret_check.h"
#include "support/thrown.h"
#include "support/utf8_text.h"

namespace {

using test_support::Utf8;

using EnhancedSecurity::PasswordComplexity;
using EnhancedSecurity::PasswordValidationResult;

// The tests script the fake core by method and path, so these must equal the paths the client
// sends. The same strings come back as the "request" parameter of its errors.
constexpr const char* kSettings = "/api/qovra/tenant_settings/enhanced_security";
constexpr const char* kSet = "/api/qovra/local_encryption";
constexpr const char* kValidate = "/api/qovra/local_encryption/validate_password";

class EnhancedSecurityClient : public ::testing::Test {
 protected:
  // The fronts the client holds report to the fake core when they go: it outlives them.
  test_support::FakeAgentCore core_;
  std::unique_ptr<EnhancedSecurity::EnhancedSecurityApi> api_ =
      EnhancedSecurity::CreateEnhancedSecurityApi();
};

// Creating the client contacts nothing. The front is made by the first call and used again by the
// second, so two requests go through one front, which lives until the client is destroyed.
TEST_F(EnhancedSecurityClient, MakesItsFrontOnceOnFirstUse) {
  EXPECT_TRUE(core_.fronts.empty());
  // One scripted answer serves both calls below.
  core_.Answer("GET", kSettings, {{200, R"({"enabled": true})"}});
  EXPECT_TRUE(api_->IsEnhancedSecurityEnabled());
  EXPECT_TRUE(api_->IsEnhancedSecurityEnabled());
  ASSERT_EQ(core_.fronts.size(), 1u);
  EXPECT_EQ(core_.fronts[0].first, "installer");
  // The policy for making the front, not for a request: it allows retries with a count of 5 and an
  // interval of 2.
  const Common::Retry& policy = core_.fronts[0].second;
  EXPECT_TRUE(policy.enabled);
  EXPECT_EQ(policy.count, 5u);
  EXPECT_EQ(policy.interval, 2u);
  EXPECT_FALSE(policy.isRetryable);
  EXPECT_FALSE(policy.cancel);
  ASSERT_EQ(core_.requests.size(), 2u);
  const test_support::FakeAgentRequest& sent = core_.requests[0];
  EXPECT_EQ(sent.method, "GET");
  EXPECT_EQ(sent.body, "");
  EXPECT_TRUE(sent.headers.empty());
  EXPECT_TRUE(sent.query.empty());
  // Retries are switched off for the request itself, so the count and interval of 30 it carries do
  // not make it repeat.
  EXPECT_FALSE(sent.retry.enabled);
  EXPECT_EQ(sent.retry.count, 30u);
  EXPECT_EQ(sent.retry.interval, 30u);
  EXPECT_EQ(sent.timeoutMs, 0u);
  // The front belongs to the client and must go with it, while the fake core is still there to
  // count it.
  api_.reset();
  EXPECT_EQ(core_.frontsDestroyed, 1);
}

// The connect error reaches the caller with its own code and is not remembered. The second call
// makes the front after all; reporting the machine as unregistered lets that call end without a
// scripted reply.
TEST_F(EnhancedSecurityClient, AFailedConnectIsTriedAgainNextTime) {
  core_.connectFails = Common::Error(0x2D20004, "no socket", MV_ERROR_SITE("Connect"));
  EXPECT_EQ(test_support::Thrown([&] { api_->IsEnhancedSecurityEnabled(); }).Code(), 0x2D20004u);
  core_.connectFails.reset();
  core_.registered = false;
  EXPECT_FALSE(api_->IsEnhancedSecurityEnabled());
  EXPECT_EQ(core_.fronts.size(), 1u);
}

// The client asks whether the machine is registered before it sends the GET. An unregistered one
// is answered with false, not with an error.
TEST_F(EnhancedSecurityClient, NotRegisteredSendsNothing) {
  core_.registered = false;
  EXPECT_FALSE(api_->IsEnhancedSecurityEnabled());
  EXPECT_TRUE(core_.requests.empty());
  EXPECT_EQ(core_.registrationQueries, 1);
}

// A reply body with either the answer it gives or the code of the error it causes.
struct EnabledCase {
  const char* label;
  const char* body;
  bool enabled;
  std::uint32_t code;  // 0: answers `enabled`
};

// The base fixture is already a gtest Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class Enabled : public EnhancedSecurityClient, public ::testing::WithParamInterface<EnabledCase> {};

TEST_P(Enabled, ReadsTheMember) {
  const EnabledCase& c = GetParam();
  core_.Answer("GET", kSettings, {{200, c.body}});
  if (c.code == 0) {
    EXPECT_EQ(api_->IsEnhancedSecurityEnabled(), c.enabled);
    return;
  }
  const Common::Error error = test_support::Thrown([&] { api_->IsEnhancedSecurityEnabled(); });
  EXPECT_EQ(error.Code(), c.code);
  // The message and parameters are compared only for the client's own error. A body that is not
  // JSON fails with another code, and only that code is checked.
  if (c.code == EnhancedSecurity::kUnexpectedResponse) {
    EXPECT_EQ(Utf8(error.Message()), "Received unexpected response from server.");
    EXPECT_STREQ(error.FindNarrow("request"), kSettings);
    EXPECT_EQ(error.FindNumber("code"), 200);
    EXPECT_STREQ(error.FindNarrow("response"), c.body);
    EXPECT_STREQ(error.Function(), "IsEnhancedSecurityEnabled");
  }
}

// Numbers and null are read as booleans: 1 is true, 0 and null are false. Text is not converted,
// and a missing member is an error, so neither is taken for "disabled". An empty body counts as an
// unexpected response, while "{" fails in parsing with 0xAC0004.
INSTANTIATE_TEST_SUITE_P(
    Replies, Enabled,
    ::testing::Values(EnabledCase{"True", R"({"enabled": true})", true, 0},
                      EnabledCase{"One", R"({"other": 0, "enabled": 1})", true, 0},
                      EnabledCase{"Zero", R"({"enabled": 0})", false, 0},
                      EnabledCase{"Null", R"({"enabled": null})", false, 0},
                      EnabledCase{"Text", R"({"enabled": "yes"})", false, 0x2E70001},
                      EnabledCase{"Missing", R"({"on": true})", false, 0x2E70001},
                      EnabledCase{"Array", "[true]", false, 0x2E70001},
                      EnabledCase{"EmptyBody", "", false, 0x2E70001},
                      EnabledCase{"NotJson", "{", false, 0xAC0004}),
    [](const auto& info) { return std::string(info.param.label); });

// The status is judged before the body: "service down" is not JSON, yet the error is the
// connection failure and carries that text. A redirect such as 302 counts as a failure too, not as
// something to follow.
TEST_F(EnhancedSecurityClient, AStatusOutside2xxIsAConnectionFailure) {
  core_.Answer("GET", kSettings, {{500, "service down"}});
  core_.Answer("POST", kSet, {{302, ""}});
  const Common::Error error = test_support::Thrown([&] { api_->IsEnhancedSecurityEnabled(); });
  EXPECT_EQ(error.Code(), EnhancedSecurity::kConnectionFailed);
  EXPECT_EQ(Utf8(error.Message()), "Connection failed.");
  EXPECT_STREQ(error.FindNarrow("request"), kSettings);
  EXPECT_EQ(error.FindNumber("code"), 500);
  EXPECT_STREQ(error.FindNarrow("response"), "service down");
  // Pins the parameter names and their order, with $module at the end.
  EXPECT_STREQ(error.Names(), "request,code,response,$module");
  EXPECT_STREQ(error.Function(), "IsEnhancedSecurityEnabled");
  EXPECT_EQ(test_support::Thrown([&] { api_->SetPassword(u"pw"); }).Code(),
            EnhancedSecurity::kConnectionFailed);
}

TEST_F(EnhancedSecurityClient, SetPasswordPostsAStyledBodyAndTakesAny2xx) {
  // Answers are used up in order. Neither body is parsed: an empty one and one with broken JSON
  // both count as success, since only the status matters for this call.
  core_.Answer("POST", kSet, {{204, ""}, {200, "ignored {"}});
  api_->SetPassword(u"Pa\u00dfwort \"1\"");
  api_->SetPassword(u"second");
  ASSERT_EQ(core_.requests.size(), 2u);
  EXPECT_EQ(core_.requests[0].method, "POST");
  EXPECT_EQ(core_.requests[0].path, kSet);
  // The styled writer escapes what is not ASCII.
  EXPECT_EQ(core_.requests[0].body, "{\n   \"password\" : \"Pa\\u00dfwort \\\"1\\\"\"\n}\n");
}

// Scripts a 200 reply and validates a fixed password, so each test varies nothing but the reply
// body. It can be called repeatedly, each call with its own reply.
PasswordValidationResult Validate(EnhancedSecurity::EnhancedSecurityApi& api,
                                  test_support::FakeAgentCore& core, const std::string& reply) {
  core.Answer("POST", kValidate, {{200, reply}});
  return api.ValidatePassword(u"typed");
}

// Three good replies. Members may come in any order, unknown ones such as "extra" are ignored and
// a weakness named twice is harmless. Each listed name sets its own flag, the others stay false.
TEST_F(EnhancedSecurityClient, AValidationGivesGradeAndWeaknesses) {
  PasswordValidationResult result = Validate(
      *api_, core_, R"({"is_password_valid": true, "complexity": "strong", "weaknesses": []})");
  EXPECT_TRUE(result.isPasswordValid);
  EXPECT_EQ(result.complexity, PasswordComplexity::Strong);
  EXPECT_FALSE(result.shortPassword || result.upperCaseLetterIsAbsent ||
               result.lowerCaseLetterIsAbsent || result.base10DigitIsAbsent ||
               result.nonAlphaNumericIsAbsent);
  EXPECT_EQ(core_.requests.back().path, kValidate);
  EXPECT_EQ(core_.requests.back().body, "{\n   \"password\" : \"typed\"\n}\n");
  // Validity is read like the enabled member above: 0 here and null in the next reply both mean
  // false.
  result = Validate(*api_, core_,
                    R"({"weaknesses": ["shortPassword", "base10DigitIsAbsent", "shortPassword",
                        "nonAlphaNumericIsAbsent"], "extra": {}, "complexity": "weak",
                        "is_password_valid": 0})");
  EXPECT_FALSE(result.isPasswordValid);
  EXPECT_EQ(result.complexity, PasswordComplexity::Weak);
  EXPECT_TRUE(result.shortPassword);
  EXPECT_TRUE(result.base10DigitIsAbsent);
  EXPECT_TRUE(result.nonAlphaNumericIsAbsent);
  EXPECT_FALSE(result.upperCaseLetterIsAbsent);
  EXPECT_FALSE(result.lowerCaseLetterIsAbsent);
  // Starts from a fresh result: the flags set by the reply before must not carry over.
  result = Validate(*api_, core_,
                    R"({"is_password_valid": null, "complexity": "satisfactory", "weaknesses":
                        ["upperCaseLetterIsAbsent", "lowerCaseLetterIsAbsent"]})");
  EXPECT_FALSE(result.isPasswordValid);
  EXPECT_EQ(result.complexity, PasswordComplexity::Satisfactory);
  EXPECT_TRUE(result.upperCaseLetterIsAbsent && result.lowerCaseLetterIsAbsent);
}

// A reply that must be refused, with the code and, where given, the message of the error.
struct BadReplyCase {
  const char* label;
  const char* reply;
  std::uint32_t code;
  const char* message;  // null: not compared
};

class BadValidation : public EnhancedSecurityClient,
                      public ::testing::WithParamInterface<BadReplyCase> {};

// One bad member fails the call as a whole; the caller gets an exception and no half-filled
// result.
TEST_P(BadValidation, FailsTheWholeCall) {
  const BadReplyCase& c = GetParam();
  const Common::Error error = test_support::Thrown([&] { Validate(*api_, core_, c.reply); });
  EXPECT_EQ(error.Code(), c.code);
  if (c.message != nullptr) {
    EXPECT_EQ(Utf8(error.Message()), c.message);
  }
  // A parse failure is left out here: for it only the code is compared.
  if (c.code != 0xAC0004) {
    EXPECT_STREQ(error.FindNarrow("request"), kValidate);
    EXPECT_STREQ(error.FindNarrow("response"), c.reply);
    EXPECT_STREQ(error.Function(), "ValidatePassword");
  }
}

constexpr const char* kUnexpected = "Received unexpected response from server.";

// Two kinds of refusal. A string in the right place with a value the client does not know gives
// 0x2E70003 and names the value and its tag; a missing member or one of the wrong type gives
// 0x2E70001. Grades are compared with case, so "Strong" is unknown although "strong" is valid. A
// known weakness before an unknown one does not save the reply.
INSTANTIATE_TEST_SUITE_P(
    Replies, BadValidation,
    ::testing::Values(
        BadReplyCase{"CapitalStrong",
                     R"({"is_password_valid": true, "complexity": "Strong", "weaknesses": []})",
                     0x2E70003, "Received unknown value 'Strong' for tag 'complexity'."},
        BadReplyCase{"Medium",
                     R"({"is_password_valid": true, "complexity": "medium", "weaknesses": []})",
                     0x2E70003, "Received unknown value 'medium' for tag 'complexity'."},
        BadReplyCase{"NumericGrade",
                     R"({"is_password_valid": true, "complexity": 3, "weaknesses": []})", 0x2E70001,
                     kUnexpected},
        BadReplyCase{"ArrayGrade",
                     R"({"is_password_valid": true, "complexity": ["weak"], "weaknesses": []})",
                     0x2E70001, kUnexpected},
        BadReplyCase{"UnknownWeakness",
                     R"({"is_password_valid": false, "complexity": "weak",
                         "weaknesses": ["shortPassword", "tooPretty"]})",
                     0x2E70003, "Received unknown value 'tooPretty' for tag 'weaknesses'."},
        BadReplyCase{"WeaknessesObject",
                     R"({"is_password_valid": false, "complexity": "weak", "weaknesses": {}})",
                     0x2E70001, kUnexpected},
        BadReplyCase{"WeaknessNumber",
                     R"({"is_password_valid": false, "complexity": "weak", "weaknesses": [1]})",
                     0x2E70001, kUnexpected},
        BadReplyCase{"NoWeaknesses", R"({"is_password_valid": false, "complexity": "weak"})",
                     0x2E70001, kUnexpected},
        BadReplyCase{"NoGrade", R"({"is_password_valid": false, "weaknesses": []})", 0x2E70001,
                     kUnexpected},
        BadReplyCase{"ValidityText",
                     R"({"is_password_valid": "yes", "complexity": "weak", "weaknesses": []})",
                     0x2E70001, kUnexpected},
        BadReplyCase{"NotAnObject", "[]", 0x2E70001, kUnexpected},
        BadReplyCase{"NotJson", "{", 0xAC0004, nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

// Three ways for the password to come back from the service: quoted in a failed validation, as the
// whole body of a failed SetPassword, and as an unknown grade in a successful reply. The last is
// the hardest, as that error normally names the value it received.
TEST_F(EnhancedSecurityClient, APasswordReachesNoErrorAndNoLogLine) {
  test_support::CapturedLog log(3);
  // The slash and the quotes make the JSON form of the password differ from the plain one, so
  // masking only the plain text would miss the echoed request. The checks look for "S3ntinel",
  // which is the same in both forms.
  const std::string sentinel = "S3ntinel-Pa55word/\"x\"";
  Common::String password;
  Utf8ToUtf16(password, sentinel.c_str(), sentinel.size());
  // A service that quotes the request back in its failure.
  core_.Respond("POST", kValidate, [](const test_support::FakeAgentRequest& request) {
    return test_support::FakeAgentAnswer{500, "rejected: " + request.body};
  });
  core_.Respond("POST", kSet, [](const test_support::FakeAgentRequest& request) {
    return test_support::FakeAgentAnswer{400, request.body};
  });
  const Common::Error validation = test_support::Thrown([&] { api_->ValidatePassword(password); });
  EXPECT_EQ(validation.Code(), EnhancedSecurity::kConnectionFailed);
  // The start of the body survives in the error, so the response is still there for diagnosis and
  // is not dropped as a whole.
  EXPECT_EQ(std::string(validation.FindNarrow("response")).rfind("rejected: {", 0), 0u);
  const Common::Error set = test_support::Thrown([&] { api_->SetPassword(password); });
  // A service that names the password as the grade it does not know.
  const std::string quoted = Json::valueToQuotedString(sentinel.c_str());
  core_.Answer(
      "POST", kValidate,
      {{200, R"({"is_password_valid": true, "weaknesses": [], "complexity": )" + quoted + "}"}});
  const Common::Error unknown = test_support::Thrown([&] { api_->ValidatePassword(password); });
  EXPECT_EQ(unknown.Code(), EnhancedSecurity::kUnknownValue);
  // Looks at the rendered text and at the raw response parameter, since either could end up in a
  // log or on screen.
  for (const Common::Error& error : {validation, set, unknown}) {
    const std::string text = Utf8(error.GetText());
    EXPECT_EQ(text.find("S3ntinel"), std::string::npos) << text;
    EXPECT_EQ(std::string(error.FindNarrow("response")).find("S3ntinel"), std::string::npos);
  }
  // The password did go out in all three requests, so its absence from errors and log comes from
  // masking and not from a body that lacked it.
  ASSERT_EQ(core_.requests.size(), 3u);
  for (const test_support::FakeAgentRequest& request : core_.requests) {
    EXPECT_NE(request.body.find("S3ntinel"), std::string::npos);
  }
  EXPECT_EQ(log.Text().find("S3ntinel"), std::string::npos);
  EXPECT_TRUE(test_support::HoldsNoSecret(log.Text(), {sentinel}));
}

}  // namespace
