// The error-record functions of the plain-function interface.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "agentcore/capi/osk.h"
#include "agentcore/error/error_codes.h"
#include "agentcore/error/error_record.h"

namespace {

osk_error_t* NewRecord(std::uint32_t code, const char* message) {
  // Value-initialisation sets the status to 0 and the other pointers to NULL, which osk_error_free
  // relies on. The unique_ptr frees the record if copying the message fails.
  auto record = std::make_unique<osk_error_t>();
  record->code = code;
  // strdup allocates with malloc, hence the std::free in osk_error_free; a text made with `new`
  // must not be stored here.
  record->message = strdup(message);
  if (record->message == nullptr) throw std::bad_alloc();
  return record.release();
}

}  // namespace

extern "C" {

uint32_t osk_error_code_text(uint32_t code, char* buffer, size_t size, size_t* needed) {
  if (needed == nullptr) return Osk::Code::kNullArgument;
  const std::string text = Osk::GetErrorCodeText(code);
  *needed = text.size() + 1;
  // Size is tested before the buffer, so a NULL buffer with size 0 gets code 11 and the needed
  // size. For a text of 3 characters `*needed` is 4: size 3 fails, size 4 fits.
  if (size < *needed) return Osk::Code::kBufferTooSmall;
  if (buffer == nullptr) return Osk::Code::kNullArgument;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return Osk::Code::kNoError;
}

osk_error_t* osk_error_new(uint32_t code) {
  return NewRecord(code, Osk::GetErrorCodeText(code).c_str());
}

osk_error_t* osk_error_new_with_message(uint32_t code, const char* message) {
  // The requested code is dropped here: the record describes the absent message, not the caller's
  // failure.
  if (message == nullptr) return osk_error_new(Osk::Code::kNullArgument);
  return NewRecord(code, message);
}

osk_bool_t osk_error_free(osk_error_t* error) {
  if (error == nullptr) return 0;
  // The details are a C++ object and need `delete`, the texts need `free`. Absent members are
  // NULL, which both accept.
  delete error->details;
  std::free(error->message);
  std::free(error->domain);
  std::free(error->reason);
  std::free(error->debug);
  delete error;
  return 1;
}

const osk_error_details_t* osk_error_get_details(const osk_error_t* error) {
  return error != nullptr ? error->details : nullptr;
}

size_t osk_error_details_count(const osk_error_details_t* details) {
  return details != nullptr ? details->entries.size() : 0;
}

const osk_error_detail_t* osk_error_details_get(const osk_error_details_t* details, size_t index) {
  if (details == nullptr || index >= details->entries.size()) return nullptr;
  // The pointer leads into the record's own array, so it is valid no longer than the record. With
  // 2 entries, indexes 0 and 1 are accepted.
  return &details->entries[index];
}

const char* osk_error_details_find(const osk_error_details_t* details, const char* key) {
  if (details == nullptr || key == nullptr) return nullptr;
  const auto found = details->map.find(key);
  return found != details->map.end() ? found->second.c_str() : nullptr;
}

}  // extern "C"
