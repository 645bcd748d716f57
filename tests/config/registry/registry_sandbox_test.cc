// The registry at its real places, /etc/Tolvane and the user's home directory, written by
// this test binary run inside the overlay sandbox: every write lands in the sandbox's
// upper directory, which the test inspects; the machine stays untouched.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/registry/reg_helpers.h"
#include "config/settings/settings.h"
#include "registry_test_util.h"

namespace {

namespace fs = std::filesystem;

bool InSandboxChild() { return std::getenv("MV_REGISTRY_SANDBOX_CHILD") != nullptr; }

// The half that runs inside the sandbox.
TEST(RegistrySandboxChild, WritesTheRealPlaces) {
  if (!InSandboxChild()) GTEST_SKIP() << "run by RegistrySandbox";
  ASSERT_FALSE(Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tolvane\\Global",
                                          u"language", Common::String(u"en")));
  Common::String language;
  ASSERT_FALSE(Common::RegistryReadValue(Common::HKEY_LOCAL_MACHINE, u"software\\tolvane\\global",
                                         u"LANGUAGE", language));
  EXPECT_EQ(language, u"en");
  ASSERT_FALSE(Common::RegistryWriteValue(Common::HKEY_CURRENT_USER, u"Software\\Tolvane", u"seen",
                                          Common::String(u"1")));

  Common::Error error;
  ASSERT_EQ(Settings::Initialize(error), 0u);
  Common::String text;
  EXPECT_EQ(Settings::GetString("SOFTWARE/Tolvane/Global/language", text, error, true), 0u);
  EXPECT_EQ(text, u"en");
  Settings::Uninitialize();
}

TEST(RegistrySandbox, WritesTheRealPlaces) {
  if (InSandboxChild()) GTEST_SKIP();
  if (geteuid() != 0) GTEST_SKIP() << "needs root for the overlay sandbox";
  char pattern[] = "/tmp/mv_registry_sandbox_XXXXXX";
  const fs::path state = mkdtemp(pattern);
  const bool machineHadIt = fs::exists("/etc/Tolvane/Global.config");
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string command = "MV_REGISTRY_SANDBOX_CHILD=1 " + std::string(MV_SOURCE_DIR) +
                              "/tests/sandbox.sh '" + state.string() + "' '" + self +
                              "' --gtest_filter=RegistrySandboxChild.* 2>&1";
  std::string output;
  int status = -1;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) output.append(buffer, n);
    status = pclose(p);
  }
  EXPECT_EQ(status, 0) << output;

  const std::string upper = state.string() + "/upper";
  EXPECT_EQ(RegTest::ReadFile(upper + "/etc/Tolvane/Global.config"),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
            "<registry name=\"Global\">\r\n"
            "\t<value name=\"language\" type=\"TString\">\"en\"</value>\r\n"
            "</registry>\r\n");
  const passwd* account = getpwuid(0);
  ASSERT_NE(account, nullptr);
  EXPECT_TRUE(RegTest::Exists(upper + account->pw_dir + "/.Tolvane/.hkcu_Software.config"));
  EXPECT_EQ(fs::exists("/etc/Tolvane/Global.config"), machineHadIt);
  std::error_code ignored;
  fs::remove_all(state, ignored);
}

}  // namespace
