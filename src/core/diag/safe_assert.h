// The one entry through which every internal consistency check reports a failed
// condition. What a report does (log, trace, stack, debugger trap, abort) is read
// once from TOLVANE_SAFE_ASSERT; by default it is logged with a stack trace to
// standard error and the caller carries on as if the condition had been handled.
//
//   if (!MV_SAFE_ASSERT(buffer != nullptr)) return false;  // true when it held
#pragma once

#include <cstdint>

// The event hook: (level, facility, code, 8-bit text).
using SafeAssertHook = void (*)(std::uint32_t level, std::uint32_t facility, std::uint32_t code,
                                const char* text);

// Formats "Assertion failed: <expression>, file <file>, line <line>" and reports it.
// Returns false when the facility is switched off or a debugger trap was taken.
bool SafeAssertFailed(const char* expression, const char* file, int line);

// Performs the configured actions for one report; expression and message may be null.
bool SafeAssertReport(const char* expression, const char* file, int line, const char* message);

// Replaces the event hook (null: no hook). A start-up initialiser points it at TraceTextA.
void SetSafeAssertHook(SafeAssertHook hook);
SafeAssertHook GetSafeAssertHook();

// True when a tracer is attached (non-zero "TracerPid:" in /proc/self/status).
bool IsDebuggerAttached();

// One stack walk: up to frame_limit frames, each formatted line handed to callback
// (frame index, line, context) until the callback returns false.
struct StackWalker {
  int frame_limit;
  bool (*callback)(int frame, const char* line, void* context);
  void* context;
};
// Returns the last callback result, or false when no frame was collected.
bool WalkStackTrace(const StackWalker& walker);

// Checks a condition: evaluates to true when it held, otherwise reports it (with the
// expression text, this file and line) and evaluates to false.
#define MV_SAFE_ASSERT(expr) \
  (static_cast<bool>(expr) ? true : (::SafeAssertFailed(#expr, __FILE__, __LINE__), false))

// Reports a failed check under a given expression text and source file name,
// for sites that report under a fixed module name: MV_SAFE_ASSERT_AT("t", "core/common/guid").
#define MV_SAFE_ASSERT_AT(text, file) ::SafeAssertFailed((text), (file), __LINE__)
