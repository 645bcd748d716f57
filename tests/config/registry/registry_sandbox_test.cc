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
#include "support/sandbox.h"
#include "support/temp_dir.h"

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
  if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  const passwd* account = getpwuid(0);
  ASSERT_NE(account, nullptr);
  const bool machineHadIt = fs::exists("/etc/Tolvane/Global.config");
  test_support::TempDir state;
  test_support::SandboxOptions options;
  options.environment = {"MV_REGISTRY_SANDBOX_CHILD=1"};
  // A registry of an earlier run on this host must not show through.
  options.hidden = {"/etc/Tolvane", std::string(account->pw_dir) + "/.Tolvane"};
  const test_support::SandboxResult run = test_support::RunInSandbox(
      state.path(),
      {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=RegistrySandboxChild.*"},
      options);
  EXPECT_EQ(run.status, 0) << run.out << run.err;

  EXPECT_EQ(run.File("/etc/Tolvane/Global.config"),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
            "<registry name=\"Global\">\r\n"
            "\t<value name=\"language\" type=\"TString\">\"en\"</value>\r\n"
            "</registry>\r\n");
  EXPECT_TRUE(run.Exists(std::string(account->pw_dir) + "/.Tolvane/.hkcu_Software.config"));
  EXPECT_EQ(fs::exists("/etc/Tolvane/Global.config"), machineHadIt);
}

}  // namespace
