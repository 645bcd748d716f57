// The run of the registration tool that every strategy shares, seen through the token
// strategy: the options file (text, mode, place, removal), the command line and its
// environment, 31 runs 10 seconds apart with their progress, the log, and what happens
// when the file cannot be made or written or the screen fails during the runs.
#include "registration/strategy/tool_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "core/linux/stop_signals.h"
#include "core/time/pause_override.h"
#include "registration/strategy/strategy_fixture.h"
#include "registration/strategy/token_helper.h"
#include "run/operator/unattended_operator.h"
#include "support/full_disk.h"

namespace {

using strategy_test::kEnlister;

// Runs the token strategy from its options to its result against a scripted tool. A test fills
// options_, scripts the tool's exit status and then calls Register, which builds the helper from
// those options, prepares it and registers. Afterwards the test reads what the fixture recorded:
// command lines, pauses, notices, the log, and the options file as it was while the tool ran. The
// tests of planted directories take the same path with something already lying where the options
// directory belongs. Whatever the outcome, no options file may stay behind.
constexpr const char* kTitle =
    "Registering the agent on the management server. This may take several minutes.";

class ToolRun : public strategy_test::StrategyFixture {
 protected:
  // The helper lives only inside this call, so whatever a test checks afterwards, such as
  // FilesLeft, is the state after the helper's destructor has run.
  bool Register() {
    RegisterMspWithTokenHelper helper(options_);
    helper.Prepare();
    return helper.RegisterNow({"qovra", "KeepAndMendAgent", kTitle, 0x800}, kTitle);
  }
  // The token is a word that occurs nowhere else, so finding it in the log or on a command line
  // proves a leak.
  void PrepareOptions() {
    options_.zorat = "https://cloud.example";
    options_.token = "SENTINEL-TOKEN";
  }
  // A missing directory counts as 0 because directory_iterator throws for a path that does not
  // exist. A result of 0 therefore does not show that the directory was ever made.
  std::size_t FilesLeft() const {
    if (!std::filesystem::exists(OptionsDir())) return 0;
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(OptionsDir()), {}));
  }
};

TEST_F(ToolRun, AToolThatAlwaysFailsRuns31TimesWithAPauseAfterEachAndOneDisplay) {
  PrepareOptions();
  ScriptTool(3, "503;{}");
  EXPECT_FALSE(Register());
  EXPECT_EQ(ToolLines().size(), 31u);
  // The last failed run is followed by a pause too, so there are as many pauses as runs, not one
  // fewer.
  EXPECT_EQ(pauses_.Pauses(), std::vector<std::uint32_t>(31, 10000));
  EXPECT_EQ(op_.Notices().size(), 1u);
  const std::vector<int> sets = op_.Percentages();
  ASSERT_EQ(sets.size(), 31u);
  // The values fit i * 100 / 30 in whole numbers for run i counted from 0: 100 / 30 gives 3, 200 /
  // 30 gives 6, 300 / 30 gives 10, and run 30 reaches 100.
  EXPECT_EQ(sets[0], 0);
  EXPECT_EQ(sets[1], 3);
  EXPECT_EQ(sets[2], 6);
  EXPECT_EQ(sets[3], 10);
  EXPECT_EQ(sets[30], 100);
  EXPECT_NE(log_.Text().find(":Enlister tool failed\n"), std::string::npos);
  EXPECT_EQ(FilesLeft(), 0u);
}

TEST_F(ToolRun, SuccessOnTheThirdRunPausesTwice) {
  PrepareOptions();
  // The first two runs exit with 1, the default failedStatus, and the third with 0.
  ScriptTool(0, "", 2);
  EXPECT_TRUE(Register());
  EXPECT_EQ(ToolLines().size(), 3u);
  EXPECT_EQ(pauses_.Pauses(), (std::vector<std::uint32_t>{10000, 10000}));
  // Progress is set once per run and does not jump to 100 on success.
  EXPECT_EQ(op_.Percentages(), (std::vector<int>{0, 3, 6}));
  EXPECT_TRUE(op_.Notices().empty());
  EXPECT_EQ(op_.Events().front(), std::string("percent ") + kTitle);
  EXPECT_NE(log_.Text().find(":Enlister tool successful\n"), std::string::npos);
  EXPECT_EQ(FilesLeft(), 0u);
}

