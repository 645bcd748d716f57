// The text interface with the screen off (unattended runs): what each operation prints on
// standard output and standard error, and the answers questions take.
#include "setup/screen/text_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "setup/screen/rpm_progress.h"
#include "support/run_reset.h"

namespace {

// Each case is a closure that calls the text interface, with the answer it should return and the
// exact text it should leave on each stream. One parameterized test captures both streams, runs
// the closure and compares whole strings, so a missing or extra line end fails a case. Operations
// that return nothing go through None, which lets notices and questions share one signature. The
// status line is state kept between calls: several cases open one and then print something else,
// and the order of those calls decides the expected text.
struct ScreenOffCase {
  const char* name;
  std::function<std::optional<bool>()> call;  // an answer for questions
  // Empty for operations that return nothing. An empty optional equals neither true nor false, so
  // a question that gave no answer would fail its case.
  std::optional<bool> answer;
  std::string out;
  std::string err;
};

class ScreenOff : public ::testing::TestWithParam<ScreenOffCase> {
 protected:
  test_support::FreshRun run_;  // no status line left open by an earlier case
};

TEST_P(ScreenOff, PrintsPlainLinesAndTakesTheDefault) {
  // The expected texts hold for plain printing alone. A fatal assertion here leaves the test
  // before a capture has begun, so no stream stays redirected.
  ASSERT_EQ(TextScreenActive, 0);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const std::optional<bool> answer = GetParam().call();
  // Both captures end before the first comparison, so a failure report goes to the real standard
  // output and the next case can start captures of its own.
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, GetParam().answer);
  EXPECT_EQ(out, GetParam().out);
  EXPECT_EQ(err, GetParam().err);
}

// Adapts a call without a result to the case's signature; the empty optional then matches the
// empty expected answer.
std::optional<bool> None(const std::function<void()>& call) {
  call();
  return std::nullopt;
}

// Builds a three-line sample of tool output: a warning, an error and a line indented by a tab. The
// caller owns the file and must close it, which also removes it. The position is left at the end,
// so whoever reads it has to go back to the start first.
std::FILE* ToolOutput() {
  std::FILE* file = std::tmpfile();
  std::fputs(
      "warning: rpmdb: BDB2053 Freeing read locks\nerror: Failed dependencies:\n"
      "\tdkms is needed by fsguard\n",
      file);
  return file;
}

