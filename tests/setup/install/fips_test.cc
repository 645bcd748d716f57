// The FIPS facts and setting, and the provider installation with a fake openssl command.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "config/registry/reg_helpers.h"
#include "setup/install/fips_install.h"
#include "setup/install/fips_setting.h"
#include "support/scoped_env.h"
#include "support/scoped_registry.h"
#include "support/temp_dir.h"

namespace {

using test_support::ReadFileText;
using test_support::TempDir;
using test_support::WriteFileText;

// Tests where the FIPS mode comes from and how the provider gets installed. The system's mode is
// read from a flag file redirected into a temporary directory, and the product's own setting from
// a registry value under a scoped root. The installation runs against a small script named
// openssl, which writes down its arguments and working directory and exits with a chosen status.
// The key and value names below must match those the product uses, since the tests write the value
// directly.
const Common::String kKey = u"SOFTWARE\\Tolvane\\Global";
const Common::String kValue = u"EnableFipsComplianceMode";

// Only 1 means on, with or without a line feed; an empty file, a 2 or no file at all means off.
// The same file is rewritten in the loop, so the function has to read it again on each call and
// may not keep an earlier result.
TEST(FipsSetting, TheKernelFlag) {
  TempDir dir;
  test_support::ScopedSystemPath flag(Common::SystemPath::kFipsEnabled, dir.File("fips_enabled"));
  EXPECT_FALSE(IsOsInFipsMode()) << "no flag file";
  for (const auto& [text, on] : std::vector<std::pair<std::string, bool>>{
           {"0\n", false}, {"1\n", true}, {"1", true}, {"", false}, {"2\n", false}}) {
    WriteFileText(dir.File("fips_enabled"), text);
    EXPECT_EQ(IsOsInFipsMode(), on) << '"' << text << '"';
  }
}

struct StoredCase {
  const char* name;
  Common::RegValueData stored;
  bool enabled;
};

class StoredSetting : public ::testing::TestWithParam<StoredCase> {
 protected:
  test_support::ScopedRegistryRoot registry_;
};

// Having a setting and having it switched on are separate questions. Even an empty string counts
// as persisted, but only the exact text "1" enables the mode. The registry write returns an error
// value, so false means success.
TEST_P(StoredSetting, OnlyTheString1MeansFips) {
  ASSERT_FALSE(
      Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, kKey, kValue, GetParam().stored));
  EXPECT_TRUE(HasPersistedFipsMode());
  EXPECT_EQ(GetPersistedFipsMode(), GetParam().enabled);
}

// The text is neither trimmed nor converted to a number: "1 " and "01" would both become 1 that
// way, and both are off.
INSTANTIATE_TEST_SUITE_P(Cases, StoredSetting,
                         ::testing::Values(StoredCase{"One", Common::String(u"1"), true},
                                           StoredCase{"Zero", Common::String(u"0"), false},
                                           StoredCase{"Empty", Common::String(u""), false},
                                           StoredCase{"True", Common::String(u"true"), false},
                                           StoredCase{"OneAndBlank", Common::String(u"1 "), false},
                                           StoredCase{"LeadingZero", Common::String(u"01"), false}),
                         [](const auto& info) { return std::string(info.param.name); });

// With no value stored, reading quietly gives false. A value of the wrong type is different: it
// counts as present, but reading it throws, so HasPersistedFipsMode returning true does not
// promise a readable setting.
TEST(FipsSetting, ANumberIsStoredButCannotBeRead) {
  test_support::ScopedRegistryRoot registry;
  EXPECT_FALSE(HasPersistedFipsMode());
  EXPECT_FALSE(GetPersistedFipsMode());
  ASSERT_FALSE(Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, kKey, kValue,
                                          Common::RegValueData(std::uint32_t{1})));
  EXPECT_TRUE(HasPersistedFipsMode());
  try {
    GetPersistedFipsMode();
    FAIL() << "no error";
  } catch (const Common::Error& error) {
    EXPECT_EQ(error.Code(), 0xBE0083u);
  }
}

