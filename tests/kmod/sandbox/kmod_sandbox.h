// The two halves of a kernel-module sandbox test: the parent lays out a tree in the overlay
// sandbox's upper directory and runs its child test there (this same binary, which acts and
// checks), then looks at what the child left; the child runs only inside.
//
//   class MySandbox : public KmodTest::Sandbox { MySandbox() : Sandbox("MySandboxChild") {} };
//   class MySandboxChild : public KmodTest::SandboxChild {};
//   TEST_F(MySandboxChild, Acts) { ... }
//   TEST_F(MySandbox, Checks) { Put("/mvtest/x", "1"); EXPECT_EQ(RunChild("Acts").status, 0); }
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files/process/command_runner.h"
#include "support/captured_log.h"
#include "support/run_reset.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace KmodTest {

inline constexpr char kChildVariable[] = "MV_KMOD_SANDBOX_CHILD";

inline bool InChild() { return std::getenv(kChildVariable) != nullptr; }

inline std::string KernelRelease() {
  utsname name{};
  return uname(&name) == 0 ? name.release : "";
}

inline std::string ModulesDir() { return "/lib/modules/" + KernelRelease(); }

inline std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The output of a command run by the shell (in the child, inside the sandbox).
inline std::string Output(const std::string& command) {
  std::string output;
  Common::CommandRunner::Current().Run(command, {}, &output);
  return output;
}

// The names in the directory, sorted.
inline std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The parent half: a sandbox state of its own; the child tests of `suite` run in it.
class Sandbox : public ::testing::Test {
 protected:
  explicit Sandbox(const char* suite) : suite_(suite) {}
  void SetUp() override {
    if (InChild()) GTEST_SKIP() << "the parent half";
    if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
    upper_ = test_support::SandboxUpper(state_.path());
  }
  // Where a path of the sandbox lies in the upper directory: below the host's links (/lib
  // is one to usr/lib), so that the upper directory does not hide them.
  std::string Upper(const std::string& path) const {
    return upper_ + std::filesystem::weakly_canonical(path).string();
  }
  void Put(const std::string& path, const std::string& bytes) {
    test_support::WriteFileText(Upper(path), bytes);
    chmod(Upper(path).c_str(), 0644);
  }
  // Runs the child test `name` with the host paths `hidden` hidden; it passed when the
  // status is 0.
  test_support::SandboxResult RunChild(const std::string& name,
                                       const std::vector<std::string>& hidden = {}) {
    test_support::SandboxOptions options;
    options.hidden = hidden;
    options.environment = {std::string(kChildVariable) + "=1",
                           "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"};
    test_support::SandboxResult run =
        test_support::RunInSandbox(state_.path(),
                                   {std::filesystem::read_symlink("/proc/self/exe").string(),
                                    "--gtest_filter=" + suite_ + "." + name},
                                   options);
    if (run.out.find("[  PASSED  ] 1 test.") == std::string::npos) {
      run.status = run.status == 0 ? -1 : run.status;
    }
    return run;
  }
  std::string suite_;
  test_support::TempDir state_;
  std::string upper_;
};

// The child half, run only inside the sandbox.
class SandboxChild : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!InChild()) GTEST_SKIP() << "run by its parent test";
  }
  test_support::FreshRun run_;
  test_support::CapturedLog log_;
};

}  // namespace KmodTest
