// Product files and settings: the agent and white-label settings, and the OpenSSL links
// without FIPS as commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "config/registry/reg_helpers.h"
#include "config/registry/reg_mount.h"
#include "run/errors/installer_error.h"
#include "run/options/setup_options.h"
#include "run/product/product_dirs.h"
#include "setup/install/agent_settings.h"
#include "setup/install/component_files.h"
#include "setup/summary/run_state.h"
#include "support/captured_log.h"
#include "support/full_disk.h"
#include "support/recording_runner.h"
#include "support/run_reset.h"
#include "support/scoped_env.h"
#include "support/scoped_registry.h"
#include "support/temp_dir.h"

namespace {

using test_support::CapturedLog;
using test_support::ReadFileText;
using test_support::TempDir;
using test_support::WriteFileText;

// Two marker texts keep the outcomes apart: "<error>" for a read that failed, such as a value that
// does not exist, and "<unread>" for a read that reported success without filling the value. An
// empty string therefore always means that an empty value was stored.
Common::String ReadString(const Common::String& key, const Common::String& name) {
  Common::String value = u"<unread>";
  const Common::Error error =
      Common::RegistryReadValue(Common::HKEY_LOCAL_MACHINE, key, name, value);
  return error ? u"<error>" : value;
}

class Settings : public ::testing::Test {
 protected:
  test_support::FreshRun run_;
  test_support::ScopedRegistryRoot registry_;
};

TEST_F(Settings, AgentSettingsComeFromTheOptions) {
  CapturedLog log;
  // Each option goes to a key of its own: zorat to Address_CMS, ssl to UseCertificate and port to
  // ServerTCPPort. All three are read back as strings, the port included.
  Options().zorat = "https://cloud.example";
  Options().ssl = "1";
  Options().port = "9876";
  WriteAgentSettings();
  EXPECT_EQ(ReadString(u"Software\\Tolvane\\DeepMirror\\Settings\\MachineManager", u"Address_CMS"),
            u"https://cloud.example");
  EXPECT_EQ(ReadString(u"Software\\Tolvane\\Encryption\\Server", u"UseCertificate"), u"1");
  EXPECT_EQ(ReadString(u"Software\\Policies\\Tolvane\\Agent", u"ServerTCPPort"), u"9876");
  EXPECT_NE(log.Text().find(":Writing setting Software\\Policies\\Tolvane\\Agent / ServerTCPPort = "
                            "9876\n"),
            std::string::npos);
}

TEST_F(Settings, NoAgentOptionsWriteNothing) {
  CapturedLog log;
  // The heading line is logged even with nothing to write, so the test looks for the absence of
  // "Writing setting" and for a value that cannot be read.
  WriteAgentSettings();
  EXPECT_NE(log.Text().find(":Writing agent settings.\n"), std::string::npos);
  EXPECT_EQ(log.Text().find("Writing setting"), std::string::npos);
  EXPECT_EQ(ReadString(u"Software\\Policies\\Tolvane\\Agent", u"ServerTCPPort"), u"<error>");
}

TEST_F(Settings, ASettingWhoseKeyCannotBeMadeIsSkipped) {
  // The policy keys' directory is taken by a file.
  WriteFileText(registry_.Machine() + "/Policies", "not a directory");
  Options().port = "9876";
  Options().zorat = "https://cloud.example";
  // One failed key must neither throw nor keep the other setting from being written, whichever of
  // the two comes first.
  EXPECT_NO_THROW(WriteAgentSettings());
  EXPECT_EQ(ReadString(u"Software\\Tolvane\\DeepMirror\\Settings\\MachineManager", u"Address_CMS"),
            u"https://cloud.example");
  EXPECT_EQ(ReadString(u"Software\\Policies\\Tolvane\\Agent", u"ServerTCPPort"), u"<error>");
}

TEST_F(Settings, WhiteLabelFollowsTheMarker) {
  const Common::String key = u"Software\\Tolvane\\Global";
  // The value starts as 1 so that a preserved setting can be told from one rewritten to 0. An
  // Error converts to true on failure, hence ASSERT_FALSE.
  ASSERT_FALSE(Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, key, u"WhiteLabeling",
                                          Common::RegValueData(Common::String(u"1"))));
  CapturedLog log;
  // -1 stands for an installer without a marker and leaves the registry alone. 0 and 1 are both
  // real values and are written as text.
  WhiteLabelMarker = -1;
  WriteWhiteLabelSettings();
  EXPECT_EQ(ReadString(key, u"WhiteLabeling"), u"1");
  EXPECT_NE(log.Text().find("No whitelabeling info was found in the installer, preserving existing "
                            "settings"),
            std::string::npos);

