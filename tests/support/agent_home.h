// An agent-core home for one test: a temporary directory that the agent-core library takes
// as its home, through the home-path setting (osk_set_home_path) or through OSTREL_HOME. The
// default home of the system-path table points into the directory too, so that nothing
// reaches /opt/tolvane. The previous setting comes back when the object goes. The path is
// short enough for the service socket below it (108 bytes).
//
//   test_support::AgentHome home;
//   home.Write("etc/ostrel.yaml", "env:\n  http-proxy: p:3128\n");
//   EXPECT_EQ(home.Read("var/ostrel/reg.yml"), "");
#pragma once

#include <optional>
#include <string>

#include "agentcore/capi/osk.h"
#include "agentcore/records/osk_records.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace test_support {

class AgentHome {
 public:
  enum class Via { kSetting, kEnvironment };

  explicit AgentHome(Via via = Via::kSetting)
      : previous_(Osk::GlobalSettings().homePath),
        defaultHome_(Common::SystemPath::kAgentHome, dir_.File("default-home")) {
    if (via == Via::kSetting) {
      env_.emplace("OSTREL_HOME", std::nullopt);
      osk_set_home_path(dir_.path().c_str());
    } else {
      env_.emplace("OSTREL_HOME", dir_.path());
      Osk::GlobalSettings().homePath.clear();
    }
  }
  ~AgentHome() { Osk::GlobalSettings().homePath = previous_; }
  AgentHome(const AgentHome&) = delete;
  AgentHome& operator=(const AgentHome&) = delete;

  const std::string& path() const { return dir_.path(); }
  // A path below the home ("var/ostrel/reg.yml").
  std::string File(const std::string& relative) const { return dir_.File(relative); }
  std::string SocketPath() const { return File("var/run/ostrel/ostrel.sock"); }

  // Writes a file below the home, making its directories.
  void Write(const std::string& relative, const std::string& text) const {
    WriteFileText(File(relative), text);
  }
  // A file below the home, "" when there is none.
  std::string Read(const std::string& relative) const { return ReadFileText(File(relative)); }

 private:
  TempDir dir_;
  std::string previous_;
  ScopedSystemPath defaultHome_;
  std::optional<ScopedEnv> env_;
};

}  // namespace test_support
