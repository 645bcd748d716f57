// A package bundle that cannot be used, as a new administrator may give it, in whole runs
// in the overlay sandbox: the run names the bundle as it looked for it and the reason, on
// a line of its own, before it ends on the missing package; a bundle that opens but lacks
// the package ends on the missing package alone.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_sandbox.h"
#include "support/has_text.h"
#include "support/sandbox.h"

namespace {

using test_support::E2eMachine;
using test_support::kBootstrapReport;
using test_support::kTraceLog;
using test_support::SandboxResult;

constexpr const char* kMissingAgent = "Cannot find package KeepAndMendAgent.";

using test_support::Has;

struct BundleCase {
  const char* name;
  const char* prepare;  // shell run before the program
  const char* value;    // the option's value as the shell reads it
  const char* shown;    // the bundle as the run names it
  const char* reason;   // null: the bundle opens, it only lacks the agent's package
};

class WrongBundle : public ::testing::TestWithParam<BundleCase> {
 protected:
  void SetUp() override {
    if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  }
};

TEST_P(WrongBundle, IsNamedWithTheReasonBeforeTheMissingPackage) {
  const BundleCase& c = GetParam();
  E2eMachine machine;
  const SandboxResult run = machine.Run(
      std::string(c.prepare) + "$P --auto --skip-registration --packages-bundle " + c.value + "\n");
  const std::string log = run.File(kTraceLog);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_TRUE(Has(run.err, std::string(kMissingAgent) + "\n")) << run.err;
  EXPECT_TRUE(Has(run.File(kBootstrapReport),
                  std::string("[Result] Failed [Code] 1 [Description] ") + kMissingAgent + "\n"))
      << run.File(kBootstrapReport);
  if (c.reason == nullptr) {
    EXPECT_FALSE(Has(run.out + run.err, "cannot be used")) << run.out << run.err;
    EXPECT_FALSE(Has(log, "Cannot use the package bundle")) << log;
    return;
  }
  // The notice ends the open "Initializing..." line and stands on a line of its own.
  EXPECT_TRUE(Has(run.out, std::string("Initializing...\nThe package bundle '") + c.shown +
                               "' cannot be used: " + c.reason + ".\n"))
      << run.out;
  const std::size_t named =
      log.find(std::string("Cannot use the package bundle '") + c.shown + "': " + c.reason + "\n");
  ASSERT_NE(named, std::string::npos) << log;
  EXPECT_NE(log.find(kMissingAgent, named), std::string::npos)
      << "the missing package's error follows";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrongBundle,
    ::testing::Values(
        BundleCase{"Missing", "", "/tmp/missing.zip", "/tmp/missing.zip",
                   "No such file or directory"},
        BundleCase{"Directory", "mkdir -p /tmp/bundles\n", "/tmp/bundles", "/tmp/bundles",
                   "Is a directory"},
        BundleCase{"NotABundle", "printf 'notes, no archive\\n' > /tmp/notes.txt\n",
                   "/tmp/notes.txt", "/tmp/notes.txt", "not a package bundle"},
        BundleCase{"RelativeAndMissingHere", "cd /root\n", "bundle.zip", "/root/bundle.zip",
                   "No such file or directory"},
        BundleCase{"EmptyValue", "", "''", "", "No such file or directory"},
        BundleCase{"WithoutTheAgentsPackage",
                   "(cd $B && zip -qr /tmp/other.zip $(ls | grep -v '^KeepAndMendAgent-'))\n",
                   "/tmp/other.zip", "", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole output of the run an administrator starts with a bundle that is not there: the
// notice and the error each on a line of their own, no "Done" for the step they ended.
TEST(MissingBundle, UnattendedTheNoticeAndTheErrorStandOnLinesOfTheirOwn) {
  if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  E2eMachine machine;
  const SandboxResult run = machine.Run("$P --auto --packages-bundle /nonexistent\n");
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(run.out,
            "Initializing...\n"
            "The package bundle '/nonexistent' cannot be used: No such file or directory.\n");
  EXPECT_EQ(run.err, std::string(kMissingAgent) + "\n");
}

}  // namespace
