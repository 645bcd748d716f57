// The exception of the agent-core client library: made from a code and a message, or
// from a failed HTTP response whose JSON error body (when the response declares one) gives
// the service's domain, code, debug message and context details. The body is kept and
// quoted in its masked form (util/masked_body.h): an error answer may carry a credential
// too. NotImplementedException marks an operation a client does not offer.
//
//   throw Osk::OskErrorException(Osk::Code::kInvalidArgument, "port can't be 0");
//   throw Osk::OskErrorException(response);   // code from the status, body as message
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <string>

#include "agentcore/records/osk_records.h"

namespace Osk {

using DetailMap = std::map<std::string, std::string>;

// What an error response says; only domain, code, debug message and details reach the
// exception.
struct ErrorInfo {
  std::string domain;
  std::string code;
  std::string error;
  std::string errorDescription;
  std::string debugMessage;
  DetailMap details;
};

// The body parsed as an error object when a header line is exactly
// "Content-Type: application/json"; otherwise only `code`, the status in decimal.
ErrorInfo ErrorInfoFromResponse(const OskResponse& response, bool carriesCredentials = false);
// The members "domain", "code", "error", "error_description", "debug"/"msg" and the
// non-null members of "context" (texts as they are, other values as compact JSON). A body
// that is not a JSON object is logged, in its masked form, and gives the empty information.
ErrorInfo ParseErrorResponse(const std::string& body, bool carriesCredentials = false);

class OskErrorException : public std::exception {
 public:
  // An empty message becomes the standard text of the code.
  OskErrorException(std::uint32_t code, std::string message);
  // An answer carries credentials when `carriesCredentials` says so or its target is one of
  // the sign-on and token requests (AnswerCarriesCredentials).
  explicit OskErrorException(const OskResponse& response, bool carriesCredentials = false);

  const char* what() const noexcept override { return what_.c_str(); }

  std::uint32_t Code() const { return code_; }
  const std::string& Url() const { return url_; }
  std::int32_t HttpStatus() const { return httpStatus_; }
  const std::string& Message() const { return message_; }
  const std::string& Domain() const { return domain_; }
  const std::string& Reason() const { return reason_; }
  const std::string& DebugMessage() const { return debugMessage_; }
  std::int64_t RetryAfterMs() const { return retryAfterMs_; }
  const DetailMap& Details() const { return details_; }

 private:
  std::uint32_t code_ = 0;
  std::string url_;
  std::int32_t httpStatus_ = 0;
  std::string message_;
  std::string domain_;
  std::string reason_;
  std::string debugMessage_;
  std::int64_t retryAfterMs_ = 0;
  DetailMap details_;
  std::string what_;
};

// Code 8 with its standard text as the message; what() names the operation:
// "\n\tError Code: 8\n\tDescription: Ping not implemented.".
class NotImplementedException : public OskErrorException {
 public:
  explicit NotImplementedException(const std::string& operation);

  const char* what() const noexcept override { return ownWhat_.c_str(); }

 private:
  std::string ownWhat_;
};

}  // namespace Osk