TEST_F(ToolRun, TheToolGetsAPrivateFileByPathWithoutTheLoaderVariables) {
  PrepareOptions();
  ScriptTool(0);
  ASSERT_TRUE(Register());
  const std::vector<test_support::RecordingRunner::Call> calls = runner_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  const std::string prefix = std::string(kEnlister) + " -f " + OptionsDir() + "/fileopts";
  ASSERT_EQ(calls[0].line.rfind(prefix, 0), 0u) << calls[0].line;
  // The six characters after the prefix stand in place of the XXXXXX in the template that the log
  // names.
  EXPECT_EQ(calls[0].line.size(), prefix.size() + 6);
  EXPECT_TRUE(calls[0].options.cleanLibraryEnvironment);
  EXPECT_TRUE(calls[0].captured);
  // The file is gone once Register returns, so its text and mode can only be checked through
  // seen_, which the fixture fills while the runner is looking for an answer to the command.
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_TRUE(seen_[0].present);
  EXPECT_EQ(seen_[0].mode, 0600u);
  struct stat dir {};
  ASSERT_EQ(stat(OptionsDir().c_str(), &dir), 0);
  EXPECT_EQ(dir.st_mode & 0777, 0755u);
  // The token reaches the file only.
  EXPECT_NE(seen_[0].text.find("SENTINEL-TOKEN"), std::string::npos);
  EXPECT_EQ(calls[0].line.find("SENTINEL"), std::string::npos);
  EXPECT_EQ(log_.Text().find("SENTINEL"), std::string::npos) << log_.Text();
  const std::string log = log_.Text();
  // The log shows the line breaks of the options text as a backslash and n, and the token as three
  // stars. The empty deployment tag still takes a line of its own, so --raw is not read as its
  // value.
  for (const std::string& line :
       {":Try to create temporary options file " + OptionsDir() + "/fileoptsXXXXXX\n",
        std::string(":Try to write options file: -s\\nqovra\\n-t\\ncloud\\n-a\\nhttps://"
                    "cloud.example\\n-o\\nregister\\n--token\\n***\\n--deployment-tag\\n\\n"
                    "--raw\n\n"),
        ":Try to run command: " + calls[0].line + "\n", std::string(":ret: 0\n Output \n")}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\nin\n" << log;
  }
}

TEST_F(ToolRun, UnattendedTheTitleAndOneDotPerRunGoToStandardOutput) {
  op_.SetInteractive(false);
  PrepareOptions();
  ScriptTool(0, "", 2);
  testing::internal::CaptureStdout();
  const bool registered = Register();
  const std::string out = testing::internal::GetCapturedStdout();
  // Checked only after the capture has ended, so that a failure message of the test cannot get
  // into the captured text.
  EXPECT_TRUE(registered);
  // Two failed runs and the successful one give the three dots.
  EXPECT_EQ(out, std::string(kTitle) + "...Success\n");
}

// The error of a registration that failed starts on a line of its own after the dots.
TEST_F(ToolRun, UnattendedTheErrorOfAFailedRegistrationFollowsTheDotsOnItsOwnLine) {
  PrepareOptions();
  ScriptTool(3, "503;{}");
  Setup::UnattendedOperator unattended;
  // UseOperator returns the operator it replaces. That one has to be put back before the local
  // unattended operator goes out of scope, or the program would keep a pointer to a dead object.
  Setup::Operator* const scripted = Setup::UseOperator(&unattended);
  testing::internal::CaptureStdout();
  const bool registered = Register();
  const std::string out = testing::internal::GetCapturedStdout();
  Setup::UseOperator(scripted);
  EXPECT_FALSE(registered);
  const std::string start = std::string(kTitle) + std::string(31, '.') + "\n";
  // Only the beginning is compared: title, 31 dots for 31 runs, line break, error. Text may follow
  // it.
  EXPECT_EQ(
      out.rfind(start + "The registration failed due to a problem on the Management Server.\n", 0),
      0u)
      << out;
}

