// Osk::Error carries an error record of the plain-function interface as a C++ exception,
// so that code above the C interface can throw a library failure and catch it as a
// std::exception. The record's texts and details are copied; the caller still frees it.
//
//   Osk::OwnedError record(osk_client_set_proxy(nullptr, proxy));
//   if (record != nullptr && record->code != 0) throw Osk::Error(*record);
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <string>

#include "agentcore/capi/osk.h"

namespace Osk {

class Error : public std::exception {
 public:
  // Absent texts become empty ones; of two details with one key the later one stays.
  // The record's debug text is not taken over.
  explicit Error(const osk_error_t& record);

  // The record's message.
  const char* what() const noexcept override { return message_.c_str(); }

  std::int32_t Code() const { return code_; }
  const std::string& Message() const { return message_; }
  const std::string& Domain() const { return domain_; }
  const std::string& Reason() const { return reason_; }
  std::int32_t HttpStatus() const { return httpStatus_; }
  const std::map<std::string, std::string>& Details() const { return details_; }

 private:
  std::int32_t code_ = 0;
  std::string message_;
  std::string domain_;
  std::string reason_;
  std::int32_t httpStatus_ = 0;
  std::map<std::string, std::string> details_;
};

}  // namespace Osk
