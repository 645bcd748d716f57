// The registration windows as an operator meets them under tmux, in the sandbox against
// the fake account and device-authorization servers: the credentials form asked again
// after wrong credentials and an unreachable server, its Cancel; the device flow's
// windows with the code and its countdown side by side or stacked, an approved code
// registered, an expired one renewed, a cancel, and a refused authorization.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "files/linux/shell_quote.h"
#include "support/fake_cloud.h"
#include "support/fake_enlister.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"
#include "support/tmux_screen.h"

namespace {

namespace fs = std::filesystem;
using test_support::TmuxScreen;

constexpr const char* kProbe = "/opt/test/registration_probe";

// Each test starts the probe program in a sandbox under tmux, presses keys and reads the captured
// screen. What the probe writes under /mvtest is read back from the sandbox's upper directory once
// it has ended.
class RegistrationScreen : public ::testing::Test {
 protected:
  // The two checks come first because GTEST_SKIP leaves SetUp at once and the test body then does
  // not run, so nothing is prepared on a machine that lacks root or tmux.
  void SetUp() override {
    if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
    if (!test_support::HasTmux()) GTEST_SKIP() << "needs tmux";
    upper_ = test_support::SandboxUpper(state_.path());
    fs::create_directories(upper_ + "/opt/test");
    // The mode is set explicitly because create_directories is subject to the umask, which could
    // keep others from entering the directory.
    fs::permissions(upper_ + "/opt/test", fs::perms(0755));
    fs::copy_file(MV_REGISTRATION_PROBE, upper_ + kProbe);
    fs::permissions(upper_ + kProbe, fs::perms(0755));
    // The probe serves its fake cloud with the certificates prepared here, so this has to be done
    // before Start.
    test_support::PrepareCloudTrust(upper_, kProbe, MV_RESOURCE_ARCHIVE_FILE);
  }
  // Starts the probe for one scenario and returns its screen. The size matters to the device flow,
  // whose info window changes its layout between 139 and 140 columns.
  std::unique_ptr<TmuxScreen> Start(const std::string& scenario, int cols = 100, int rows = 30) {
    test_support::SandboxOptions options;
    options.net = true;
    options.hidden = test_support::SetupProgramStatePaths();
    options.environment = {test_support::kRecordCalls};
    std::string line;
    for (const std::string& arg :
         test_support::SandboxCommand(state_.path(), {kProbe, scenario}, options)) {
      // The terminal gets a single shell line, so each argument is quoted on its own and a blank
      // is put between two arguments but not before the first.
      line += (line.empty() ? "" : " ") + ShellQuote(arg);
    }
    return std::make_unique<TmuxScreen>(line, cols, rows);
  }
  // The probe writes this file after it has closed the text screen, so it is to be read after
  // WaitExit. The text ends with a line feed.
  std::string Outcome() const { return test_support::ReadFileText(upper_ + "/mvtest/outcome"); }
  std::string ProbeLog() const { return test_support::ReadFileText(upper_ + "/mvtest/probe.log"); }
  // Looks at the screen once and does not wait, so a WaitFor on the same window should come before
  // it.
  static bool Shows(const TmuxScreen& screen, const std::string& text) {
    return screen.Capture().find(text) != std::string::npos;
  }
  // The row of the screen that holds `text`, or "".
  static std::string RowWith(const TmuxScreen& screen, const std::string& text) {
    // One capture serves the whole search, since the positions found would not fit a screen that
    // has been redrawn in between.
    const std::string capture = screen.Capture();
    const std::size_t at = capture.find(text);
    if (at == std::string::npos) return "";
    const std::size_t start = capture.rfind('\n', at);
    // On the first row there is no line feed before the text, so the row begins at 0. In "ab\ncode
    // x\n" the text "code" is found at 3, the line feed at 2, and the row runs from 3 for six
    // characters.
    const std::size_t begin = start == std::string::npos ? 0 : start + 1;
    return capture.substr(begin, capture.find('\n', at) - begin);
  }

