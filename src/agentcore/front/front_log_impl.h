// The front's lines on the logging facade's channel "osk_client": scopes that open with one
// formatted line and close when the operation ends, and single lines, each with its site.
#pragma once

#include <cstdarg>

#include "core/diag/logging.h"

namespace OstrelClient {

inline constexpr const char* kLogChannel = "osk_client";
inline constexpr int kLogDebug = 1;
inline constexpr int kLogInfo = 2;
inline constexpr int kLogError = 4;
inline constexpr const char* kLogSource = "enterprise/common/ostrel_client/ostrel_client";

class LogScope {
 public:
  LogScope(int level, const char* function, int line, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  // The same at a site of another source file of the front (unit control names its own).
  LogScope(const Logging::SourceSite& site, int level, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  ~LogScope();
  LogScope(const LogScope&) = delete;
  LogScope& operator=(const LogScope&) = delete;

 private:
  void Open(const char* format, va_list args);

  int level_;
  Logging::SourceSite site_;
  bool open_ = false;
};

// One line at the level, with the function as its site.
void LogLine(int level, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace OstrelClient
