/*
 * Writes the front's lines to its logging channel. Both LogScope constructors pass their arguments
 * to Open, and the destructor writes the leaving line only if Open wrote the entering one.
 */
#include "agentcore/front/front_log_impl.h"

namespace OstrelClient {

LogScope::LogScope(int level, const char* function, int line, const char* format, ...)
    : level_(level), site_{kLogSource, function, line} {
  va_list args;
  va_start(args, format);
  Open(format, args);
  va_end(args);
}

LogScope::LogScope(const Logging::SourceSite& site, int level, const char* format, ...)
    : level_(level), site_(site) {
  va_list args;
  va_start(args, format);
  Open(format, args);
  va_end(args);
}

void LogScope::Open(const char* format, va_list args) {
  if (!Logging::IsEnabled(kLogChannel, level_)) return;
  // Remembered so that an opened scope is still closed if the level is switched off in between.
  open_ = true;
  Logging::ScopeLogV(level_, kLogChannel, &site_, format, args);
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