  // Declared before upper_, which is a path derived from it; the directory has to last as long as
  // the probe runs.
  test_support::TempDir state_;
  std::string upper_;
};

constexpr const char* kForm = "Enter the backup account credentials";

// The fake server answers 401 three times and then 204, so three rounds end in the dialog and the
// fourth attempt is accepted. Nothing is typed at any time: the login and password come from the
// options and must survive each round.
TEST_F(RegistrationScreen, WrongCredentialsShowTheirDialogAndThePrefilledFormAgain) {
  const auto screen = Start("credentials-wrong");
  for (int attempt = 0; attempt < 3; ++attempt) {
    ASSERT_TRUE(screen->WaitFor(kForm, 30000)) << screen->Capture();
    EXPECT_TRUE(Shows(*screen, "probe-login")) << screen->Capture();
    EXPECT_TRUE(Shows(*screen, "Password:"));
    EXPECT_FALSE(Shows(*screen, "probe-password")) << "the password entry shows nothing";
    // From the login entry past the password to "Next >".
    screen->SendKeys({"Tab", "Tab", "Enter"});
    ASSERT_TRUE(screen->WaitFor("The credentials are incorrect.")) << screen->Capture();
    screen->SendKeys({"Enter"});
  }
  ASSERT_TRUE(screen->WaitFor(kForm)) << screen->Capture();
  screen->SendKeys({"Tab", "Tab", "Enter"});
  // The probe returns 0 whenever it reaches its end, even after an error, and 2 or 3 if it could
  // not start the scenario. Whether the machine was registered is told by the outcome file.
  EXPECT_EQ(screen->WaitExit(30000), 0) << screen->Capture();
  EXPECT_EQ(Outcome(), "registered 1\n") << ProbeLog();
  const std::vector<test_support::EnlisterCall> calls = test_support::EnlisterCalls(upper_);
  ASSERT_EQ(calls.size(), 1u);
  // The tool gets the login as given and the password in Base64, as the last line.
  EXPECT_NE(calls[0].options.find("-u\nprobe-login\n-b\n-p\ncHJvYmUtcGFzc3dvcmQ="),
            std::string::npos)
      << calls[0].options;
}

// The server answers 503 once and then 204, so the second attempt goes through with the same
// entries. The address has no port of its own, and the dialog names 443, the default of https.
TEST_F(RegistrationScreen, AnUnavailableAccountServerIsNamedWithItsPort) {
  const auto screen = Start("credentials-503");
  ASSERT_TRUE(screen->WaitFor(kForm, 30000)) << screen->Capture();
  screen->SendKeys({"Tab", "Tab", "Enter"});
  ASSERT_TRUE(screen->WaitFor("Cannot connect to the account server.")) << screen->Capture();
  EXPECT_TRUE(Shows(*screen, "'https://127.0.0.1'")) << screen->Capture();
  EXPECT_TRUE(Shows(*screen, "'443'")) << screen->Capture();
  screen->SendKeys({"Enter"});
  ASSERT_TRUE(screen->WaitFor(kForm)) << screen->Capture();
  screen->SendKeys({"Tab", "Tab", "Enter"});
  EXPECT_EQ(screen->WaitExit(30000), 0) << screen->Capture();
  EXPECT_EQ(Outcome(), "registered 1\n") << ProbeLog();
}

TEST_F(RegistrationScreen, CancelOnTheFormEndsTheRunWithZero) {
  const auto screen = Start("credentials-wrong");
  ASSERT_TRUE(screen->WaitFor(kForm, 30000)) << screen->Capture();
  // One Tab more than for "Next >" reaches Cancel.
  screen->SendKeys({"Tab", "Tab", "Tab", "Enter"});
  EXPECT_EQ(screen->WaitExit(30000), 0) << screen->Capture();
  // Cancelling the form raises an ExitError with code 0, which the probe reports as "exit 0";
  // RegisterNow does not return in this case.
  EXPECT_EQ(Outcome(), "exit 0\n");
  EXPECT_TRUE(test_support::EnlisterCalls(upper_).empty());
}

constexpr const char* kMain = "To complete the setup, register the machine";

// The server gives eight pending answers before the token, which leaves time to open the info
// window and watch the countdown. The width of 140 is the smallest tested here that puts label and
// value on one row.
TEST_F(RegistrationScreen, AnApprovedCodeIsRegisteredAndItsInfoStandsSideBySideOn140Columns) {
  const auto screen = Start("device-approve", 140, 40);
  ASSERT_TRUE(screen->WaitFor(kMain, 30000)) << screen->Capture();
  EXPECT_TRUE(Shows(*screen, "Show registration info"));
  EXPECT_TRUE(Shows(*screen, "Register the machine"));
  // The focus is on "Register the machine": back to "Show registration info".
  screen->SendKeys({"BTab", "Enter"});
  // The code lasts 600 seconds. The pattern does not match 00:10:00 but does from 00:09:59 on, so
  // the wait also covers the first moment of the countdown.
  ASSERT_TRUE(screen->WaitFor("WDJB-MJHT (expires in 00:0")) << screen->Capture();
  EXPECT_NE(RowWith(*screen, "Registration link:").find("https://127.0.0.1/device"),
            std::string::npos)
      << screen->Capture();
  EXPECT_NE(RowWith(*screen, "Registration code:").find("WDJB-MJHT"), std::string::npos);
  // The countdown moves on.
  const std::string first = RowWith(*screen, "WDJB-MJHT");
  // The pause is longer than two seconds of the countdown, so the row must differ even if one
  // redraw comes late.
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  EXPECT_NE(RowWith(*screen, "WDJB-MJHT"), first) << screen->Capture();
  // The approval closes the windows and registers the machine.
  EXPECT_EQ(screen->WaitExit(30000), 0) << screen->Capture();
  EXPECT_EQ(Outcome(), "registered 1\n") << ProbeLog();
  const std::vector<test_support::EnlisterCall> calls = test_support::EnlisterCalls(upper_);
  ASSERT_EQ(calls.size(), 1u);
  // The user code shown on the screen is handed to the tool as the deployment tag, beside the
  // access token from the server.
  EXPECT_NE(calls[0].options.find("--token\nprobe-access-token\n--deployment-tag\nWDJB-MJHT\n"),
            std::string::npos)
      << calls[0].options;
  // The token goes into the options file but must be masked in the trace log.
  EXPECT_EQ(ProbeLog().find("probe-access-token"), std::string::npos);
}

// One column fewer than in the test above changes the layout. The scenario has no approval, so the
// run can end only by the cancel.
TEST_F(RegistrationScreen, On139ColumnsTheInfoIsStackedAndCancelEndsAtOnce) {
  const auto screen = Start("device-wait", 139, 40);
  ASSERT_TRUE(screen->WaitFor(kMain, 30000)) << screen->Capture();
  screen->SendKeys({"BTab", "Enter"});
  ASSERT_TRUE(screen->WaitFor("WDJB-MJHT (expires in")) << screen->Capture();
  const std::string label = RowWith(*screen, "Registration link:");
  // The code has been seen on the screen by now, so its absence from the label's row means that it
  // stands on another one.
  EXPECT_EQ(label.find("https://127.0.0.1/device"), std::string::npos) << screen->Capture();
  EXPECT_EQ(RowWith(*screen, "Registration code:").find("WDJB-MJHT"), std::string::npos);
  // Enter closes the info window and leads back to the main window, with the registration still
  // waiting.
  screen->SendKeys({"Enter"});
  ASSERT_TRUE(screen->WaitFor(kMain)) << screen->Capture();
  // From "Register the machine" to "Cancel".
  const auto start = std::chrono::steady_clock::now();
  screen->SendKeys({"Tab", "Enter"});
  EXPECT_EQ(screen->WaitExit(30000), 0) << screen->Capture();
  // The time includes the end of the probe, so a cancel that waited out the code's 600 seconds
  // would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Here RegisterNow returns false, whereas Cancel on the credentials form ends the run by an
  // ExitError.
  EXPECT_EQ(Outcome(), "registered 0\n");
  EXPECT_NE(ProbeLog().find(":Registration was cancelled by user\n"), std::string::npos);
  EXPECT_TRUE(test_support::EnlisterCalls(upper_).empty());
}

TEST_F(RegistrationScreen, AnExpiredCodeShowsZeroAndIsRenewed) {
  const auto screen = Start("device-expire", 100, 40);
  ASSERT_TRUE(screen->WaitFor(kMain, 30000)) << screen->Capture();
  screen->SendKeys({"BTab", "Enter"});
  // The countdown stops at zero and stays on the screen while the first poll is still waiting for
  // its slow answer.
  ASSERT_TRUE(screen->WaitFor("OLD-CODE (expires in 00:00:00)")) << screen->Capture();
  // The poll notices the expiry: a new code is asked for and the main window comes back.
  ASSERT_TRUE(screen->WaitFor(kMain)) << screen->Capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  screen->SendKeys({"BTab", "Enter"});
  // The pattern matches 00:09:50 to 00:09:59, so the new code must be shown with a fresh lifetime
  // of 600 seconds and not with what was left of the old one.
  ASSERT_TRUE(screen->WaitFor("NEW-CODE (expires in 00:09:5")) << screen->Capture();
  screen->SendKeys({"Enter"});
  ASSERT_TRUE(screen->WaitFor(kMain)) << screen->Capture();
  screen->SendKeys({"Tab", "Enter"});
  EXPECT_EQ(screen->WaitExit(30000), 0) << screen->Capture();
  EXPECT_EQ(Outcome(), "registered 0\n");
}

// The request for a device code itself fails, so no window needs an answer and no key is sent. The
// probe catches the error and writes its description.
TEST_F(RegistrationScreen, ARefusedAuthorizationEndsTheRunWithItsStatus) {
  const auto screen = Start("device-400");
  EXPECT_EQ(screen->WaitExit(30000), 0) << screen->Capture();
  EXPECT_EQ(Outcome(),
            "error Failed to connect to machine 'https://127.0.0.1/bc'. HTTP status code: 400.\n");
}

}  // namespace
