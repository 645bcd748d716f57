// The apt install method against the recording runner: the consent asked once per run, the
// command lines with their quoting, dpkg's database reading as progress, and failures.
#include "engine/method/install_method_apt.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/fake_engine.h"
#include "engine/method/install_method_apt_impl.h"
#include "engine/package/package_apt.h"
#include "run/errors/installer_error.h"
#include "run/operator/package_progress.h"
#include "support/captured_log.h"
#include "support/has_text.h"
#include "support/raised_message.h"
#include "support/recording_runner.h"
#include "support/run_reset.h"

namespace {

using Updates = std::vector<int>;
using test_support::RaisedMessage;

class RecordedProgress final : public rpmProgress {
 public:
  void StartItem(std::uint64_t, const char*, const char*) override {}
  void Update(std::uint64_t done, std::uint64_t total) override {
    // Updates are percentages, so a total other than 100 fails whichever test uses this recorder.
    EXPECT_EQ(total, 100u);
    updates.push_back(static_cast<int>(done));
  }
  Updates updates;
};

using test_support::Has;

class Apt : public ::testing::Test {
 protected:
  // A package of that name without apt-cache answers.
  static std::unique_ptr<PackageAPT> Package(const char* name) {
    auto package = std::make_unique<PackageAPT>();
    package->name = name;
    return package;
  }

