// The device authorization as the flow asks for it, its countdown and the reply bodies
// as the trace log shows them.
#include <cstdio>

#include "core/catalogue/message_ids.h"
#include "core/text/utf.h"
#include "http/transport/transport_errors.h"
#include "registration/qovra/qovra_helpers.h"
#include "registration/strategy/device_flow.h"
#include "registration/strategy/strategy_text_impl.h"
#include "registration/strategy/tool_output.h"
#include "run/errors/installer_error.h"
#include "run/log/trace_log.h"
#include "run/util/setup_utils.h"

namespace {

constexpr const char* kMask = "***";

// Works in place and at every depth. In {"access_token":"x","user_code":"y"} the first value
// becomes "***" and the second stays. A matching member is replaced whole, even when it holds an
// object or array.
void MaskSecretMembers(Json::Value& value) {
  if (value.isArray()) {
    for (Json::Value& element : value) MaskSecretMembers(element);
    return;
  }
  if (!value.isObject()) return;
  // The names come as a separate list, so assigning to members does not disturb the loop.
  for (const std::string& name : value.getMemberNames()) {
    if (name == "device_code" || name.ends_with("_token")) {
      value[name] = kMask;
    } else {
      MaskSecretMembers(value[name]);
    }
  }
}

// Logs the full error, then throws a FatalError with a text for the user, so callers need no
// return path.
[[noreturn]] void RaiseRequestFailure(const Common::Error& error, const std::string& baseUrl) {
  TraceLog::Info("Error was thrown from GetDeviceAuthorizationData:\n%s",
                 GetErrorTextUtf8(error).c_str());
  FatalError failure;
  if (error.Code() == Http::kTransferError) {
    // The port comes from the error itself, so the message names the one that the failed transfer
    // recorded.
    const std::string port = std::to_string(error.FindNumber("port"));
    failure.Format(
        "%s %s", StrategyText::Local(MSG_REG_ACCOUNT_SERVER_UNREACHABLE).c_str(),
        StrategyText::Local(StrategyText::Format(MSG_REG_CANNOT_CONNECT, {baseUrl, port})).c_str());
  } else {
    const std::string code = std::to_string(error.Code());
    failure.Format(
        "%s", StrategyText::Local(StrategyText::Format(MSG_REG_UNEXPECTED_ERROR, {code})).c_str());
  }
  throw failure;
}

}  // namespace

std::string DeviceFlowBaseUrl(const std::string& address) {
  if (address.empty()) return "";
  return address + (address.back() == '/' ? "" : "/") + "bc";
}

std::string MaskedReplyBody(const std::string& body) {
  Json::Value root = ParseJsonBody(body);
  // A null root has no members to mask, so the text is returned as it came.
  if (root.isNull()) return body;
  MaskSecretMembers(root);
  return Json::StyledWriter().write(root);
}

DeviceAuthorizationData RequestDeviceAuthorizationData(RegistrationServerApi& api,
                                                       const std::string& baseUrl) {
  Common::String host;
  QovraHelpers::GetHostName(host);
  std::string hostName;
  Utf16ToUtf8(hostName, host.c_str(), host.size());
  TraceLog::Info("Requesting device authorization data with displayname <%s>", hostName.c_str());
  DeviceAuthorizationData data;
  ServerApiResponse reply;
  try {
    // The reply may be that of the metadata request, which comes first while the endpoint is
    // unknown.
    reply = GetDeviceAuthorizationData(api, GetOAuthClientId(), GetOAuthScope(), host, data);
  } catch (const Common::Error& error) {
    RaiseRequestFailure(error, baseUrl);
  }
  TraceLog::Info("Reply code: %u\nBody:\n%s\n", static_cast<unsigned>(reply.code),
                 MaskedReplyBody(reply.body).c_str());
  // Outside 2xx the data still holds its defaults, so it must not reach the caller. The status
  // travels in the exception as well as in its text.
  if (reply.code < 200 || reply.code > 299) {
    OAuth2Error failure(reply.code);
    failure.Format("%s",
                   StrategyText::Local(StrategyText::Format(MSG_REG_DEVICE_HTTP_STATUS,
                                                            {baseUrl, std::to_string(reply.code)}))
                       .c_str());
    throw failure;
  }
  // The device code is what the token poll presents, so it is masked here too; the user code is
  // meant to be seen.
  TraceLog::Info(
      "Got device authorization data: dev:<***>, user:<%s>, verUri:<%s>, "
      "verUriComplete:<%s>, exp:<%u>, int:<%u>",
      data.user_code.c_str(), data.verification_uri.c_str(), data.verification_uri_complete.c_str(),
      static_cast<unsigned>(data.expires_in), static_cast<unsigned>(data.interval));
  return data;
}

std::string FormatExpiryText(const std::string& userCode, std::time_t start,
                             std::int32_t expiresIn) {
  const std::time_t now = std::time(nullptr);
  unsigned hours = 0;
  unsigned minutes = 0;
  unsigned seconds = 0;
  // At or past the expiry the clock stays 00:00:00, and the unsigned difference below cannot wrap.
  if (now - start < expiresIn) {
    const auto left = static_cast<unsigned long long>(start + expiresIn - now);
    // With 1800 seconds granted and 65 gone, 1735 are left: 0 hours, 28 minutes, 55 seconds, shown
    // as 00:28:55. Hours are not folded into days, so 90000 seconds left shows 25:00:00.
    hours = static_cast<unsigned>(left / 3600);
    minutes = static_cast<unsigned>(left % 3600 / 60);
    seconds = static_cast<unsigned>(left % 60);
  }
  char clock[32];
  std::snprintf(clock, sizeof clock, "%02u:%02u:%02u", hours, minutes, seconds);
  return StrategyText::Local(userCode + " " + StrategyText::Format(MSG_REG_EXPIRES_IN, {clock}));
}
