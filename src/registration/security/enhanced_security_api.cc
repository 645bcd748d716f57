/*
 * Turns each call into at most one HTTP request and checks the reply strictly. Send goes through
 * the client, CheckHttpStatus rejects a status outside 2xx, ParseJson reads the body, and a Reply
 * converts the members or throws with the details of the request. The status has to be checked
 * before the parse, since the body of a failed request need not be JSON. The client is the only
 * state kept between calls.
 */
#include "registration/security/enhanced_security_api.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/text/string_helpers.h"
#include "core/text/utf.h"
#include "registration/security/enhanced_security_api_impl.h"
#include "registration/web/json_reply.h"
#include "registration/web/secret_mask.h"
#include "registration/web/web_bodies.h"

namespace EnhancedSecurity {
namespace {

constexpr const char* kSource = "enterprise/qovra/enhanced_security_api";
constexpr const char* kSettingsPath = "/api/qovra/tenant_settings/enhanced_security";
constexpr const char* kPasswordPath = "/api/qovra/local_encryption";
constexpr const char* kValidatePath = "/api/qovra/local_encryption/validate_password";

using WeaknessFlag = bool PasswordValidationResult::*;
// Ties each word of a reply to the result field it sets. A new weakness needs a field, an entry
// here and a larger array size.
constexpr std::array<std::pair<const char*, WeaknessFlag>, 5> kWeaknesses{{
    {"shortPassword", &PasswordValidationResult::shortPassword},
    {"upperCaseLetterIsAbsent", &PasswordValidationResult::upperCaseLetterIsAbsent},
    {"lowerCaseLetterIsAbsent", &PasswordValidationResult::lowerCaseLetterIsAbsent},
    {"base10DigitIsAbsent", &PasswordValidationResult::base10DigitIsAbsent},
    {"nonAlphaNumericIsAbsent", &PasswordValidationResult::nonAlphaNumericIsAbsent},
}};
constexpr std::array<std::pair<const char*, PasswordComplexity>, 3> kGrades{{
    {"weak", PasswordComplexity::Weak},
    {"satisfactory", PasswordComplexity::Satisfactory},
    {"strong", PasswordComplexity::Strong},
}};

// One reply under judgement: every failure names the request, the status and the body,
// with the secrets of the request masked in what comes from the reply.
struct Reply {
  std::string path;
  // Held by reference: the result must outlive the Reply, as the local results of the callers do.
  const Http::TransportResult& result;
  const char* function;
  std::vector<std::string> secrets;