// The function at the end makes each case's name the suffix of its test name, so names must be
// unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenOff,
    ::testing::Values(
        ScreenOffCase{"QuestionTakesTheFlag",
                      [] { return AskQuestion("t", "text", nullptr, nullptr, "Yes", "No", true); },
                      true, "", ""},
        ScreenOffCase{"QuestionWithoutTheFlag",
                      [] { return AskQuestion("t", "text", "note", nullptr, "Yes", "No", false); },
                      false, "", ""},
        ScreenOffCase{"QuestionEx",
                      [] {
                        // The default answer is not the last argument here: the true before the
                        // two null pointers is what comes back.
                        return AskQuestionEx("t", "text", nullptr, nullptr, "Yes", "No", true,
                                             nullptr, nullptr);
                      },
                      true, "", ""},
        ScreenOffCase{"YesNoIsTheFirstButton",
                      [] { return AskYesNo("t", "Delete it?", 2, true, nullptr, nullptr); }, true,
                      "", ""},
        ScreenOffCase{"ErrorBox", [] { return None([] { ShowErrorBox("Disk full", "OK"); }); },
                      std::nullopt, "Disk full\n", ""},
        ScreenOffCase{"WarningAndMessageBoxes",
                      [] {
                        // Each text gets one line end. Neither the button label "OK" nor the title
                        // "Title" shows up in the output.
                        return None([] {
                          ShowWarningBox("careful", "OK");
                          ShowMessageBox("done", "OK");
                          ShowTitledMessage("titled", "OK", "Title");
                        });
                      },
                      std::nullopt, "careful\ndone\ntitled\n", ""},
        ScreenOffCase{"ErrorDialogWithDetails",
                      [] { return None([] { ShowErrorDialog("Failed", "rc 3\nat 4", "OK"); }); },
                      std::nullopt, "Failed\nrc 3\nat 4\n", ""},
        ScreenOffCase{"ErrorDialogWithoutDetails",
                      [] {
                        // Null details add no line, not even an empty one: the first call gives
                        // "Failed" alone, while the second gives "Shown" and then "why".
                        return None([] {
                          ShowErrorDialog("Failed", nullptr, "OK");
                          ShowMessageWithDetails("Shown", "why", nullptr);
                        });
                      },
                      std::nullopt, "Failed\nShown\nwhy\n", ""},
        ScreenOffCase{"FatalMessageOnStandardError",
                      [] { return None([] { ShowFatalMessage("%s: %d", "code", 7); }); },
                      std::nullopt, "", "code: 7\n"},
        ScreenOffCase{
            "FatalMessagesAreCut",
            [] { return None([] { ShowFatalMessage("%s", std::string(5000, 'f').c_str()); }); },
            std::nullopt, "", std::string(4095, 'f') + "\n"},
        ScreenOffCase{"StatusWindowEndsInDone",
                      [] {
                        // Opening prints the text without a line end, and closing completes that
                        // same line, which is why the result reads "InstallingDone".
                        return None([] {
                          OpenStatusWindow(50, 5, nullptr, "%s", "Installing");
                          CloseStatusWindow();
                        });
                      },
                      std::nullopt, "InstallingDone\n", ""},
        ScreenOffCase{"AFatalMessageDuringAStatusStandsOnALineOfItsOwn",
                      [] {
                        // The two texts go to different streams, yet the open status line is still
                        // ended on standard output. Without that line end the message would follow
                        // "Initializing..." on a shared terminal line.
                        return None([] {
                          OpenStatusWindow(50, 5, nullptr, "%s", "Initializing...");
                          ShowFatalMessage("%s", "Cannot find package.");
                        });
                      },
                      std::nullopt, "Initializing...\n", "Cannot find package.\n"},
        ScreenOffCase{"AStatusThatGoesOnAfterANoticeGivesItsTextAgain",
                      [] {
                        // The warning ends the open line and takes the next one. Closing then has
                        // to repeat "Installing..." before "Done", which would otherwise stand
                        // alone.
                        return None([] {
                          OpenStatusWindow(50, 5, nullptr, "%s", "Installing...");
                          ShowWarningBox("careful", "OK");
                          CloseStatusWindow();
                        });
                      },
                      std::nullopt, "Installing...\ncareful\nInstalling...Done\n", ""},
        ScreenOffCase{"StatusTextsAreNotCut",
                      [] {
                        // The window is never closed, so the 2500 characters come out with neither
                        // "Done" nor a line end.
                        return None([] {
                          OpenStatusWindow(50, 5, "t", "%s", std::string(2500, 's').c_str());
                        });
                      },
                      std::nullopt, std::string(2500, 's'), ""},
        ScreenOffCase{"PercentWindowPrintsItsTitleOnly",
                      [] {
                        return None([] {
                          PercentWindow* window = OpenPercentWindow("Updating", "text");
                          // Null is the normal result with the screen off, so setting and closing
                          // must accept it. This check runs during the capture: a failure report
                          // would also end up in the compared output.
                          EXPECT_EQ(window, nullptr);
                          PercentWindow::Set(window, 50);
                          ClosePercentWindow(window);
                        });
                      },
                      std::nullopt, "Updating\n", ""},
        ScreenOffCase{"TextBoxFoldsRunsOfLineBreaks",
                      [] {
                        return None([] {
                          std::string text = "one\n\n\ntwo\nthree";
                          // The text is a named variable because the call empties it. In the
                          // output, the run of three line breaks becomes two blanks and one break,
                          // while the single break after "two" stays as it is.
                          EXPECT_EQ(MakeTextBox(text), nullptr);
                          EXPECT_EQ(text, "");
                        });
                      },
                      std::nullopt, "one  \ntwo\nthree", ""},
        ScreenOffCase{"LabeledScale",
                      [] {
                        return None([] {
                          EXPECT_EQ(MakeLabeledScale("Progress", 8, nullptr, nullptr), nullptr);
                        });
                      },
                      std::nullopt, "Progress\n", ""},
        ScreenOffCase{"TransactionLogWithoutWarnings",
                      [] {
                        return None([] {
                          std::FILE* log = ToolOutput();
                          ShowTransactionLog(log);
                          // ShowTransactionLog leaves the file open, so closing it remains the
                          // caller's job.
                          std::fclose(log);
                        });
                      },
                      std::nullopt,
                      // Each kept line gets a second line end; leading blanks are cut.
                      "error: Failed dependencies:\n\ndkms is needed by fsguard\n\n", ""},
        ScreenOffCase{"StatusProgressNamesEachPackage",
                      [] {
                        // The progress object is destroyed when the closure returns, still within
                        // the capture, so text printed by its destructor would count too. The
                        // sizes, the summaries and the half-way update leave no trace.
                        return None([] {
                          std::unique_ptr<rpmProgress> progress = CreateStatusProgress("Removing");
                          progress->StartItem(10, "a", "first");
                          progress->Update(5, 10);
                          progress->StartItem(20, "b", "second");
                        });
                      },
                      std::nullopt, "Removing\na...Done\nb...Done\n", ""},
        ScreenOffCase{"ProgressWindowNamesEachPackage",
                      [] {
                        return None([] {
                          std::unique_ptr<rpmProgress> progress =
                              CreateRpmProgressWindow("Installing", 0);
                          progress->StartItem(0, "pkg-a", "summary");
                          // A total of zero must be accepted, and it prints nothing. Unlike the
                          // status form, this one writes no "Done" after a package name.
                          progress->Update(0, 0);
                          progress->StartItem(0, "pkg-b", "summary");
                        });
                      },
                      std::nullopt, "Installing\npkg-a\npkg-b\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
