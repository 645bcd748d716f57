// Inside the rpm install method: its decisions for the run, which tests set and a new run
// forgets.
#pragma once

struct RpmMethodState {
  bool decided = false;
  bool useCustomRpmDb = false;
  // The "esx25" system's rpm knows neither "--percent" nor "--nopostun".
  bool oldRpmOptions = false;
  bool forceDebianSupported = false;
};

RpmMethodState& RpmMethodDecisions();
// Makes the decisions unless they are made.
void DecideRpmMethod();
