// The agent-core library's process-wide settings kept for the length of one test: the
// whole record is copied when the object is made and put back when it goes, so that a test
// that calls the osk_set_* functions leaves the next test of the process the settings it
// found.
//
//   test_support::ScopedOskSettings keep;
//   osk_set_unit_name("installer");
#pragma once

#include "agentcore/records/osk_records.h"

namespace test_support {

class ScopedOskSettings {
 public:
  ScopedOskSettings() : saved_(Osk::GlobalSettings()) {}
  ~ScopedOskSettings() { Osk::GlobalSettings() = saved_; }
  ScopedOskSettings(const ScopedOskSettings&) = delete;
  ScopedOskSettings& operator=(const ScopedOskSettings&) = delete;

 private:
  Osk::OskGlobalSettings saved_;
};

}  // namespace test_support
