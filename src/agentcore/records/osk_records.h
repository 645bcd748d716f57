// The records nearly every part of the agent-core client reads and writes: the retry
// policy, the process-wide settings, and the request and response of one HTTP exchange
// (the plain-function interface hands the last two out as osk_http_request_t and
// osk_http_response_t).
//
//   Osk::GlobalSettings().unitName = "installer";
//   Osk::OskRequest request;  request.method = "GET";  request.path = "/api/agent/v1/id";
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "agentcore/capi/osk.h"

namespace Osk {

struct RetryPolicy {
  using Decision = std::function<osk_bool_t(const osk_error_t*, std::uint32_t, void*)>;

  std::uint64_t timeLimitMs = 0;  // total waiting time between attempts; 0: not set
  Decision callback;              // asked about failures not retryable by themselves
  void* context = nullptr;        // passed back to the callback unchanged

  bool IsSet() const { return timeLimitMs != 0; }
};

// One per process (GlobalSettings). Its setters run from one thread before clients are
// made; clients read it later from any thread.
struct OskGlobalSettings {
  std::string homePath;    // empty: OSTREL_HOME, else the default home
  std::string socketPath;  // empty: the service socket below the home
  std::string unitName;
  bool verifyTlsPeer = true;
  osk_log_callback_t logSink = nullptr;  // absent: log lines go to standard output
  void* logSinkContext = nullptr;
  std::int32_t logThreshold = 0;  // lines of levels 0 to the threshold are written
  std::uint16_t handlePoolSize = 32;
  RetryPolicy defaultRetryPolicy;
  RetryPolicy reconnectPolicy{15000, {}, nullptr};
  std::int64_t defaultRequestTimeoutMs = 0;  // 0: none
};

// The settings of the process, made with the initial values above on first use.
OskGlobalSettings& GlobalSettings();

struct OskRequest {
  std::string method;                    // "GET", "POST", "PUT", "DELETE", "PATCH", "HEAD"
  std::string path;                      // with the query
  std::vector<std::string> headerLines;  // whole lines: name, ": ", value
  std::string body;
  std::string user;      // sent only when not empty
  std::string password;  // sent only when not empty
  RetryPolicy retryPolicy;
  std::int64_t timeoutMs = 0;  // below 1: the default request time-out
  osk_cancel_callback_t cancelCallback = nullptr;
  void* cancelContext = nullptr;
  bool overSocket = false;  // true: over the service socket; false: to its location

  // No header line begins with "Authorization:" (case-sensitive).
  bool LacksAuthorization() const;
  // No header line begins with "Expect:" (case-sensitive).
  bool LacksExpect() const;
};

struct OskResponse {
  std::int32_t status = 0;  // 0 when no answer was read
  std::string target;       // method, one blank and URL; or the path of a local request
  std::string body;
  // Every header line received without its CR LF: the status line first, the empty line
  // that closes the block included.
  std::vector<std::string> headerLines;
  std::int64_t retryAfterMs = 0;  // 0 when the server sent none
};

}  // namespace Osk