  [[noreturn]] void Fail(std::uint32_t code, const Common::String& message) const {
    throw MakeRequestError(code, message, path, result.status,
                           Registration::MaskSecrets(BytesToString(result.body), secrets),
                           MV_SITE(function));
  }
  [[noreturn]] void Unexpected() const {
    Fail(kUnexpectedResponse, GetMessageStringW(MSG_ENHANCED_UNEXPECTED_RESPONSE));
  }
  [[noreturn]] void Unknown(const std::string& value, const char* tag) const {
    // Masked here as well, because the value goes into the message text, while Fail masks only the
    // response body.
    const std::string shown = Registration::MaskSecrets(value, secrets);
    Common::String text;
    Fail(kUnknownValue, FormatMessageUtf8Args2(text, GetMessageStringW(MSG_ENHANCED_UNKNOWN_VALUE),
                                               shown.c_str(), tag));
  }
  // A boolean, a number (true when not zero) or null (false).
  bool Flag(const Json::Value& value) const {
    if (value.isBool()) return value.asBool();
    if (value.isNull()) return false;
    // So 1 and 0.5 read as true and 0 as false; a string, even "true", is refused as unexpected.
    if (value.isNumeric()) return value.asDouble() != 0;
    Unexpected();
  }
  // A string, "" for null, "true" or "false" for a boolean.
  std::string Text(const Json::Value& value) const {
    if (value.isString()) return value.asString();
    if (value.isNull()) return "";
    if (value.isBool()) return value.asBool() ? "true" : "false";
    Unexpected();
  }
};

std::string PasswordBody(const Common::String& password) {
  Json::Value body(Json::objectValue);
  body["password"] = Common::ConvertToUtf8(password);
  return Json::StyledWriter().write(body);
}

// The password as a reply may quote it: as typed, and inside a JSON string.
std::vector<std::string> PasswordForms(const Common::String& password) {
  std::string utf8;
  Utf16ToUtf8(utf8, password.c_str(), password.size());
  // The JSON writer adds outer quotes, which the next step cuts off so that the form also matches
  // inside a longer string: the password a"b becomes "a\"b" and then a\"b.
  std::string quoted = Json::valueToQuotedString(utf8.c_str());
  quoted = quoted.size() >= 2 ? quoted.substr(1, quoted.size() - 2) : quoted;
  return {quoted, utf8};
}

// The grade and the weaknesses of a validation reply whose root is an object.
void ReadGrade(const Reply& reply, const Json::Value& root, PasswordValidationResult& answer) {
  if (!root.isMember("complexity")) reply.Unexpected();
  // A null grade passes the member check but becomes "", which matches no known grade and ends in
  // Unknown.
  const std::string grade = reply.Text(root["complexity"]);
  // The match is exact, case included: "strong" is found, "Strong" is not.
  const auto found = std::find_if(kGrades.begin(), kGrades.end(),
                                  [&](const auto& known) { return grade == known.first; });
  if (found == kGrades.end()) reply.Unknown(grade, "complexity");
  answer.complexity = found->second;
  // The list is required even when the password is valid; an empty array leaves the weakness flags
  // false.
  if (!root.isMember("weaknesses") || !root["weaknesses"].isArray()) reply.Unexpected();
  for (const Json::Value& element : root["weaknesses"]) {
    const std::string word = reply.Text(element);
    const auto weakness = std::find_if(kWeaknesses.begin(), kWeaknesses.end(),
                                       [&](const auto& known) { return word == known.first; });
    // An unknown word fails the whole call, so a weakness is not dropped silently. A word given
    // twice sets the same flag again.
    if (weakness == kWeaknesses.end()) reply.Unknown(word, "weaknesses");
    answer.*(weakness->second) = true;
  }
}

}  // namespace

Common::Error MakeRequestError(std::uint32_t code, const Common::String& message,
                               const std::string& request, std::int64_t status,
                               const std::string& response, const Common::ErrorSite& site) {
  // The response is stored as given: a caller whose reply may hold a secret must mask it first, as
  // Fail and CheckHttpStatus do.
  return Common::Error(
      code, message.c_str(),
      {Common::ErrorParam::Narrow("request", request), Common::ErrorParam::Number("code", status),
       Common::ErrorParam::Narrow("response", response)},
      site);
}

void CheckHttpStatus(const Common::ErrorSite& site, const std::string& request,
                     const Http::TransportResult& result, const std::vector<std::string>& secrets) {
  // Both ends pass: 200 and 299 are accepted, while 199, 300 and a redirect such as 302 throw.
  if (result.status >= 200 && result.status <= 299) return;
  throw MakeRequestError(kConnectionFailed, GetMessageStringW(MSG_ENHANCED_CONNECTION_FAILED),
                         request, result.status,
                         Registration::MaskSecrets(BytesToString(result.body), secrets), site);
}

Json::Value ParseJson(const std::vector<std::uint8_t>& body) {
  // A success without a body, such as a 204, becomes null here; the isObject checks of the callers
  // then report it as unexpected.
  if (body.empty()) return Json::Value();
  return Registration::ParseJsonReply(BytesToString(body), MV_SITE("ParseJson"));
}

std::unique_ptr<EnhancedSecurityApi> CreateEnhancedSecurityApi() {
  return std::make_unique<EnhancedSecurityApiImpl>();
}

Registration::AgentCoreFront& EnhancedSecurityApiImpl::GetClient() {
  if (!client_) {
    client_ =
        Registration::AgentCoreFrontFactory::Current().Make("installer", {true, 5, 2, {}, {}});
  }
  // The reference stays valid as long as this object lives, because client_ is not replaced once
  // it is set.
  return *client_;
}

Http::TransportResult EnhancedSecurityApiImpl::Send(const char* method, const std::string& path,
                                                    const std::string& body) {
  Http::TransportRequest request;
  request.path = path;
  request.body = StringToBytes(body);
  // The status is not looked at here; a caller must run CheckHttpStatus before it uses the body.
  return GetClient().PerformRequest(method, request, {false, 30, 30, {}, {}}, 0);
}

bool EnhancedSecurityApiImpl::IsEnhancedSecurityEnabled() {
  // This question already makes the client when there is none; only the settings request is
  // skipped.
  if (!GetClient().IsRegistered()) return false;
  const Http::TransportResult result = Send("GET", kSettingsPath, "");
  CheckHttpStatus(MV_SITE("IsEnhancedSecurityEnabled"), kSettingsPath, result);
  const Json::Value root = ParseJson(result.body);
  const Reply reply{kSettingsPath, result, "IsEnhancedSecurityEnabled", {}};
  // isObject has to come first, since jsoncpp's isMember may only be asked of an object or null.
  if (!root.isObject() || !root.isMember("enabled")) reply.Unexpected();
  return reply.Flag(root["enabled"]);
}

void EnhancedSecurityApiImpl::SetPassword(const Common::String& password) {
  const Http::TransportResult result = Send("POST", kPasswordPath, PasswordBody(password));
  // A 2xx status alone means success and the reply body is not read. The password forms are passed
  // for a refusal that echoes the request.
  CheckHttpStatus(MV_SITE("SetPassword"), kPasswordPath, result, PasswordForms(password));
}

PasswordValidationResult EnhancedSecurityApiImpl::ValidatePassword(const Common::String& password) {
  const Http::TransportResult result = Send("POST", kValidatePath, PasswordBody(password));
  const std::vector<std::string> secrets = PasswordForms(password);
  CheckHttpStatus(MV_SITE("ValidatePassword"), kValidatePath, result, secrets);
  const Json::Value root = ParseJson(result.body);
  const Reply reply{kValidatePath, result, "ValidatePassword", secrets};
  if (!root.isObject() || !root.isMember("is_password_valid")) reply.Unexpected();
  PasswordValidationResult answer;
  // The verdict is the service's own and is not compared with the grade or the weaknesses. If
  // ReadGrade throws afterwards, the caller gets no partly filled answer.
  answer.isPasswordValid = reply.Flag(root["is_password_valid"]);
  ReadGrade(reply, root, answer);
  return answer;
}

}  // namespace EnhancedSecurity
