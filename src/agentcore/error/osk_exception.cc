/*
 * Builds the library's exceptions and the text their what() returns. For a failed response the
 * constructor masks the body for the message, while ErrorInfoFromResponse passes the raw body on
 * to ParseErrorResponse, which fills the domain, reason, debug message and details. Whether the
 * answer carries credentials is settled first, because it governs how the body is quoted in the
 * message and in the log.
 */
#include "agentcore/error/osk_exception.h"

#include <picojson.h>

#include <algorithm>
#include <utility>

#include "agentcore/error/error_codes.h"
#include "agentcore/error/osk_log.h"
#include "agentcore/util/json_fields.h"
#include "agentcore/util/masked_body.h"

namespace Osk {
namespace {

void CopyText(const picojson::object& object, const char* name, std::string& into) {
  // A missing member, or one that is not a string, leaves the target as it was and doesn't spoil
  // the others.
  const auto found = object.find(name);
  if (found != object.end() && found->second.is<std::string>()) {
    into = found->second.get<std::string>();
  }
}

void CopyDebugMessage(const picojson::object& object, std::string& into) {
  const auto debug = object.find("debug");
  if (debug == object.end() || !debug->second.is<picojson::object>()) return;
  CopyText(debug->second.get<picojson::object>(), "msg", into);
}

// picojson's objects are std::maps: the members come in key order.
void CopyContext(const picojson::object& object, DetailMap& into) {
  const auto context = object.find("context");
  if (context == object.end() || !context->second.is<picojson::object>()) return;
  for (const auto& [key, value] : context->second.get<picojson::object>()) {
    if (value.is<picojson::null>()) continue;
    // A string is taken bare because serialize would put quotes around it: "abc" gives abc, while
    // true gives true and [1,2] gives [1,2].
    into[key] = value.is<std::string>() ? value.get<std::string>() : value.serialize(false);
  }
}

std::string CodeWhat(std::uint32_t code, const std::string& message) {
  return "\n\tError Code: " + std::to_string(code) + "\n\tDescription: " + message;
}

}  // namespace

ErrorInfo ErrorInfoFromResponse(const OskResponse& response, bool carriesCredentials) {
  const auto& lines = response.headerLines;
  // The whole line is compared, so one with "; charset=utf-8" appended doesn't match: a 503 with
  // it gives just the code "503" and its body is not parsed.
  if (std::find(lines.begin(), lines.end(), "Content-Type: application/json") == lines.end()) {
    ErrorInfo info;
    info.code = std::to_string(response.status);
    return info;
  }
  return ParseErrorResponse(response.body,
                            carriesCredentials || AnswerCarriesCredentials(response.target));
}

ErrorInfo ParseErrorResponse(const std::string& body, bool carriesCredentials) {
  ErrorInfo info;
  if (body.empty()) return info;
  picojson::value value;
  const std::string error = ReadJson(value, body);
  if (!error.empty() || !value.is<picojson::object>()) {
    // The parser's error text can quote the input next to the failure, so it needs the same care
    // as the body.
    OskLog(kLogError, "can't parse json '", QuoteAnswer(body, carriesCredentials),
           "': ", carriesCredentials ? ParseErrorWithoutInput(error) : error);
    return info;
  }
  const picojson::object& object = value.get<picojson::object>();
  CopyText(object, "domain", info.domain);
  CopyText(object, "code", info.code);
  CopyText(object, "error", info.error);
  CopyText(object, "error_description", info.errorDescription);
  CopyDebugMessage(object, info.debugMessage);
  CopyContext(object, info.details);
  return info;
}

OskErrorException::OskErrorException(std::uint32_t code, std::string message)
    : code_(code), message_(message.empty() ? GetErrorCodeText(code) : std::move(message)) {
  // Built here because what() is noexcept and returns a pointer that must stay valid as long as
  // the exception.
  what_ = CodeWhat(code_, message_);
}

OskErrorException::OskErrorException(const OskResponse& response, bool carriesCredentials)
    : code_(HttpStatusToErrorCode(static_cast<std::uint32_t>(response.status))),
      url_(response.target),
      httpStatus_(response.status),
      retryAfterMs_(response.retryAfterMs) {
  const bool credentials = carriesCredentials || AnswerCarriesCredentials(response.target);
  message_ = QuoteAnswer(response.body, credentials);
  ErrorInfo info = ErrorInfoFromResponse(response, credentials);
  domain_ = std::move(info.domain);
  // The service's own code becomes the reason, while the numeric code comes from the status: a 403
  // naming AGENT_NOT_REGISTERED has code 5 and that reason.
  reason_ = std::move(info.code);
  debugMessage_ = std::move(info.debugMessage);
  details_ = std::move(info.details);
  what_ = "\n\tError Code: " + std::to_string(code_) + "\n\tDomain: " + domain_ +
          "\n\tCode: " + reason_ + "\n\tURL: " + url_ +
          "\n\tHTTP Status: " + std::to_string(httpStatus_) + "\n\tBody: " + message_ +
          "\n\tDebug Message: " + debugMessage_;
}

// The empty message makes the base use the standard text, so the operation's name shows only in
// what().
NotImplementedException::NotImplementedException(const std::string& operation)
    : OskErrorException(Code::kNotImplemented, std::string()),
      ownWhat_(CodeWhat(Code::kNotImplemented, operation + " not implemented.")) {}

}  // namespace Osk
