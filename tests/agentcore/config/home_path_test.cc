#include "agentcore/config/home_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "agentcore/capi/osk.h"
#include "agentcore/records/osk_records.h"
#include "support/agent_home.h"
#include "support/osk_settings.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

// The setting wins over OSTREL_HOME; one trailing '/' goes; nothing left or nothing given
// means the default home.
TEST(GetOskHomePath, Rules) {
  test_support::ScopedOskSettings keep;
  struct Case {
    const char* setting;
    std::optional<std::string> environment;
    const char* home;
  };
  const Case cases[] = {
      {"", std::nullopt, "/opt/tolvane"},
      {"", "", "/opt/tolvane"},
      {"/", std::nullopt, "/opt/tolvane"},
      {"/srv/core/", std::nullopt, "/srv/core"},
      {"/srv/x//", std::nullopt, "/srv/x/"},
      {"/srv/core", "/env/home", "/srv/core"},
      {"", "/env/home/", "/env/home"},
      {"", "/", "/opt/tolvane"},
      {"relative/home", std::nullopt, "relative/home"},
  };
  for (const Case& c : cases) {
    test_support::ScopedEnv env("OSTREL_HOME", c.environment);
    ASSERT_EQ(osk_set_home_path(c.setting), nullptr);
    EXPECT_EQ(Osk::GetOskHomePath(), c.home) << "'" << c.setting << "'";
  }
}

TEST(GetOskHomePath, TheDefaultIsTheAgentHomeOfTheSystemPaths) {
  test_support::ScopedEnv env("OSTREL_HOME", std::nullopt);
  test_support::ScopedSystemPath home(Common::SystemPath::kAgentHome, "/fixture/home");
  EXPECT_EQ(Osk::GetOskHomePath(), "/fixture/home");
}

// The test home of test support, by the setting or by OSTREL_HOME; the setting it found
// comes back.
TEST(GetOskHomePath, TheTestHomeComesThroughEitherWay) {
  for (const auto via :
       {test_support::AgentHome::Via::kSetting, test_support::AgentHome::Via::kEnvironment}) {
    {
      test_support::AgentHome home(via);
      EXPECT_EQ(Osk::GetOskHomePath(), home.path());
      EXPECT_LT(home.SocketPath().size(), 108u);
    }
    EXPECT_EQ(Osk::GlobalSettings().homePath, "");
  }
}

TEST(JoinHomePath, Table) {
  const char* cases[][3] = {
      {"/opt/tolvane/", "/etc/ostrel.yaml", "/opt/tolvane/etc/ostrel.yaml"},
      {"/opt/tolvane", "etc/ostrel.yaml", "/opt/tolvane/etc/ostrel.yaml"},
      {"/opt/tolvane/", "etc/ostrel.yaml", "/opt/tolvane/etc/ostrel.yaml"},
      {"", "etc/ostrel.yaml", "etc/ostrel.yaml"},
      {"/opt/tolvane/", "", "/opt/tolvane"},
      {"/", "etc", "/etc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Osk::JoinHomePath(c[0], c[1]), c[2]) << c[0] << " + " << c[1];
  }
}

TEST(GetDirName, UpToTheLastSlash) {
  EXPECT_EQ(Osk::GetDirName("/a/b/c.yml"), "/a/b/");
  EXPECT_EQ(Osk::GetDirName("/a/b/"), "/a/b/");
  EXPECT_EQ(Osk::GetDirName("c.yml"), "c.yml");
  EXPECT_EQ(Osk::GetDirName("/c.yml"), "/");
}

TEST(MakeParentDirs, MakesEachMissingDirectoryWithMode0755) {
  test_support::TempDir dir;
  test_support::ScopedUmask umask(0);
  EXPECT_EQ(Osk::MakeParentDirs(dir.File("a/b/c/")), 0);
  struct stat info;
  ASSERT_EQ(stat(dir.File("a/b/c").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  EXPECT_EQ(Osk::MakeParentDirs(dir.File("a/b/c/")), 0);
  test_support::WriteFileText(dir.File("file"), "x");
  EXPECT_EQ(Osk::MakeParentDirs(dir.File("file/below/")), -1);
}

}  // namespace
