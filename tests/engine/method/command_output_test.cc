// The package steps that read a started command's output as it comes: each ends with its
// command, with the result that command's answer gives, while a process the command left
// behind (a daemon a package script started) still holds the output open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/method/install_method_apt.h"
#include "engine/method/install_method_apt_impl.h"
#include "engine/method/install_method_yum.h"
#include "engine/method/rpm_command.h"
#include "engine/package/package_apt.h"
#include "engine/package/rpm_query.h"
#include "run/operator/package_progress.h"
#include "run/yum/yum_query.h"
#include "support/captured_log.h"
#include "support/left_running.h"
#include "support/recording_runner.h"
#include "support/run_reset.h"

namespace {

using test_support::LeftRunning;

class Progress final : public rpmProgress {
 public:
  void StartItem(std::uint64_t, const char*, const char*) override {}
  // Keeps the amounts done and drops the total, so a case can compare the whole sequence of bar
  // positions.
  void Update(std::uint64_t done, std::uint64_t) override { updates.push_back(done); }
  std::vector<std::uint64_t> updates;
};

struct ReaderCase {
  const char* name;
  const char* line;    // as the step starts it
  const char* output;  // the command's
  int status;
  std::function<bool()> step;  // true with that answer
};

class PackageReaders : public ::testing::TestWithParam<ReaderCase> {
 protected:
  test_support::FreshRun run_;
  test_support::RecordingRunner runner_;
  test_support::CapturedLog log_;
};

TEST_P(PackageReaders, EndWithTheirCommandWhileAProcessItLeftHoldsTheOutput) {
  const ReaderCase& c = GetParam();
  LeftRunning left;
  // The started line is swapped for one that gives the case's output and status but leaves a
  // process holding the output open, so waiting for end of file would outlast the command.
  runner_.RunInstead(c.line, left.Command(c.output, c.status));
  bool result = false;
  // Time and result are both checked: a reader that waits for end of file returns late, while one
  // that stops too early is prompt but loses output or the status.
  EXPECT_LT(LeftRunning::Timed([&] { result = c.step(); }), LeftRunning::kPromptly);
  EXPECT_TRUE(result) << log_.Text();
  // The step may start its command once and nothing else, and the line has to match to the
  // character, redirections included.
  EXPECT_EQ(runner_.Lines(), std::vector<std::string>{c.line});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PackageReaders,
    ::testing::Values(
        ReaderCase{"AptInstall", "LANG=C apt-get --assume-yes install 'make' 2>&1",
                   "Setting up make (4.3-4.1) ...\n", 0,
                   [] {
                     // With the consent answered beforehand, the step does not depend on asking
                     // for it.
                     AptConsentAnswer() = 1;
                     PackageAPT make;
                     make.name = "make";
                     Progress progress;
                     InstallMethodAPT().Install(&make, &progress, nullptr);
                     // The output holds no database reading, so the final 100 is the sole update.
                     return progress.updates == std::vector<std::uint64_t>{100};
                   }},
        ReaderCase{"YumCommand", "yum x 2>&1", "Installed:\n  make\nComplete!\n", 0,
                   [] {
                     Progress progress;
                     // RunYumCommand adds the 2>&1 of the expected line itself; the caller passes
                     // the bare command.
                     return RunYumCommand("yum x", &progress) == 0 &&
                            progress.updates.back() == 100;
                   }},
        // rpm ends before its bar is full: no silence after 100 percent ends the reading.
        ReaderCase{
            "RpmCommand", "LD_LIBRARY_PATH=\"${TOLVANE_SAVED_LD_LIBRARY_PATH:-}\" rpm -U x.rpm",
            "%% 40.000000\nerror: %post(x-1.0-1.x86_64) scriptlet failed\n", 1,
            [] {
              // The deleter closes the temporary file when the step returns, since RunRpmCommand
              // is handed a plain pointer.
              std::unique_ptr<std::FILE, int (*)(std::FILE*)> capture(std::tmpfile(), &std::fclose);
              Progress progress;
              // The result has the form of a wait status, where exit code 1 becomes 1 * 256 = 256.
              // The bar stays at 40, because a failed command adds no final 100.
              return RunRpmCommand(capture.get(), "rpm -U x.rpm", &progress) == 256 &&
                     progress.updates == std::vector<std::uint64_t>{40};
            }},
        ReaderCase{"RpmQuery", "rpm -qp 'x.rpm'", "x\n1.0\n", 0,
                   [] { return ReadCommandOutput("rpm -qp 'x.rpm'") == "x\n1.0\n"; }},
        ReaderCase{"YumQueryLines", "LANG=C yum -q info 'x'", "Name : x\nVersion : 1.0", 0,
                   [] {
                     // The second line of the output has no newline at its end and must still come
                     // back; the newline after the first is stripped.
                     return POpenLines("LANG=C yum -q info 'x'") ==
                            std::vector<std::string>{"Name : x", "Version : 1.0"};
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