// Disabling writes "0" and does not delete the value, so a deliberate "off" can still be told from
// a setting that was never made.
TEST(FipsSetting, TheModeIsStoredAsAString) {
  test_support::ScopedRegistryRoot registry;
  PersistFipsModeEnabled();
  EXPECT_TRUE(GetPersistedFipsMode());
  PersistFipsModeDisabled();
  EXPECT_TRUE(HasPersistedFipsMode());
  EXPECT_FALSE(GetPersistedFipsMode());
  Common::String text;
  ASSERT_FALSE(Common::RegistryReadValue(Common::HKEY_LOCAL_MACHINE, kKey, kValue, text));
  EXPECT_EQ(text, u"0");
}

// A directory holding a fake openssl that records its arguments and working directory.
class FipsInstall : public ::testing::Test {
 protected:
  // The script prints one argument per line, so an argument split at a blank would show up as two
  // lines. Both record files go to "..", which is root_ only if the command is started inside the
  // provider's directory.
  std::string MakeDirectory(const std::string& name, int status) {
    const std::string dir = root_.File(name);
    WriteFileText(dir + "/openssl",
                  "#!/bin/bash\nprintf '%s\\n' \"$@\" > ../args\npwd > ../cwd\n"
                  "echo 'self-test: ok'\nexit " +
                      std::to_string(status) + "\n");
    // Without the execute permission the script could not be started at all.
    chmod((dir + "/openssl").c_str(), 0755);
    return dir;
  }
  std::string Args() const { return ReadFileText(root_.File("args")); }

  TempDir root_;
};

// The reported command is meant for reading: a quote in the directory name appears in it
// unescaped, yet the script receives the path as one argument. The text therefore cannot be passed
// to a shell as it stands.
TEST_F(FipsInstall, PathsWithBlanksAndQuotesStayWhole) {
  for (const std::string name : {"dir with blanks", "quote\"in name"}) {
    const std::string dir = MakeDirectory(name, 0);
    std::string command;
    std::string output;
    // A value the script does not exit with, so the 0 expected later must have been written by the
    // call.
    int result = -5;
    RunFipsInstall(dir, &command, &result, &output);
    EXPECT_EQ(command, "\"" + dir + "/openssl\" fipsinstall -self_test_oninstall -module \"" + dir +
                           "/fips.so\" -out \"" + dir + "/fipsmodule.cnf\"");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(output, "self-test: ok\n");
    EXPECT_EQ(ReadFileText(root_.File("cwd")), dir + "\n");
    EXPECT_EQ(Args(), "fipsinstall\n-self_test_oninstall\n-module\n" + dir + "/fips.so\n-out\n" +
                          dir + "/fipsmodule.cnf\n");
  }
}

// The three outputs are filled in even though the call throws, and the error carries the same
// command, status and output as named values. The last call shows that the output pointers may be
// null.
TEST_F(FipsInstall, AFailingSelfTestIsThrownWithWhatItPrinted) {
  const std::string dir = MakeDirectory("failing", 1);
  std::string command;
  std::string output;
  int result = 0;
  try {
    RunFipsInstall(dir, &command, &result, &output);
    FAIL() << "no error";
  } catch (const Common::Error& error) {
    EXPECT_EQ(error.Code(), kFipsInstallFailed);
    EXPECT_EQ(error.Message(), u"The installation of the FIPS provider failed.");
    EXPECT_STREQ(error.Names(), "command,result,output,$module");
    EXPECT_EQ(error.FindNumber("result"), 1);
    EXPECT_STREQ(error.FindNarrow("output"), "self-test: ok\n");
    // Widening character by character is enough because the command consists of plain ASCII here.
    std::u16string wide(command.begin(), command.end());
    EXPECT_EQ(Common::String(error.FindWide("command")), wide);
  }
  EXPECT_EQ(result, 1);
  EXPECT_EQ(output, "self-test: ok\n");
  EXPECT_EQ(command.find("\"" + dir + "/openssl\" fipsinstall"), 0u);
  RunFipsInstall(MakeDirectory("quiet", 0), nullptr, nullptr, nullptr);
}

// The directory is never created, so there is no openssl to start. The error comes from the
// attempt to launch it, and only its type is checked, not its code.
TEST_F(FipsInstall, AMissingCommandIsTheLaunchersError) {
  std::string command;
  EXPECT_THROW(RunFipsInstall(root_.File("empty"), &command, nullptr, nullptr), Common::Error);
}

}  // namespace
