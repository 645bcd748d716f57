/*
 * Holds the status word, the marker and the summary flags, and gives Common::RunValue one function
 * that puts all three back to their starting values.
 */
#include "setup/summary/run_state.h"

#include "core/base/run_value.h"

std::uint32_t InstallStatus = 0xFFFFFFFFu;
int WhiteLabelMarker = -1;

void SetInstallStatusBit(std::uint32_t bit, bool succeeded) {
  if (succeeded) {
    InstallStatus |= bit;
  } else {
    InstallStatus &= ~bit;
  }
}

SummaryFlags& RunSummaryFlags() {
  static SummaryFlags flags;
  return flags;
}

namespace {

const Common::RunValue kRunState([] {
  InstallStatus = 0xFFFFFFFFu;
  WhiteLabelMarker = -1;
  RunSummaryFlags() = SummaryFlags{};
});

}  // namespace
