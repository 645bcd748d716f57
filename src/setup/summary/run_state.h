// The process-wide facts an installation run collects for its end: the status word whose
// bits the steps that may fail without ending the run clear, the flags the summary warns
// about, and the white-label marker of the injected parameters.
//
//   SetInstallStatusBit(0x2, StartService("tolvane_agent"));
//   if (InstallStatus != 0xFFFFFFFF) { /* some step failed */ }
#pragma once

#include <cstdint>

// All ones at start; a step clears its bit when it failed and sets it when it succeeded.
extern std::uint32_t InstallStatus;
void SetInstallStatusBit(std::uint32_t bit, bool succeeded);

// What the summary warns about; false at start, never reset.
struct SummaryFlags {
  bool firewallDetected = false;
  bool r1softDetected = false;
  bool java8Missing = false;
};
SummaryFlags& RunSummaryFlags();

// -1 (no information), or 1 / 0 from the injected "wl=1" / "wl=0".
extern int WhiteLabelMarker;
