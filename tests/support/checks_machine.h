// A machine of fixtures for the checks of the machine (the kernel's compiler, its known
// problems, device nodes, swap, build tools): every path they read points into a temporary
// directory, which starts with nothing in it, and the commands they run go to a recording
// runner. Header-only: the test that includes it links the library of the run (mv_run).
//
//   class Machine : public test_support::ChecksMachine {};
//   TEST_F(Machine, ...) { SetRelease("6.1.0-18-amd64"); WriteFileText(Modules("build/x"), ""); }
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/linux/system_paths.h"
#include "run/detect/system_detect_override.h"
#include "support/fake_machine.h"
#include "support/recording_runner.h"
#include "support/run_reset.h"
#include "support/temp_dir.h"

namespace test_support {

class ChecksMachine : public ::testing::Test {
 protected:
  void SetUp() override { SetDefConfigFlagsForTesting(0); }

  // The running kernel's release, and a path below its modules directory (its parent made).
  void SetRelease(const std::string& release) { WriteFileText(dir_.File("release"), release); }
  std::string Modules(const std::string& path) {
    const std::string at = dir_.File("modules/" + release() + "/" + path);
    std::filesystem::create_directories(std::filesystem::path(at).parent_path());
    return at;
  }
  std::string release() { return ReadFileText(dir_.File("release")); }

  FreshRun run_;
  FakeMachine dir_{{Common::SystemPath::kUnameRelease, "release"},
                   {Common::SystemPath::kLibModules, "modules"},
                   {Common::SystemPath::kProcPartitions, "partitions"},
                   {Common::SystemPath::kProcSwaps, "swaps"},
                   {Common::SystemPath::kProcVersion, "version"},
                   {Common::SystemPath::kSysFirmwareEfi, "efi"},
                   {Common::SystemPath::kDev, "dev"},
                   {Common::SystemPath::kBuildCheckTempDir, "tmp"}};
  RecordingRunner runner_;
};

}  // namespace test_support
