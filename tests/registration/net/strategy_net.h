// The fixture of the strategies' sandbox tests: a child case with the fake cloud on
// 127.0.0.1:443 whose CA the binary's archive bundle holds, the fake registration tool at
// its place, a fresh run, the strategy's options with the fake cloud's address, the trace
// log captured (and searched for the run's secrets at the end), the
// scripted operator and recorded pauses; the tool runs for real.
#pragma once

#include <filesystem>
#include <string>

#include "registration/net/cloud_net.h"
#include "registration/strategy/register_helper.h"
#include "registration/strategy/strategy_fixture.h"
#include "support/captured_log.h"
#include "support/fake_enlister.h"
#include "support/option_secrets.h"
#include "support/pause_recorder.h"
#include "support/run_reset.h"
#include "support/scoped_registry.h"
#include "support/scripted_operator.h"
#include "support/secret_check.h"

namespace CloudNet {

inline const RegistrationTarget kAgentTarget{
    "qovra", "KeepAndMendAgent",
    "Registering the agent on the management server. This may take several minutes.", 0x800};

// One round of a test that tries several runs: a fresh run (which puts back every seam the
// test had set) and its own registry, log, operator, pauses and strategy options (the fake
// cloud's address), the tool's records gone.
struct Round {
  Round() {
    std::filesystem::remove_all("/mvtest/enlister");
    options.zorat = "https://127.0.0.1";
  }
  ~Round() {
    EXPECT_TRUE(test_support::HoldsNoSecret(log.Text(), test_support::OptionSecrets(options)));
  }
  Registration::RegistrationOptions options;
  test_support::FreshRun fresh;
  test_support::ScopedRegistryRoot registry;
  test_support::CapturedLog log{3};
  test_support::ScriptedOperator op;
  test_support::PauseRecorder pauses;
};

// Runs the child case `filter` with a private network, its archive's CA bundle the fake
// cloud's CA (the strategies trust the bundle of the program's archive), the registration
// tool recording its calls, and no options directory but the one the run makes.
inline void RunStrategyNet(const std::string& filter) {
  test_support::SandboxOptions options;
  options.net = true;
  options.environment = {test_support::kRecordCalls};
  options.hidden = {"/var/run/Tolvane"};
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  test_support::RunTestInSandbox(filter, options, [&](const std::string& upper) {
    test_support::PrepareCloudTrust(upper, self, MV_RESOURCE_ARCHIVE_FILE);
  });
}

class StrategyCloud : public Cloud {
 protected:
  void SetUp() override {
    if (!test_support::InSandboxChild()) GTEST_SKIP() << "runs inside the sandbox";
    // The certificates the parent made, whose CA this binary's archive holds.
    cloud_ =
        std::make_unique<test_support::FakeCloud>(dir_.path(), test_support::kCloudCertificates);
    test_support::InstallFakeEnlister("");
    options_.zorat = "https://127.0.0.1";
  }
  // No secret the strategy's options hold, nor one with the test's mark, reaches the trace
  // log.
  void TearDown() override {
    EXPECT_TRUE(test_support::HoldsNoSecret(log_.Text(), test_support::OptionSecrets(options_)));
  }
  // The registration of the agent's component by `helper`, standard output kept apart.
  bool Register(RegisterHelper& helper) {
    testing::internal::CaptureStdout();
    const bool registered = helper.RegisterNow(kAgentTarget, kAgentTarget.progressText);
    out_ = testing::internal::GetCapturedStdout();
    return registered;
  }
  // The options files left below /var/run/Tolvane (the host's is hidden).
  static std::size_t OptionsFilesLeft() {
    if (!std::filesystem::exists("/var/run/Tolvane")) return 0;
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/var/run/Tolvane"), {}));
  }

  test_support::FreshRun fresh_;
  test_support::CapturedLog log_{3};
  test_support::ScriptedOperator op_;
  test_support::PauseRecorder pauses_;
  Registration::RegistrationOptions options_;  // the fake cloud's address once set up
  std::string out_;
};

}  // namespace CloudNet
