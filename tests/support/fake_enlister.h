// The registration tool of the tests (fakes/enlister.sh). With kRecordCalls in its
// environment it records each call's arguments, options file (content and mode),
// environment and standard input below /mvtest/enlister and answers from a scenario of exit
// codes and outputs; without it it records nothing and fails, as the test agent package's
// tool does for a user. The test agent package ships it; the strategies' tests install it
// themselves inside their sandbox. A root of "" is the machine the test runs on (a
// sandbox), else a sandbox's upper directory.
//
//   options.environment.push_back(test_support::kRecordCalls);   // the sandbox's run
//   test_support::InstallFakeEnlister("");
//   test_support::WriteEnlisterScenario("", {"1", "1", "0"});   // fails twice, then succeeds
//   helper->RegisterNow(target, title);
//   EXPECT_EQ(test_support::EnlisterCalls("")[2].mode, "600");
#pragma once

#include <string>
#include <vector>

namespace test_support {

inline constexpr const char* kEnlisterPath = "/usr/lib/Tolvane/EnlisterTool/Enlister";
// The variable that has the test package set's recording tools record their calls.
inline constexpr const char* kRecordCalls = "MVTEST_RECORD=1";
// What the registration tool says without it (its standard output, exit code 1).
inline constexpr const char* kNoRegistrationTool =
    "This test package set has no registration tool: run the setup with --skip-registration.";

struct EnlisterCall {
  std::vector<std::string> argv;
  bool hasOptions = false;
  std::string options;                   // the options file byte for byte
  std::string mode;                      // its octal mode ("600")
  std::vector<std::string> environment;  // "NAME=VALUE"
  std::string input;                     // what its standard input was ("/dev/null")

  bool HasVariable(const std::string& name) const;
};

// The fake at its place below `root`, mode 0755.
void InstallFakeEnlister(const std::string& root);
// The answers of the coming calls, one line a call: "<status>[ <output>]"; the last one
// repeats.
void WriteEnlisterScenario(const std::string& root, const std::vector<std::string>& lines);
// The calls recorded below `root`, in order.
std::vector<EnlisterCall> EnlisterCalls(const std::string& root);

}  // namespace test_support
