// The machine a kernel-module test runs on: a fresh run before and after each test (every
// once-per-run answer forgotten), the trace log captured, the detection record and the
// options set by the test, the kernel release from a file, the tool directories and the
// module table at fixtures.
//
//   class MyTest : public KmodTest::Machine {};
//   TEST_F(MyTest, Runs) { Release("5.10.0-28-amd64"); Detected("debian11", LV_USE_APT_INSTALL); }
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/linux/system_paths.h"
#include "run/detect/system_detect_override.h"
#include "run/options/setup_options.h"
#include "support/captured_log.h"
#include "support/fake_machine.h"
#include "support/has_text.h"
#include "support/run_reset.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace KmodTest {

class Machine : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefConfigFlagsForTesting(0);
    PointAt(Common::SystemPath::kToolDirectories, "tools/");
    PointAt(Common::SystemPath::kProcModules, "modules");
    PointAt(Common::SystemPath::kLibModules, "lib/modules");
    PointAt(Common::SystemPath::kProcMounts, "mounts");
    PointAt(Common::SystemPath::kEfiSysfsVars, "no-vars");
    std::filesystem::create_directories(dir_.File("tmp"));
    PointAt(Common::SystemPath::kBuildCheckTempDir, "tmp");
    Release("5.10.0-28-amd64");
  }
  // Points `which` at `place` below the machine's root.
  void PointAt(Common::SystemPath which, const std::string& place) { dir_.PointAt(which, place); }
  // The running kernel's release as uname would give it.
  void Release(const std::string& release) {
    test_support::WriteFileText(dir_.File("release"), release + "\n");
    PointAt(Common::SystemPath::kUnameRelease, "release");
  }
  void Detected(const std::string& id, std::uint32_t flags, const std::string& release = "") {
    SystemInfo info;
    info.systemId = id;
    info.flags = flags;
    info.kernelRelease = release;
    SetDetectedSystemForTesting(info);
  }
  // An executable `name` in the tool directory (the only place tools are looked for).
  std::string Tool(const std::string& name) {
    const std::string path = dir_.File("tools/" + name);
    test_support::WriteFileText(path, "#!/bin/sh\n");
    chmod(path.c_str(), 0755);
    return path;
  }
  void ModuleTable(const std::string& text) {
    test_support::WriteFileText(dir_.File("modules"), text);
  }
  // Firmware with efivarfs whose SecureBoot variable holds `on`.
  void SecureBoot(bool on) {
    const std::string vars = dir_.File("efivars");
    test_support::WriteFileText(dir_.File("mounts"),
                                "efivarfs " + vars + " efivarfs rw,nosuid,nodev,noexec 0 0\n");
    test_support::WriteFileText(vars + "/SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c",
                                std::string("\x06\0\0\0", 4) + (on ? '\x01' : '\x00'));
  }

  test_support::FreshRun run_;
  test_support::FakeMachine dir_;
  test_support::CapturedLog log_;

 private:
  test_support::ScopedEnv path_{"PATH", std::nullopt};
};

using test_support::Has;

}  // namespace KmodTest
