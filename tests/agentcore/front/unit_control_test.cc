// Unit control against a fake agent-core executable (a shell script that records its
// arguments and exits with a scripted status) registered in a private registry under the
// key and value of the program's own named strings.
#include "agentcore/front/unit_control.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "agentcore/front/front_errors.h"
#include "config/registry/reg_helpers.h"
#include "core/text/utf.h"
#include "support/scoped_env.h"
#include "support/scoped_registry.h"
#include "support/temp_dir.h"
#include "support/utf8_text.h"

namespace {

using test_support::Utf8;

using test_support::ReadFileText;
using test_support::ScopedEnv;

// Runs StartUnit and StopUnit against a shell script in place of the real executable. A test
// writes the script, registers its path in a registry root that lasts for the test, makes the
// call, and then compares two results: calls.txt for the arguments the script received and the
// returned Common::Error for the outcome. When nothing should run, no calls.txt is written and its
// text is expected to read as empty. OST_SERVERLESS is unset for each test unless a table row sets
// it.
class UnitControl : public ::testing::Test {
 protected:
  // A fake executable that appends its arguments to calls.txt and exits with `status`.
  std::string MakeCli(int status) {
    const std::string path = dir_.File("ostrel-cli");
    // The script appends one line per run, with the arguments joined by single spaces, so
    // comparing the whole file also shows that it ran just once.
    test_support::WriteFileText(
        path, "#!/bin/sh\necho \"$*\" >> " + Calls() + "\nexit " + std::to_string(status) + "\n");
    chmod(path.c_str(), 0755);
    return path;
  }
  void Register(const std::string& path) {
    // A true result means the write failed. The ASSERT then leaves only this helper, and the
    // calling test goes on.
    ASSERT_FALSE(Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE,
                                            u"Software\\Tolvane\\Ostrel", u"executable",
                                            Common::RegValueData(Common::ConvertFromUtf8(path))));
  }
  std::string Calls() const { return dir_.File("calls.txt"); }

  test_support::ScopedRegistryRoot registry_;
  test_support::TempDir dir_;
  ScopedEnv serverless_{"OST_SERVERLESS", std::nullopt};
};

TEST_F(UnitControl, ThePathComesFromTheKeyAndValueTheNamedStringsGive) {
  EXPECT_EQ(Utf8(OstrelClient::GetPathToOstrelExecutable()), "");
  Register("/opt/tolvane/bin/ostrel-cli");
  EXPECT_EQ(Utf8(OstrelClient::GetPathToOstrelExecutable()), "/opt/tolvane/bin/ostrel-cli");
}

struct RunCase {
  const char* name;
  bool start;
  int status;
  const char* serverless;  // null: unset
  const char* unit;
  std::int64_t code;    // 0: success
  const char* message;  // of the error
  const char* calls;    // what the executable was given
};

// GetParam() needs a parameterized test, so the table has a suite of its own while the plain tests
// keep UnitControl.
class UnitRuns : public UnitControl, public ::testing::WithParamInterface<RunCase> {};

TEST_P(UnitRuns, RunTheExecutableForTheUnit) {
  const RunCase& c = GetParam();
  Register(MakeCli(c.status));
  // Made after the fixture's serverless_ and destroyed before it, so the two restore the variable
  // in the right order.
  std::optional<ScopedEnv> serverless;
  if (c.serverless != nullptr) serverless.emplace("OST_SERVERLESS", c.serverless);
  const Common::Error error =
      c.start ? OstrelClient::StartUnit(c.unit) : OstrelClient::StopUnit(c.unit);
  EXPECT_EQ(ReadFileText(Calls()), c.calls);
  // The row ServerlessRunsNothing gives the script status 3 yet expects code 0, so a run would
  // show here as well as in calls.txt.
  if (c.code == 0) {
    EXPECT_FALSE(error) << Utf8(error.GetText());
    return;
  }
  ASSERT_TRUE(error);
  EXPECT_EQ(error.Code(), OstrelClient::kOskClientError);
  // Holds the script's exit status, such as 3, or -1 when the unit is empty and nothing was run.
  EXPECT_EQ(error.FindNumber("code"), c.code);
  EXPECT_EQ(Utf8(error.Message()), c.message);
  EXPECT_STREQ(error.Names(), "code,$module");
  EXPECT_STREQ(error.Function(), c.start ? "StartUnit" : "StopUnit");
}

// OST_SERVERLESS follows the library's rule everywhere: a nonzero leading integer means no
// service, so "0" and "00" still run the executable.
INSTANTIATE_TEST_SUITE_P(
    UnitControl, UnitRuns,
    ::testing::Values(
        RunCase{"StartSucceeds", true, 0, nullptr, "installer", 0, "", "start -unit installer\n"},
        RunCase{"StopSucceeds", false, 0, nullptr, "installer", 0, "", "stop -unit installer\n"},
        RunCase{"StartExitStatusIsTheCode", true, 3, nullptr, "installer", 3,
                "Unable to start unit installer", "start -unit installer\n"},
        RunCase{"StopExitStatusIsTheCode", false, 3, nullptr, "my unit", 3,
                "Unable to stop unit my unit", "stop -unit my unit\n"},
        RunCase{"StartWithoutUnit", true, 0, nullptr, "", -1, "No unit to start", ""},
        RunCase{"StopWithoutUnit", false, 0, nullptr, "", -1, "No unit to stop", ""},
        RunCase{"ServerlessRunsNothing", true, 3, "1", "installer", 0, "", ""},
        RunCase{"ServerlessEvenWithoutUnit", false, 3, "1", "", 0, "", ""},
        RunCase{"ServerlessZeroStillRuns", true, 0, "0", "installer", 0, "",
                "start -unit installer\n"},
        RunCase{"ServerlessDoubleZeroStillRuns", true, 0, "00", "installer", 0, "",
                "start -unit installer\n"}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; });

// No path is registered, so the code is -1, but the message is the same one a failing exit status
// gives.
TEST_F(UnitControl, WithoutAnExecutableTheUnitIsNamed) {
  for (const bool start : {true, false}) {
    const Common::Error error =
        start ? OstrelClient::StartUnit("installer") : OstrelClient::StopUnit("installer");
    ASSERT_TRUE(error);
    EXPECT_EQ(error.FindNumber("code"), -1);
    EXPECT_EQ(Utf8(error.Message()),
              start ? "Unable to start unit installer" : "Unable to stop unit installer");
  }
}

// A registered path with no file behind it raises Common::Error, where a missing registration
// returns one, so a caller has to expect both.
TEST_F(UnitControl, AnExecutableThatCannotStartThrows) {
  Register(dir_.File("missing-cli"));
  EXPECT_THROW(OstrelClient::StartUnit("installer"), Common::Error);
}

}  // namespace
