// Probe for the safe-assert tests: makes one report under the environment it was
// started with. Event-hook calls are echoed to standard output between markers;
// the exit code tells the report's result (10 true, 11 false).
//
//   safe_assert_probe failed   -> SafeAssertFailed("x > 0", "probe.cc", 42)
//   safe_assert_probe noexpr   -> SafeAssertReport(nullptr, ..., "plain message")
#include <cstdio>
#include <cstring>

#include "core/diag/safe_assert.h"

namespace probe {

void EchoEvent(std::uint32_t level, std::uint32_t facility, std::uint32_t code, const char* text) {
  std::printf("<<EVENT %u %u %u>>%s<<END>>\n", level, facility, code, text);
  std::fflush(stdout);
}

// Out of line and without a tail call, so that its name shows in the stack lines.
__attribute__((noinline)) bool CheckInNested() {
  volatile bool result = SafeAssertFailed("x > 0", "probe.cc", 42);
  return result;
}

__attribute__((noinline)) bool ReportWithoutExpression() {
  return SafeAssertReport(nullptr, "probe.cc", 43, "plain message");
}

}  // namespace probe

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  SetSafeAssertHook(&probe::EchoEvent);
  bool result = false;
  if (std::strcmp(argv[1], "failed") == 0) {
    result = probe::CheckInNested();
  } else if (std::strcmp(argv[1], "noexpr") == 0) {
    result = probe::ReportWithoutExpression();
  } else {
    return 2;
  }
  return result ? 10 : 11;
}
