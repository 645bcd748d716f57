// The trace dispatch: numbered levels (1 most detailed .. 5 most severe), a
// process-wide threshold and 32-bit trace codes (facility << 16 | code). This
// program has no trace sink, so every trace call returns without effect; the
// shared layers still write to it so that they keep one diagnostic API.
//
//   TraceTextA(5, 0, 27, "Assertion failed: ...");  // the safe-assert event hook
//   SetTraceLevel(6);                               // nothing passes any more
#pragma once

#include <cstdint>
#include <string>

namespace Common {
class Error;
}

constexpr std::uint32_t MakeTraceCode(std::uint32_t facility, std::uint32_t code) {
  return facility * 65536u + code;
}
constexpr std::uint32_t TraceFacility(std::uint32_t value) { return value >> 16; }
constexpr std::uint32_t TraceCodePart(std::uint32_t value) { return value & 0xFFFFu; }

// The threshold starts at 2; the processor layer raises it to 6 when it shuts down.
void SetTraceLevel(std::int32_t level);
std::int32_t GetTraceLevel();

void TraceTextTo(const char* module, std::int32_t level, std::uint32_t facility, std::uint32_t code,
                 const char16_t* text);
void TraceText(std::int32_t level, std::uint32_t facility, std::uint32_t code,
               const char16_t* text);
void TraceErrorTo(const char* module, std::int32_t level, const Common::Error& error);
void TraceError(std::int32_t level, const Common::Error& error);

// 8-bit form: each byte becomes the UTF-16 unit of the same value (no UTF-8
// decoding), then TraceTextTo with no module. Its type is that of the safe-assert hook.
void TraceTextA(std::uint32_t level, std::uint32_t facility, std::uint32_t code, const char* text);

// The byte-for-unit widening TraceTextA applies (null gives an empty text).
std::u16string WidenTraceText(const char* text);