  test_support::FreshRun run_;
  test_support::RecordingRunner runner_;
  test_support::CapturedLog log_;
  RecordedProgress progress_;
};

TEST(AptProgress, DatabaseReadingMovesTheBar) {
  struct Row {
    const char* name;
    // Each piece becomes a separate Feed call, so a row can break the text wherever a read might.
    std::vector<std::string> pieces;
    // The bar shows the percentage less 5: 45 gives 40, 10 gives 5, 99 gives 94 and 6 gives 1. A
    // reading of 5 would give 0 and makes no update, and neither does 100.
    Updates updates;
  } rows[] = {
      {"one piece", {"Selecting package make.\n(Reading database ... 45%"}, {40}},
      {"marker split", {"(Reading data", "base ... 45%"}, {40}},
      {"number in the next piece", {"(Reading database ... ", "45%"}, {}},
      {"a whole reading",
       {"(Reading database ... 5%\r(Reading database ... 10%\r(Reading database ... 99%\r"
        "(Reading database ... 100%\r(Reading database ... 41234 files and directories"},
       {5, 94}},
      {"the lowest that moves", {"Reading database ... 6%"}, {1}},
      {"no number", {"Reading database ... (done)"}, {}},
      {"blanks before the number", {"Reading database ...   30%"}, {25}},
  };
  for (const Row& row : rows) {
    RecordedProgress progress;
    AptProgressScanner scanner(&progress);
    // One scanner takes a row's pieces in order, so it has to carry the end of one piece over to
    // find a marker continued in the next. A number is not awaited that way: "45%" arriving after
    // a complete marker moves nothing.
    for (const std::string& piece : row.pieces) scanner.Feed(piece.data(), piece.size());
    EXPECT_EQ(progress.updates, row.updates) << row.name;
  }
}

TEST_F(Apt, InstallsWithConsentAskedOnceAndShowsProgress) {
  const std::string command = "LANG=C apt-get --assume-yes install 'make' 2>&1";
  // The 45% of this output becomes the first update, 40; the finished command then adds 100.
  runner_.Answer(command, 0, "Unpacking make\n(Reading database ... 45%\n");
  // The capture spans both installs, so the announcement would appear twice if the second one
  // asked for consent again.
  testing::internal::CaptureStderr();
  InstallMethodAPT apt;
  auto make = Package("make");
  apt.Install(make.get(), &progress_, nullptr);
  auto gcc = Package("gcc");
  // The line for gcc has no answer of its own and falls back to this success without output, which
  // yields the last 100 alone.
  runner_.SetDefault(0);
  apt.Install(gcc.get(), &progress_, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Trying to install the required packages by using APT.\n");
  EXPECT_EQ(progress_.updates, (Updates{40, 100, 100}));
  EXPECT_EQ(runner_.Lines(),
            (std::vector<std::string>{command, "LANG=C apt-get --assume-yes install 'gcc' 2>&1"}));
  // The command is started and read while it runs, which lets the bar move before apt-get ends.
  EXPECT_EQ(runner_.Calls()[0].kind, test_support::RecordingRunner::Kind::Start);
  EXPECT_TRUE(Has(log_.Text(), ":Running command \"" + command + "\"\n"));
  EXPECT_TRUE(HasAptConsent());
}

TEST_F(Apt, AFailureRaisesAptErrorAndTellsTheUser) {
  runner_.SetDefault(100, "E: Unable to locate package no-such\n");
  InstallMethodAPT apt;
  // With consent already given, the usual announcement is not printed, so the captured text below
  // holds the failure message alone.
  AptConsentAnswer() = 1;
  auto missing = Package("no-such");
  testing::internal::CaptureStderr();
  // One failure shows in three places with different detail: the exception names the package,
  // stderr tells the user what to do, and the log keeps the command with its output.
  EXPECT_EQ(RaisedMessage<AptError>([&] { apt.Install(missing.get(), &progress_, nullptr); }),
            "Failed to install package no-such using APT");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Failed to install the required package 'no-such' by using APT. Please install it "
            "manually.\n");
  EXPECT_TRUE(Has(log_.Text(),
                  "Error after executing LANG=C apt-get --assume-yes install 'no-such' 2>&1 "
                  "while installing no-such using APT:\nE: Unable to locate package no-such\n"));
}

TEST_F(Apt, RefusedConsentOrAnRpmFileInstallsNothing) {
  InstallMethodAPT apt;
  // An answer of 0 stands for a refusal, and 1 for consent, as in the other tests.
  AptConsentAnswer() = 0;
  auto make = Package("make");
  apt.Install(make.get(), &progress_, nullptr);
  // The bar still goes to 100 after a refusal, although no command was run and no error raised.
  EXPECT_EQ(progress_.updates, (Updates{100}));
  EXPECT_TRUE(runner_.Lines().empty());
  EXPECT_TRUE(Has(log_.Text(), ":Canceled by user installing required APT package make\n"));
  EXPECT_FALSE(HasAptConsent());

  engine_test::FakePackage rpm("KeepAndMendAgent");
  // A package with a file is taken for an rpm package, and that alone makes the apt method raise,
  // before any question of consent.
  rpm.file = "/var/tmp/KeepAndMendAgent.rpm";
  EXPECT_EQ(RaisedMessage<InternalError>([&] { apt.Install(&rpm, &progress_, nullptr); }),
            "Internal error at "
            "products/vaultkit/install/msi/linux_install/mvsetup_utils/install_method_apt:80: "
            "Trying to install rpm package by APT install method");
  // The second 100 comes from the call that raised, so the progress is completed on the way out of
  // an error too.
  EXPECT_EQ(progress_.updates, (Updates{100, 100}));
}

TEST_F(Apt, InstalledIsWhatDpkgKnows) {
  // IsInstalled goes by dpkg's exit code: a package in state "deinstall ok config" still counts as
  // installed because the command returned 0.
  runner_.Answer("LANG=C dpkg -s 'make' 2>&1", 0, "Package: make\nStatus: deinstall ok config\n");
  // Inside single quotes a quote cannot be escaped, so the name closes them, adds an escaped quote
  // and opens them again: it's becomes 'it'\''s'.
  runner_.Answer("LANG=C dpkg -s 'it'\\''s' 2>&1", 1, "dpkg-query: package 'it's' is not\n");
  InstallMethodAPT apt;
  EXPECT_TRUE(apt.IsInstalled("make"));
  EXPECT_FALSE(apt.IsInstalled("it's"));
  EXPECT_TRUE(Has(log_.Text(),
                  ":Assume that package it's is not installed due to error after "
                  "executing LANG=C dpkg -s 'it'\\''s' 2>&1:\n"));
  // An empty name is a caller's mistake and raises, rather than being reported as not installed.
  EXPECT_EQ(RaisedMessage<InternalError>([&] { apt.IsInstalled(""); }),
            "Internal error at "
            "products/vaultkit/install/msi/linux_install/mvsetup_utils/install_method_apt:168: "
            "Cannot know is package installed by empty name");
}

TEST_F(Apt, InstallPackageViaAptChecksTheStatusLine) {
  // This query drops stderr, unlike the one of IsInstalled, so the status line is looked for in
  // dpkg's proper output alone.
  const std::string query = "LANG=C dpkg -s 'make' 2>/dev/null";
  const std::string install = "LANG=C apt-get --assume-yes -qq install 'make' 2>&1";
  runner_.Answer(query, 0, "Package: make\nStatus: install ok installed\n");
  EXPECT_TRUE(InstallPackageViaApt("make"));
  // A fully installed package ends the call after the query, with neither consent nor apt-get
  // involved.
  EXPECT_EQ(runner_.Lines(), (std::vector<std::string>{query}));
  EXPECT_TRUE(Has(log_.Text(), ":make package detected\n"));

  // Known to dpkg but not fully installed: installed again.
  runner_.Answer(query, 0, "Package: make\nStatus: deinstall ok config-files\n");
  runner_.Answer(install, 0, "done\n");
  AptConsentAnswer() = 1;
  EXPECT_TRUE(InstallPackageViaApt("make"));
  // The last call is the apt-get line, which has to run without the library path of the
  // installer's own environment.
  EXPECT_TRUE(runner_.Calls().back().options.cleanLibraryEnvironment);
  EXPECT_TRUE(Has(log_.Text(),
                  ":Installing make package using APT, trying to run command: " + install + "\n"));

  // The query keeps its "deinstall" answer, so apt-get is reached again. Its exit code 100 makes
  // the function return false, where InstallMethodAPT::Install raises AptError.
  runner_.Answer(install, 100, "E: broken\n");
  EXPECT_FALSE(InstallPackageViaApt("make"));
  EXPECT_TRUE(Has(log_.Text(), "while installing make using APT:\nE: broken\nReturn value: 100\n"));

  AptConsentAnswer() = 0;
  // Taken before the refused attempt, so the comparison below counts the lines of that attempt
  // alone.
  const std::size_t calls = runner_.Lines().size();
  EXPECT_FALSE(InstallPackageViaApt("make"));
  EXPECT_EQ(runner_.Lines().size(), calls + 1) << "only dpkg is asked";
  EXPECT_TRUE(Has(log_.Text(), ":Canceled by user installing make package using APT\n"));
}

TEST_F(Apt, RpmItselfThroughApt) {
  // Exit code 1 means that dpkg does not know rpm, which sends the call on to apt-get.
  runner_.Answer("LANG=C dpkg -s 'rpm' 2>/dev/null", 1);
  runner_.Answer("LANG=C apt-get --assume-yes -qq install 'rpm' 2>&1", 0);
  testing::internal::CaptureStderr();
  InstallRpmViaApt();
  // The same line now fails, and InstallRpmViaApt turns the failure into an AptError instead of
  // returning a result.
  runner_.Answer("LANG=C apt-get --assume-yes -qq install 'rpm' 2>&1", 100);
  EXPECT_EQ(RaisedMessage<AptError>([] { InstallRpmViaApt(); }),
            "Failed to install package rpm using APT");
  // Two calls give one announcement, and the failed one prints no advice to install by hand, as
  // InstallMethodAPT does.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Trying to install the required packages by using APT.\n");
}

}  // namespace
