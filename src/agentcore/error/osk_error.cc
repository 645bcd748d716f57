/*
 * Copies a C error record into an exception that shares no memory with it, so either can go first.
 */
#include "agentcore/error/osk_error.h"

namespace Osk {
namespace {

std::string TextOf(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

}  // namespace

Error::Error(const osk_error_t& record)
    : code_(static_cast<std::int32_t>(record.code)),
      message_(TextOf(record.message)),
      domain_(TextOf(record.domain)),
      reason_(TextOf(record.reason)),
      httpStatus_(record.http_status) {
  const osk_error_details_t* details = osk_error_get_details(&record);
  const std::size_t count = osk_error_details_count(details);
  for (std::size_t i = 0; i < count; ++i) {
    const osk_error_detail_t* detail = osk_error_details_get(details, i);
    // A null key or value can't become a std::string, so such a detail is dropped and the rest are
    // still copied.
    if (detail == nullptr || detail->key == nullptr || detail->value == nullptr) continue;
    details_[detail->key] = detail->value;
  }
}

}  // namespace Osk