  // 0 must overwrite the stored 1: treating it like a missing marker would keep the old setting.
  WhiteLabelMarker = 0;
  WriteWhiteLabelSettings();
  EXPECT_EQ(ReadString(key, u"WhiteLabeling"), u"0");
  EXPECT_NE(log.Text().find("Writing 0 to registry Software\\Tolvane\\Global\\WhiteLabeling. "
                            "Result:\nSuccess\n"),
            std::string::npos);
  WhiteLabelMarker = 1;
  WriteWhiteLabelSettings();
  EXPECT_EQ(ReadString(key, u"WhiteLabeling"), u"1");
}

TEST_F(Settings, OpenSslWithoutFipsLinksEveryComponentAndStoresTheMode) {
  // The set-up changes LD_LIBRARY_PATH in this very process, as the getenv check below shows.
  // Starting with it unset makes sure that the value found there comes from the set-up.
  test_support::ScopedEnv libraries("LD_LIBRARY_PATH", std::nullopt);
  test_support::RecordingRunner runner;
  runner.SetDefault(0);
  SetupOpenSslForComponents(false);
  std::vector<std::string> expected;
  // The recorded commands are compared as a whole list, so the order of these directories counts
  // as well as their number.
  for (const char* dir : {"/usr/lib/Tolvane/KeepAndMend/Common", "/usr/lib/Tolvane/HPS",
                          "/usr/lib/Tolvane/RemoteInstall", "/opt/tolvane/lib"}) {
    // For the last directory this gives ln -sf '/opt/tolvane/lib/openssl_nofips.cnf'
    // '/opt/tolvane/lib/openssl.cnf'. The -f lets the command replace a link left by an earlier
    // installation.
    expected.push_back("ln -sf '" + std::string(dir) + "/openssl_nofips.cnf' '" + dir +
                       "/openssl.cnf'");
  }
  EXPECT_EQ(runner.Lines(), expected);
  EXPECT_STREQ(std::getenv("LD_LIBRARY_PATH"), "/usr/lib/Tolvane/system_libs/8.2.1");
  // Mode 0 is stored explicitly and not left out, so a reader finds a value when FIPS is off too.
  EXPECT_EQ(ReadString(u"SOFTWARE\\Tolvane\\Global", u"EnableFipsComplianceMode"), u"0");
}

TEST_F(Settings, AModeThatCannotBeStoredFailsTheFipsSetUp) {
  test_support::ScopedEnv libraries("LD_LIBRARY_PATH", std::nullopt);
  TempDir dir;
  WriteFileText(dir.File("file"), "not a directory");
  // Both registry directories are placed below a regular file, so they cannot be created. These
  // overrides apply inside this test only and take precedence over the fixture's registry.
  test_support::ScopedSystemPath machine(Common::SystemPath::kRegistryMachineDir,
                                         dir.File("file") + "/etc");
  test_support::ScopedSystemPath user(Common::SystemPath::kRegistryUserDir,
                                      dir.File("file") + "/etc");
  test_support::RecordingRunner runner;
  // Every link command succeeds, which leaves the registry write as the only step that can fail.
  runner.SetDefault(0);
  // The exception is caught by hand because its text is checked. FAIL records a failure and
  // returns without throwing, so the handler below cannot hide it.
  try {
    SetupOpenSslForComponents(false);
    FAIL() << "no FatalError";
  } catch (const FatalError& error) {
    // Here the directory itself cannot be made, so the message names the directory. On the full
    // disk below it names the registry file.
    EXPECT_EQ(std::string(error.Descr()),
              "Failed to initialize fips mode: the FIPS setting could not be written to " +
                  dir.File("file") + "/etc: Error occurred while creating the file.");
  }
}

// A full /etc: the message names the registry file that could not be written and why.
TEST_F(Settings, AFullDiskNamesTheSettingsFileItCouldNotWrite) {
  test_support::ScopedEnv libraries("LD_LIBRARY_PATH", std::nullopt);
  test_support::RecordingRunner runner;
  runner.SetDefault(0);
  // The lambda turns the outcome into a string, either the error's text or "no FatalError", so a
  // set-up that wrongly succeeds shows up as a plain mismatch.
  EXPECT_EQ(test_support::OnAFullDisk([] {
              try {
                SetupOpenSslForComponents(false);
              } catch (const FatalError& error) {
                return std::string(error.Descr());
              }
              return std::string("no FatalError");
            }),
            "Failed to initialize fips mode: the FIPS setting could not be written to " +
                registry_.MachineFile("Global") + ": The disk is full.");
}

}  // namespace
