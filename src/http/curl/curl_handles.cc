/*
 * Makes libcurl easy handles, running the library's global initialisation before the first one and
 * attaching the debug callback when the log channel asks for it.
 */
#include <mutex>

#include "core/diag/logging.h"
#include "http/curl/curl_handles_impl.h"
#include "http/curl/curl_trace_impl.h"
#include "http/transport/transport_errors.h"

namespace Http::Curl {
namespace {

constexpr const char* kSource = "enterprise/common/http/curl_transport";

}  // namespace

void EnsureCurlInitialized() {
  static std::once_flag once;
  // Threads that arrive together wait here until the one initialisation has returned.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Handle::Handle() {
  EnsureCurlInitialized();
  handle_.reset(curl_easy_init());
  if (!handle_) {
    throw Common::Error(kCurlInitFailed, "Failed to initialize curl handle", MV_SITE("Handle"));
  }
  if (Logging::IsEnabled("curl", 1)) {
    // libcurl calls the debug function only while CURLOPT_VERBOSE is on, so both options are
    // needed.
    curl_easy_setopt(handle_.get(), CURLOPT_DEBUGFUNCTION, &DebugCallback);
    curl_easy_setopt(handle_.get(), CURLOPT_VERBOSE, 1L);
  }
}

// Leaves this object empty: Get() returns null afterwards.
std::shared_ptr<CURL> Handle::MakeShared() {
  // shared_ptr cleans the handle up itself when it cannot allocate its control block.
  return std::shared_ptr<CURL>(handle_.release(), EasyCleanup());
}

}  // namespace Http::Curl
