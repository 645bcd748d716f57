// The front's frame: construction and destruction with the process-wide settings they
// set, the library's callbacks, and the retry decision.
#include "agentcore/front/osk_front.h"

#include <cctype>

#include "agentcore/front/front_errors.h"
#include "agentcore/front/front_log_impl.h"
#include "agentcore/front/front_wait_impl.h"
#include "config/settings/settings.h"
#include "core/text/parse.h"
#include "run/log/trace_log.h"

namespace OstrelClient {
namespace {

constexpr const char* kSource = kLogSource;
constexpr std::uint32_t kDefaultTimeoutSeconds = 60;

const char* Enabled(const Common::Retry& retry) { return retry.enabled ? "enabled" : "disabled"; }

const char* MessageOf(const osk_error_t* error) {
  return error != nullptr && error->message != nullptr ? error->message : "";
}

std::uint32_t BudgetMs(const Common::Retry& retry) { return retry.count * retry.interval * 1000u; }

std::uint32_t ReadDefaultTimeoutSeconds() {
  Common::String text;
  Common::Error error;
  Settings::GetString("ostrel/http_timeout_in_seconds", text, error, true);
  return DefaultHttpTimeoutSeconds(error, text);
}

// The library's log lines into the trace log: they would garble the screen on standard
// output.
void ToTraceLog(const char* line, void*) { TraceLog::Error("%s", line); }

// Throws the converted failure of a construction step.
void Check(osk_error_t* error) { ThrowIfError(error, MV_SITE("OskClient")); }

// Logs the failure of a destruction step and drops it.
void Drop(osk_error_t* error) {
  if (error == nullptr) return;
  const Common::Error converted = ToCommonErrorAndFree(error, "", MV_SITE("~OskClient"));
  Logging::TracerRecord* tracer = Logging::GetTracer();
  tracer->ReportError(tracer, kLogChannel, kLogDebug, converted);
}

}  // namespace

std::uint32_t DefaultHttpTimeoutSeconds(const Common::Error& readError,
                                        const Common::String& text) {
  if (readError.Code() != 0) return kDefaultTimeoutSeconds;
  std::size_t at = 0;
  while (at < text.size() && text[at] < 0x80 && std::isspace(text[at])) ++at;
  if (at == text.size() || text[at] < u'0' || text[at] > u'9') return kDefaultTimeoutSeconds;
  std::uint32_t seconds = 0;
  StringToUInt32(text, seconds);
  return seconds;
}

OskClient::OskClient(const char* unitName, const Common::Retry& retry) : retry_(retry) {
  const std::uint32_t timeoutSeconds = ReadDefaultTimeoutSeconds();
  const LogScope scope(kLogDebug, "OskClient", __LINE__,
                       "#%p unit=%s retry={%s %u*%us} defaultHttpTimeout=%us",
                       static_cast<void*>(this), unitName != nullptr ? unitName : "",
                       Enabled(retry_), retry_.count, retry_.interval, timeoutSeconds);
  Check(osk_set_log_sink(&ToTraceLog, nullptr));
  Check(osk_set_log_threshold(0));
  Check(osk_set_unit_name(unitName));
  // Before the connection: a service that accepts and never answers must not hang it.
  Check(osk_set_default_http_timeout(timeoutSeconds * 1000u));
  // The caller's budget, not the library's largest nor its default, and before the first
  // connection, which it bounds too: a missing service or a lost socket must end the step
  // within what the caller allows. The caller's policy decides that connection's failures;
  // once it is made, the library reconnects on its own callback, which outlives the policy
  // copy of an object whose construction failed.
  const std::uint32_t budgetMs = retry_.enabled ? BudgetMs(retry_) : 0;
  Check(osk_set_reconnect_policy(budgetMs, &RetryCallback, &retry_));
  osk_error_t* connected = nullptr;
  {
    const ServiceWait wait(WaitKind::kConnect, "OskClient");
    connected = osk_client_connect_sso(&handle_);
  }
  osk_error_free(osk_set_reconnect_policy(budgetMs, &Reconnect, nullptr));
  Check(connected);
  try {
    Check(osk_client_set_retry_policy(handle_, retry_.interval * 1000u, &RetryCallback, &retry_));
  } catch (...) {
    osk_error_free(osk_client_free(handle_));
    throw;
  }
}

OskClient::~OskClient() {
  const LogScope scope(kLogDebug, "~OskClient", __LINE__, "#%p", static_cast<void*>(this));
  osk_client_t* handle = handle_;
  handle_ = nullptr;
  Drop(osk_client_set_retry_policy(handle, 0, &Cancel, nullptr));
  Drop(osk_set_reconnect_policy(0, &Disconnect, nullptr));
  Drop(osk_client_abort_all(handle));
  Drop(osk_client_free(handle));
}

osk_bool_t OskClient::Reconnect(const osk_error_t* error, std::uint32_t elapsedMs, void*) {
  const Logging::SourceSite site{kSource, "Reconnect", __LINE__};
  Logging::LogPrintf(kLogInfo, kLogChannel, "Reconnecting to ostrel. error='%s' elapsed=%ums. ",
                     &site, MessageOf(error), elapsedMs);
  return 1;
}

osk_bool_t OskClient::Disconnect(const osk_error_t* error, std::uint32_t elapsedMs, void*) {
  const Logging::SourceSite site{kSource, "Disconnect", __LINE__};
  Logging::LogPrintf(kLogDebug, kLogChannel, "Disconnecting from ostrel. error='%s' elapsed=%ums.",
                     &site, MessageOf(error), elapsedMs);
  return 0;
}

osk_bool_t OskClient::Cancel(const osk_error_t* error, std::uint32_t elapsedMs, void*) {
  const Logging::SourceSite site{kSource, "Cancel", __LINE__};
  Logging::LogPrintf(kLogInfo, kLogChannel, "Request canceled. error='%s' elapsed=%ums ", &site,
                     MessageOf(error), elapsedMs);
  return 0;
}

osk_bool_t OskClient::RetryCallback(const osk_error_t* error, std::uint32_t elapsedMs,
                                    void* context) {
  const RetryDecision decision = Retry(error, elapsedMs, *static_cast<Common::Retry*>(context));
  const Logging::SourceSite site{kSource, "RetryCallback", __LINE__};
  Logging::LogPrintf(decision.retry ? kLogInfo : kLogError, kLogChannel,
                     "Request failed. error='%s' elapsed=%ums resolution=%s", &site,
                     MessageOf(error), elapsedMs, decision.resolution);
  return decision.retry ? 1 : 0;
}

OskClient::RetryDecision OskClient::Retry(const osk_error_t* error, std::uint32_t elapsedMs,
                                          const Common::Retry& policy) {
  if (!policy.enabled) return {false, "disabled"};
  if (elapsedMs > BudgetMs(policy)) return {false, "outdated"};
  if (policy.cancel && policy.cancel()) return {false, "canceled"};
  const std::int32_t status = error != nullptr ? error->http_status : 0;
  if (static_cast<std::uint32_t>(status) - 520u <= 10u) return {true, "retry cloudfare"};
  if (policy.isRetryable) {
    const bool retryable = policy.isRetryable(ToCommonError(error, "", MV_SITE("Retry")));
    return retryable ? RetryDecision{true, "retry"} : RetryDecision{false, "fatal"};
  }
  return {false, "fatal"};
}

}  // namespace OstrelClient
