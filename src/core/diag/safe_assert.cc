// The safe-assert facility: configuration from the environment (read once, at
// the first report) and the actions of one report.
#include "core/diag/safe_assert.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "core/diag/trace.h"
#include "core/linux/safe_close.h"

namespace {

constexpr std::int64_t kOff = -1;  // all ones: the facility is switched off
constexpr std::int64_t kBreak = 0x01;
constexpr std::int64_t kDebug = 0x02;
constexpr std::int64_t kLog = 0x04;
constexpr std::int64_t kEvent = 0x08;
constexpr std::int64_t kMsgBox = 0x10;
constexpr std::int64_t kAbort = 0x20;
constexpr std::int64_t kStack = 0x40;

constexpr std::int64_t kTargetStdout = -1;
constexpr std::int64_t kTargetStderr = -2;
constexpr std::int64_t kTargetFile = -3;

// How reports reach the trace dispatch: level 5, facility 0, code 27.
constexpr std::uint32_t kEventLevel = 5;
constexpr std::uint32_t kEventFacility = 0;
constexpr std::uint32_t kEventCode = 27;

struct ActionWord {
  const char* word;
  std::int64_t bit;
};
constexpr ActionWord kActionWords[] = {
    {"break", kBreak},   {"debug", kDebug}, {"log", kLog},     {"event", kEvent},
    {"msgbox", kMsgBox}, {"abort", kAbort}, {"stack", kStack},
};

// Written only inside the one-time configuration (and by the exit handler).
std::int64_t g_flags = 0x4E;
std::atomic<std::int64_t> g_target{kTargetStderr};
std::FILE* g_log_file = nullptr;
std::once_flag g_configured;

// Constant-initialised, so reports from other start-up code reach the trace
// dispatch as well.
std::atomic<SafeAssertHook> g_hook{&TraceTextA};

void CloseLogFile() {
  std::FILE* file = g_log_file;
  g_target.store(kTargetStderr);
  g_log_file = nullptr;
  if (file != nullptr) SafeFClose(file);
}

// Applies TOLVANE_SAFE_ASSERT_LOGFILE: "stdout", "stderr" or a file to append to.
void SelectLogTarget() {
  const char* name = std::getenv("TOLVANE_SAFE_ASSERT_LOGFILE");
  if (name == nullptr) return;
  if (std::strcmp(name, "stdout") == 0) {
    g_target.store(kTargetStdout);
  } else if (std::strcmp(name, "stderr") == 0) {
    g_target.store(kTargetStderr);
  } else if (g_log_file != nullptr) {
    g_target.store(kTargetFile);
  } else if (std::FILE* file = std::fopen(name, "ae")) {
    g_log_file = file;
    g_target.store(kTargetFile);
    std::atexit(CloseLogFile);
  }
}

// A hexadecimal number that makes up the whole value (after a "0x" prefix) and is
// not zero.
bool ParseNumber(const char* value, std::int64_t& flags) {
  const bool prefixed = std::strstr(value, "0x") != nullptr || std::strstr(value, "0X") != nullptr;
  const char* start = prefixed ? value + 2 : value;
  char* end = nullptr;
  const long number = std::strtol(start, &end, 16);
  if (*end != '\0' || number == 0) return false;
  flags = number;
  if ((flags & kLog) != 0) SelectLogTarget();
  return true;
}

// A blank-separated list of action words; one unknown word switches everything off.
std::int64_t ParseWords(const char* value) {
  char words[128];
  std::snprintf(words, sizeof words, "%s", value);
  std::int64_t flags = 0;
  char* save = nullptr;
  for (char* word = strtok_r(words, " \t", &save); word != nullptr;
       word = strtok_r(nullptr, " \t", &save)) {
    std::int64_t bit = 0;
    for (const ActionWord& entry : kActionWords) {
      if (std::strcmp(word, entry.word) == 0) bit = entry.bit;
    }
    if (bit == 0) flags = kOff;
    if (flags != kOff) flags |= bit;
    if (bit == kLog) SelectLogTarget();
  }
  return flags;
}

void Configure() {
  const char* value = std::getenv("TOLVANE_SAFE_ASSERT");
  if (value == nullptr || *value == '\0') return;
  std::int64_t flags = 0;
  if (!ParseNumber(value, flags)) flags = ParseWords(value);
  g_flags = flags;
}

std::int64_t ActionFlags() {
  std::call_once(g_configured, Configure);
  return g_flags;
}

void WriteLogLine(const char* text) {
  const std::int64_t target = g_target.load();
  std::FILE* out = target == kTargetStdout                          ? stdout
                   : target == kTargetFile && g_log_file != nullptr ? g_log_file
                                                                    : stderr;
  std::fputs(text, out);
  std::fputc('\n', out);
  std::fflush(out);  // a report may be followed by abort()
}

struct StackReport {
  std::int64_t flags;
  SafeAssertHook hook;
  std::string text;  // the frame lines for the event hook
};

bool ReportFrame(int frame, const char* line, void* context) {
  if (frame < 2) return true;  // the facility's own frames
  auto& report = *static_cast<StackReport*>(context);
  if ((report.flags & kLog) != 0) WriteLogLine(line);
  if (report.hook != nullptr) {
    const std::size_t needed = report.text.size() + std::strlen(line) + 2;
    if (needed > report.text.capacity()) report.text.reserve((needed + 1023) / 1024 * 1024);
    if (!report.text.empty()) report.text += '\n';
    report.text += line;
  }
  return true;
}

void ReportStack(std::int64_t flags, SafeAssertHook hook) {
  StackReport report{flags, hook, {}};
  if (hook != nullptr) report.text.reserve(1024);
  WalkStackTrace(StackWalker{32, &ReportFrame, &report});
  if (hook != nullptr) hook(kEventLevel, kEventFacility, kEventCode, report.text.c_str());
}

}  // namespace

bool SafeAssertFailed(const char* expression, const char* file, int line) {
  char message[540];
  const int length = std::snprintf(
      message, sizeof message, "Assertion failed: %s, file %s, line %d",
      expression != nullptr ? expression : "(null)", file != nullptr ? file : "(null)", line);
  return SafeAssertReport(expression, file, line, length < 0 ? nullptr : message);
}

bool SafeAssertReport(const char* expression, const char*, int, const char* message) {
  const std::int64_t flags = ActionFlags();
  if (flags == kOff) return false;
  const int saved_errno = errno;  // callers often report right before using errno
  const SafeAssertHook hook = (flags & kEvent) != 0 ? g_hook.load() : nullptr;
  if (message != nullptr) {
    if ((flags & kLog) != 0) WriteLogLine(message);
    if (hook != nullptr) hook(kEventLevel, kEventFacility, kEventCode, message);
  }
  if ((flags & kStack) != 0 && (flags & (kDebug | kLog | kEvent)) != 0) ReportStack(flags, hook);
  const bool wants_trap =
      ((flags & kMsgBox) != 0 && expression != nullptr) || (flags & kBreak) != 0;
  if (wants_trap && IsDebuggerAttached()) {
    std::raise(SIGTRAP);
    errno = saved_errno;
    return false;
  }
  if ((flags & kAbort) != 0) std::abort();
  errno = saved_errno;
  return true;
}

void SetSafeAssertHook(SafeAssertHook hook) { g_hook.store(hook); }

SafeAssertHook GetSafeAssertHook() { return g_hook.load(); }