TEST_F(ToolRun, AFileThatCannotBeMadeRunsNothingAndFailsWithExitCodeOne) {
  PrepareOptions();
  ScriptTool(0);
  // Where /var/run/Tolvane would be there is a file.
  test_support::WriteFileText(OptionsDir(), "in the way");
  EXPECT_FALSE(Register());
  EXPECT_TRUE(ToolLines().empty());
  const std::string log = log_.Text();
  EXPECT_NE(log.find(":Error: Not a directory\n"), std::string::npos) << log;
  EXPECT_NE(log.find(":register_helper failed\n"), std::string::npos) << log;
  ASSERT_EQ(op_.Notices().size(), 1u);
  EXPECT_EQ(op_.Notices()[0].text, "Failed to register the agent on the management server.");
}

TEST_F(ToolRun, AFileThatCannotBeWrittenIsRemovedAndRunsNothing) {
  PrepareOptions();
  ScriptTool(0);
  // Everything is counted inside the callback and leaves it as one line of text, so a new check
  // has to be added to that text.
  const std::string seen = test_support::OnAFullDisk([this] {
    const bool registered = Register();
    return std::string(registered ? "registered" : "failed") + " runs " +
           std::to_string(ToolLines().size()) + " left " + std::to_string(FilesLeft()) +
           " notices " + std::to_string(op_.Notices().size());
  });
  EXPECT_EQ(seen, "failed runs 0 left 0 notices 1");
}

// What a local user may have put at /var/run/Tolvane to hand the root-run tool options of
// their own or to read the secret: the directory is refused, named in the log, nothing runs
// and nothing is written through it.
struct PlantCase {
  const char* name;
  // Gets the path where the options directory belongs and the directory that plays the user's own.
  std::function<void(const std::string& dir, const std::string& users)> plant;
  // The exact words that the log puts between the path and ": the registration options are not
  // written there".
  const char* why;
  bool needsRoot = false;
};

// WithParamInterface and not TestWithParam, because StrategyFixture already derives from
// ::testing::Test and a second such base would be ambiguous.
class PlantedOptionsDirectory : public strategy_test::StrategyFixture,
                                public ::testing::WithParamInterface<PlantCase> {
 protected:
  bool Register() {
    RegisterMspWithTokenHelper helper(options_);
    helper.Prepare();
    return helper.RegisterNow({"qovra", "KeepAndMendAgent", kTitle, 0x800}, kTitle);
  }
  test_support::TempDir users_;
};

