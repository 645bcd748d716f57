// The process-wide settings, the home-path query, the copy-out rule and the key-pair
// release of the plain-function interface.
#include <cstring>
#include <string>

#include "agentcore/capi/copy_out.h"
#include "agentcore/capi/osk.h"
#include "agentcore/config/home_path.h"
#include "agentcore/crypto/rsa_key_pair.h"
#include "agentcore/error/error_codes.h"
#include "agentcore/error/error_record.h"
#include "agentcore/error/osk_log.h"
#include "agentcore/records/osk_records.h"

namespace Osk {

void CopyStringOut(const std::string& text, char* buffer, std::size_t size, std::size_t* needed) {
  if (needed == nullptr) throw OskErrorException(Code::kNullArgument, std::string());
  *needed = text.size() + 1;
  // The needed size is already stored when this throws, so the caller can retry with a buffer of
  // that size. A text of 9 characters needs 10, the last byte being the terminating zero.
  if (size < *needed) throw OskErrorException(Code::kBufferTooSmall, std::string());
  if (buffer == nullptr) throw OskErrorException(Code::kNullArgument, std::string());
  std::memcpy(buffer, text.c_str(), text.size() + 1);
}

}  // namespace Osk

namespace {

osk_error_t* NullArgument() { return osk_error_new(Osk::Code::kNullArgument); }

}  // namespace

extern "C" {

osk_error_t* osk_set_home_path(const char* path) {
  if (path == nullptr) return NullArgument();
  Osk::GlobalSettings().homePath = path;
  return nullptr;
}

osk_error_t* osk_set_unit_name(const char* unit) {
  if (unit == nullptr) return NullArgument();
  // An empty name is accepted here, but osk_client_notify_ready treats it as not set.
  Osk::GlobalSettings().unitName = unit;
  return nullptr;
}

osk_error_t* osk_set_reconnect_policy(uint32_t time_limit_ms, osk_retry_callback_t callback,
                                      void* context) {
  // The policy is changed in place, one field after another and without a lock. CreateOskClient
  // reads it when it sets up a connection, so it has to be complete before then.
  Osk::RetryPolicy& policy = Osk::GlobalSettings().reconnectPolicy;
  policy.timeLimitMs = time_limit_ms;
  // A null callback clears the decision instead of leaving an earlier one in force.
  policy.callback = callback != nullptr ? Osk::RetryPolicy::Decision(callback) : nullptr;
  // Only the pointer is kept, so what it refers to must live as long as the policy may be used.
  policy.context = context;
  return nullptr;
}

osk_error_t* osk_set_default_http_timeout(uint32_t timeout_ms) {
  Osk::GlobalSettings().defaultRequestTimeoutMs = timeout_ms;
  return nullptr;
}

osk_error_t* osk_set_log_threshold(int32_t threshold) {
  Osk::GlobalSettings().logThreshold = threshold;
  return nullptr;
}

osk_error_t* osk_set_log_sink(osk_log_callback_t sink, void* context) {
  Osk::GlobalSettings().logSink = sink;
  // Removing the sink also drops its context, so no pointer of the caller's stays behind.
  Osk::GlobalSettings().logSinkContext = sink != nullptr ? context : nullptr;
  return nullptr;
}

osk_error_t* osk_get_home_path(char* buffer, size_t size, size_t* needed) {
  // Both pointers are checked before the path is worked out. A NULL buffer therefore ends with
  // code 1 and `*needed` unwritten, although CopyStringOut alone would have stored it.
  if (buffer == nullptr || needed == nullptr) return NullArgument();
  // CopyStringOut reports by throwing; RunAndCatch turns that into the record this interface
  // returns.
  return Osk::RunAndCatch([&] { Osk::CopyStringOut(Osk::GetOskHomePath(), buffer, size, needed); });
}

osk_error_t* osk_key_pair_free(osk_key_pair_t* key_pair) {
  if (key_pair == nullptr) return NullArgument();
  // An exception must not leave a function that C code calls, so a failed release is logged and
  // returned as a record with the exception's text.
  try {
    Osk::FreeRsaKeyPair(key_pair);
  } catch (const std::exception& e) {
    Osk::OskLog(Osk::kLogError, "failed to delete rsa key pair: ", e.what());
    return osk_error_new_with_message(Osk::Code::kInternalError, e.what());
  }
  return nullptr;
}

}  // extern "C"
