// The agent-core library's process-wide settings kept for the length of one test: the
// whole record is copied when the object is made and put back when it goes, so that a test
// that calls the osk_set_* functions leaves the next test of the process the settings it
// found. The environment switches of the library's connections are removed for the test
// in the same way, so that what the host's environment holds changes nothing.
//
//   test_support::ScopedOskSettings keep;
//   osk_set_unit_name("installer");
//   test_support::ScopedEnv follow("OSTREL_FOLLOW_REDIRECT", "");
#pragma once

#include <optional>

#include "agentcore/records/osk_records.h"
#include "support/scoped_env.h"

namespace test_support {

class ScopedOskSettings {
 public:
  ScopedOskSettings() : saved_(Osk::GlobalSettings()) {}
  ~ScopedOskSettings() { Osk::GlobalSettings() = saved_; }
  ScopedOskSettings(const ScopedOskSettings&) = delete;
  ScopedOskSettings& operator=(const ScopedOskSettings&) = delete;

 private:
  Osk::OskGlobalSettings saved_;
  ScopedEnv follow_{"OSTREL_FOLLOW_REDIRECT", std::nullopt};
  ScopedEnv reuse_{"OSTREL_REUSE_UNIX_SOCKETS", std::nullopt};
  ScopedEnv http09_{"OSTREL_CONNECT_HTTP09", std::nullopt};
  ScopedEnv unit_{"OSTREL_CONNECT_UNIT_NAME", std::nullopt};
  ScopedEnv serverless_{"OST_SERVERLESS", std::nullopt};
};

}  // namespace test_support