TEST_P(PlantedOptionsDirectory, IsRefusedAndNamed) {
  if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root to give it away";
  options_.zorat = "https://cloud.example";
  options_.token = "SENTINEL-TOKEN";
  ScriptTool(0);
  GetParam().plant(OptionsDir(), users_.path());
  EXPECT_FALSE(Register());
  EXPECT_TRUE(ToolLines().empty());
  const std::string log = log_.Text();
  EXPECT_NE(log.find(":" + OptionsDir() + " " + GetParam().why +
                     ": the registration options are not written there\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(":register_helper failed\n"), std::string::npos) << log;
  // This matters for the link case, the one in which writing through the planted path would land
  // in the user's directory.
  EXPECT_TRUE(std::filesystem::is_empty(users_.path()));
  EXPECT_EQ(log.find("SENTINEL"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedOptionsDirectory,
    ::testing::Values(PlantCase{"LinkToTheUsersDirectory",
                                [](const std::string& dir, const std::string& users) {
                                  ASSERT_EQ(symlink(users.c_str(), dir.c_str()), 0);
                                },
                                "is a symbolic link"},
                      PlantCase{"GroupWritable",
                                [](const std::string& dir, const std::string&) {
                                  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
                                  // mkdir's mode is reduced by the umask: with 022, asking for
                                  // 0770 would give 0750 and the group could not write. chmod sets
                                  // the exact bits.
                                  ASSERT_EQ(chmod(dir.c_str(), 0770), 0);
                                },
                                "may be written by group or others (mode 0770)"},
                      PlantCase{"WritableByOthers",
                                [](const std::string& dir, const std::string&) {
                                  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
                                  // In 0757 the group has no write bit, so the refusal can only
                                  // come from the bit for others.
                                  ASSERT_EQ(chmod(dir.c_str(), 0757), 0);
                                },
                                "may be written by group or others (mode 0757)"},
                      PlantCase{"OwnedByTheUser",
                                [](const std::string& dir, const std::string&) {
                                  // The mode 0755 is the one the tool run itself uses, which
                                  // leaves the owner as the only reason to refuse.
                                  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
                                  ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
                                },
                                "belongs to user 65534, not to root", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop signal while the tool's retry waits: the run stops there, and the file with the
// secret goes with it.
TEST_F(ToolRun, AStopSignalDuringTheRetryPauseStopsTheRunAndRemovesTheFile) {
  PrepareOptions();
  ScriptTool(1);
  // Has to come before the signal is raised, since the default action of SIGTERM would end the
  // test program.
  Common::CatchStopSignals();
  // raise returns only after the handler has run, so the stop is already noted when the pause
  // ends.
  const Common::PauseHook previous = Common::SetPauseHook([](std::uint32_t) { raise(SIGTERM); });
  EXPECT_THROW(Register(), Common::RunStopped);
  Common::SetPauseHook(previous);
  EXPECT_EQ(ToolLines().size(), 1u);
  ASSERT_EQ(seen_.size(), 1u);
  // Shows that the file did exist during the run, so the count of 0 below means it was removed.
  EXPECT_TRUE(seen_[0].present);
  EXPECT_EQ(FilesLeft(), 0u);
}

// An operator whose progress window fails to open.
class FailingScreen final : public Setup::Operator {
 public:
  // Takes the place of the current operator for its own lifetime and gives it back in the
  // destructor, so nested operators have to end in reverse order.
  FailingScreen() : previous_(Setup::UseOperator(this)) {}
  ~FailingScreen() override { Setup::UseOperator(previous_); }
  bool Interactive() const override { return true; }
  Setup::Answer Ask(const Setup::Question&) override { return {}; }
  void Tell(const Setup::Notice&) override {}
  std::optional<std::vector<bool>> ChooseFromList(const Setup::CheckListChoice&) override {
    return std::nullopt;
  }
  void TellFailedTransaction(std::FILE*) override {}
  void OpenStatus(const Setup::Status&) override {}
  void CloseStatus() override {}
  std::unique_ptr<rpmProgress> PackageProgress(const std::string&, std::uint64_t) override {
    return nullptr;
  }
  std::unique_ptr<rpmProgress> PackageStatus(const std::string&) override { return nullptr; }
  std::unique_ptr<Setup::PercentProgress> OpenPercent(const std::string&,
                                                      const std::string&) override {
    // Thrown when the progress display is opened, which comes before the first run of the tool.
    throw std::runtime_error("no screen");
  }

 private:
  Setup::Operator* previous_;
};

TEST_F(ToolRun, TheFileIsRemovedWhenTheScreenFailsDuringTheRun) {
  PrepareOptions();
  ScriptTool(0);
  FailingScreen screen;
  EXPECT_THROW(Register(), std::runtime_error);
  EXPECT_TRUE(ToolLines().empty());
  // FilesLeft is also 0 for a missing directory, so this shows first that the run got as far as
  // making it.
  ASSERT_TRUE(std::filesystem::exists(OptionsDir()));
  EXPECT_EQ(FilesLeft(), 0u);
}

}  // namespace
