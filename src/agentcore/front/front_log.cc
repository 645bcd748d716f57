#include "agentcore/front/front_log_impl.h"

namespace OstrelClient {

LogScope::LogScope(int level, const char* function, int line, const char* format, ...)
    : level_(level), site_{kLogSource, function, line} {
  if (!Logging::IsEnabled(kLogChannel, level)) return;
  open_ = true;
  va_list args;
  va_start(args, format);
  Logging::ScopeLogV(level, kLogChannel, &site_, format, args);
  va_end(args);
}

LogScope::~LogScope() {
  if (open_) Logging::ScopeLeave(level_, kLogChannel, &site_);
}

void LogLine(int level, const char* function, int line, const char* format, ...) {
  const Logging::SourceSite site{kLogSource, function, line};
  va_list args;
  va_start(args, format);
  Logging::LogMessageV(level, kLogChannel, format, &site, args);
  va_end(args);
}

}  // namespace OstrelClient
