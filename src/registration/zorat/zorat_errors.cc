/*
 * Turns a service reply into parsed JSON or a thrown Common::Error. RaiseResponseError returns for
 * an HTTP status below 400; from 400 up it throws, choosing error code and message by status and
 * attaching status and body through StatusError. For 401 the message comes from the body:
 * GetJsonErrorMsg parses it with ParseJson and lets ErrorText pick the text.
 */
#include <string>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/text/format_string.h"
#include "core/text/string_helpers.h"
#include "core/text/utf.h"
#include "registration/web/json_reply.h"
#include "registration/web/web_bodies.h"
#include "registration/zorat/zorat_api.h"

namespace {

constexpr const char* kSource = "enterprise/msp/zorat_api/zorat_api";

Common::String Message(MessageId id) { return GetMessageStringW(id); }

Common::String WithArgument(MessageId id, const std::string& argument) {
  Common::String text;
  return FormatMessageUtf8Arg(text, GetMessageStringW(id), argument.c_str());
}

Common::String Joined(const std::string& first, const std::string& second) {
  Common::String text;
  return FormatMessageUtf8Args2(text, u"{0}: {1}", first.c_str(), second.c_str());
}

// Steps through the parsed 401 body; jsoncpp throws for a value of the wrong kind.
Common::String ErrorText(const Json::Value& root) {
  const Json::Value& error = root["error"];
  if (error.isString()) {
    // A missing or empty description leaves the bare error text;
    // {"error":"denied","error_description":"expired"} gives "denied: expired".
    const std::string description =
        root.isMember("error_description") ? root["error_description"].asString() : "";
    return description.empty() ? WideFromUtf8(error.asString())
                               : Joined(error.asString(), description);
  }
  // A number, boolean or array here would make the lookup by name below throw, so it gets the
  // general text at once. Null goes on, because jsoncpp answers null for a key looked up in null;
  // a body without "error" takes this path too.
  if (!error.isObject() && !error.isNull()) return Message(MSG_ZORAT_BAD_CREDENTIALS);
  const Json::Value& code = error["code"];
  if (code.isString()) return Joined(code.asString(), error["message"].asString());
  // A missing code reads as 0 and gives the bad-credentials text, while {"error":{"code":1037}}
  // gives the two-factor text. A code that is an object or array throws, which GetJsonErrorMsg
  // catches.
  return code.asInt() == 1037 ? Message(MSG_ZORAT_TWO_FACTOR) : Message(MSG_ZORAT_BAD_CREDENTIALS);
}

Common::Error StatusError(std::uint32_t code, const Common::String& text, std::int64_t status,
                          const std::string& body, const Common::ErrorSite& site) {
  return Common::Error(
      code, text.c_str(),
      {Common::ErrorParam::Number("StatusCode", status), Common::ErrorParam::Narrow("Body", body)},
      site);
}

Common::String AccessDeniedText() {
  return FormatString(Message(MSG_ZORAT_ACCESS_DENIED),
                      {Message(MSG_ZORAT_ACCOUNT_DISABLED), Message(MSG_ZORAT_NOT_CUSTOMER_GROUP),
                       Message(MSG_ZORAT_IP_PROHIBITED)});
}

}  // namespace

Json::Value ZoratApi::ParseJson(const std::vector<std::uint8_t>& body) {
  Json::Value root;
  std::string errors;
  if (Registration::ReadJson(BytesToString(body), root, errors)) return root;
  throw Common::Error(kZoratJsonError, WithArgument(MSG_ZORAT_JSON_PARSE_FAILED, errors).c_str(),
                      MV_SITE("ParseJson"));
}

Common::String GetJsonErrorMsg(const std::string& body, const Common::ErrorSite& site) {
  // Parsed outside the try: a body that is not JSON leaves as ParseJson's kZoratJsonError, while
  // JSON of an unexpected shape becomes kZoratUnexpectedReply below.
  const Json::Value root = ZoratApi::ParseJson(StringToBytes(body));
  try {
    return ErrorText(root);
  } catch (const Json::Exception& exception) {
    const Common::Error cause(kZoratJsonError,
                              WithArgument(MSG_ZORAT_JSON_PARSE_FAILED, exception.what()).c_str(),
                              MV_SITE("GetJsonErrorMsg"));
    Common::Error error(kZoratUnexpectedReply, GetMessageStringW(MSG_ZORAT_UNEXPECTED_RESPONSE),
                        {Common::ErrorParam::Narrow("Response", body)}, site);
    // The outer error carries the body and the caller's site; the reason keeps jsoncpp's own
    // message.
    error.SetReason(cause);
    throw error;
  }
}

void ZoratApi::RaiseResponseError(const Http::TransportResult& result,
                                  const Common::ErrorSite& site) {
  const std::int64_t status = result.status;
  if (status < 400) return;
  const std::string body = BytesToString(result.body);
  switch (status) {
    case 401:
      // The text is made before the error, so an exception from GetJsonErrorMsg leaves here in
      // place of kZoratUnauthorized.
      throw StatusError(kZoratUnauthorized, GetJsonErrorMsg(body, site), status, body, site);
    case 403:
      throw StatusError(kZoratAccessDenied, AccessDeniedText(), status, body, site);
    case 404:
      throw StatusError(kZoratServerError, Message(MSG_ZORAT_SERVER_NOT_FOUND), status, body, site);
    case 423:
      throw StatusError(kZoratNotActivated, Message(MSG_ZORAT_NOT_ACTIVATED), status, body, site);
    case 503:
      throw StatusError(kZoratServerError, Message(MSG_ZORAT_SERVER_UNAVAILABLE), status, body,
                        site);
    default: {
      throw StatusError(kZoratServerError,
                        WithArgument(MSG_ZORAT_UNEXPECTED_STATUS, std::to_string(status)), status,
                        body, site);
    }
  }
}
