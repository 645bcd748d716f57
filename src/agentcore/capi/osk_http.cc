// Requests and responses of the plain-function interface.
#include <memory>
#include <stdexcept>
#include <string>

#include "agentcore/capi/osk.h"
#include "agentcore/error/error_codes.h"
#include "agentcore/error/error_record.h"
#include "agentcore/error/osk_log.h"
#include "agentcore/records/osk_records.h"

namespace {

osk_error_t* NullArgument() { return osk_error_new(Osk::Code::kNullArgument); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The value of a header line after its first ':' and the optional blanks there; none for
// a line without ':' or with an empty value.
bool SplitHeaderLine(const std::string& line, std::string& name, std::string& value) {
  // Only the first ':' divides the line, so a value may hold more of them: "Host: a:80" gives the
  // name "Host" and the value "a:80".
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) return false;
  std::size_t start = colon + 1;
  while (start < line.size() && IsBlank(line[start])) ++start;
  if (start == line.size()) return false;
  // Both outputs are written only once the line is accepted; after a false return they still hold
  // the texts of an earlier line.
  name = line.substr(0, colon);
  value = line.substr(start);
  return true;
}

}  // namespace

extern "C" {

osk_error_t* osk_http_request_new(const char* method, const char* path, const void* body,
                                  size_t length, osk_http_request_t** request) {
  if (method == nullptr || path == nullptr || request == nullptr) return NullArgument();
  // A null body is accepted only together with length 0; with any other length the copy below
  // would read through the null pointer.
  if (body == nullptr && length != 0) return NullArgument();
  // The inner catch ends the exception, so RunAndCatch sees a normal return; this variable carries
  // that error record out of the lambda.
  osk_error_t* refused = nullptr;
  osk_error_t* error = Osk::RunAndCatch([&] {
    try {
      // The unique_ptr owns the request until all copies are made. If one of them throws, the
      // request is freed and *request stays as the caller left it.
      auto made = std::make_unique<Osk::OskRequest>();
      made->method = method;
      made->path = path;
      // Copied by length, not up to a NUL, so binary bodies survive whole.
      if (length != 0) made->body.assign(static_cast<const char*>(body), length);
      *request = made.release();
    } catch (const std::runtime_error& e) {
      Osk::OskLog(Osk::kLogError, "unable to create a http request: ", e.what());
      refused = osk_error_new_with_message(Osk::Code::kInvalidArgument, e.what());
    }
  });
  // At most one of the two is set: an exception that escapes the lambda leaves refused null.
  return error != nullptr ? error : refused;
}

osk_error_t* osk_http_request_free(osk_http_request_t* request) {
  if (request == nullptr) return NullArgument();
  delete request;
  return nullptr;
}

osk_error_t* osk_http_request_add_header(osk_http_request_t* request, const char* name,
                                         const char* value) {
  if (request == nullptr || name == nullptr || value == nullptr) return NullArgument();
  // Building and storing the line can throw for lack of memory, which must not cross the C
  // interface. Lines are appended, so adding the same name twice keeps both.
  return Osk::RunAndCatch(
      [&] { request->headerLines.push_back(std::string(name) + ": " + value); });
}

osk_error_t* osk_http_request_set_retry_policy(osk_http_request_t* request, uint32_t time_limit_ms,
                                               osk_retry_callback_t callback, void* context) {
  if (request == nullptr) return NullArgument();
  request->retryPolicy.timeLimitMs = time_limit_ms;
  // A null callback replaces an earlier one instead of leaving it in place. All three fields are
  // rewritten by each call, so an old callback is never paired with a new context.
  request->retryPolicy.callback =
      callback != nullptr ? Osk::RetryPolicy::Decision(callback) : nullptr;
  request->retryPolicy.context = context;
  return nullptr;
}

osk_error_t* osk_http_request_set_timeout(osk_http_request_t* request, uint32_t timeout_ms) {
  if (request == nullptr) return NullArgument();
  request->timeoutMs = timeout_ms;
  return nullptr;
}

osk_error_t* osk_http_request_set_cancel_callback(osk_http_request_t* request,
                                                  osk_cancel_callback_t callback, void* context) {
  if (request == nullptr) return NullArgument();
  // Only the context pointer is stored, so what it points to must stay valid for as long as the
  // callback may be called.
  request->cancelCallback = callback;
  request->cancelContext = context;
  return nullptr;
}

osk_error_t* osk_http_response_free(osk_http_response_t* response) {
  if (response == nullptr) return NullArgument();
  // The body pointer handed out by osk_http_response_get_body dies here with the response.
  delete response;
  return nullptr;
}

osk_error_t* osk_http_response_get_status(const osk_http_response_t* response, int32_t* status) {
  if (response == nullptr || status == nullptr) return NullArgument();
  *status = response->status;
  return nullptr;
}

osk_error_t* osk_http_response_get_headers(const osk_http_response_t* response,
                                           osk_header_callback_t callback, void* context) {
  if (response == nullptr || callback == nullptr) return NullArgument();
  return Osk::RunAndCatch([&] {
    std::string name;
    std::string value;
    // Both strings are reused for the next line, so the pointers given to the callback are good
    // only during that call; a callback that keeps a text must copy it.
    for (const std::string& line : response->headerLines) {
      // Refused lines are passed over without an error, so there may be fewer calls than lines. A
      // repeated name is reported once for each of its lines, in stored order.
      if (SplitHeaderLine(line, name, value)) callback(name.c_str(), value.c_str(), context);
    }
  });
}

osk_error_t* osk_http_response_get_body(const osk_http_response_t* response,
                                        osk_body_callback_t callback, void* context) {
  if (response == nullptr || callback == nullptr) return NullArgument();
  // Called exactly once, also for an empty body, which arrives with size 0. The size is needed
  // because the body may contain NUL bytes.
  callback(response->body.data(), response->body.size(), context);
  return nullptr;
}

}  // extern "C"
