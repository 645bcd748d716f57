#include "core/diag/trace.h"

#include <atomic>
#include <string>

namespace {
std::atomic<std::int32_t> g_trace_level{2};
}  // namespace

void SetTraceLevel(std::int32_t level) { g_trace_level.store(level, std::memory_order_relaxed); }

std::int32_t GetTraceLevel() { return g_trace_level.load(std::memory_order_relaxed); }

// No trace sink exists in this program: texts below or above the threshold alike
// go nowhere, so the entries only keep the calling layers' API.
void TraceTextTo(const char*, std::int32_t, std::uint32_t, std::uint32_t, const char16_t*) {}

void TraceText(std::int32_t level, std::uint32_t facility, std::uint32_t code,
               const char16_t* text) {
  TraceTextTo(nullptr, level, facility, code, text);
}

void TraceErrorTo(const char*, std::int32_t, const Common::Error&) {}

void TraceError(std::int32_t level, const Common::Error& error) {
  TraceErrorTo(nullptr, level, error);
}

std::u16string WidenTraceText(const char* text) {
  std::u16string wide;
  if (text == nullptr) return wide;
  for (const char* p = text; *p != '\0'; ++p) {
    wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  }
  return wide;
}

void TraceTextA(std::uint32_t level, std::uint32_t facility, std::uint32_t code, const char* text) {
  const std::u16string wide = WidenTraceText(text);
  TraceTextTo(nullptr, static_cast<std::int32_t>(level), facility, code, wide.c_str());
}
