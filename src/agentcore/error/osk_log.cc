/*
 * Filters log lines by level and hands each to the settings' sink, or to standard output when
 * there is none. OskLog checks IsLogLevelEnabled before it formats, then calls WriteLogLine, which
 * doesn't look at the threshold again.
 */
#include "agentcore/error/osk_log.h"

#include <cstdio>
#include <mutex>

#include "agentcore/error/osk_exception.h"
#include "agentcore/records/osk_records.h"

namespace Osk {
namespace {

// Indexed by level, so the order must follow kLogError to kLogDebug, 0 to 3.
constexpr const char* kPrefixes[] = {
    "level=err; message=",
    "level=warn; message=",
    "level=inf; message=",
    "level=dbg; message=",
};

std::mutex& LogLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

bool IsLogLevelEnabled(int level) {
  // A threshold below 0 makes this false for every level.
  return level >= kLogError && level <= kLogDebug && level <= GlobalSettings().logThreshold;
}

void WriteLogLine(int level, const std::string& text) {
  if (level < kLogError || level > kLogDebug) return;
  const std::string line = kPrefixes[level] + text;
  const OskGlobalSettings& settings = GlobalSettings();
  // A sink must be safe for concurrent calls: it is called without the lock.
  if (settings.logSink != nullptr) {
    settings.logSink(line.c_str(), settings.logSinkContext);
    return;
  }
  // Keeps a line and its newline together when threads log at once.
  std::lock_guard<std::mutex> hold(LogLock());
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void LogException(const std::exception& exception) {
  OskLog(kLogError, "internal error has occurred: ", exception.what());
}

void FailWithContext(const std::string& context, const std::string& message, std::uint32_t code) {
  static_cast<void>(context);
  OskLog(kLogError, message);
  throw OskErrorException(code, message);
}

}  // namespace Osk
