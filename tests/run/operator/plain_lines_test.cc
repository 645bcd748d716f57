// The plain lines of a run without the screen: a status text waits on its line for its
// "Done", a progress adds to its line, and a notice or an error printed meanwhile (on
// either stream) ends that line first, so that it starts on a line of its own; a status
// whose line was ended so gives its text again with its "Done", and nothing when its step
// failed.
#include "run/operator/plain_lines.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "run/operator/status_window.h"
#include "run/operator/unattended_operator.h"
#include "support/run_reset.h"
#include "support/scripted_operator.h"

namespace {

using Setup::Stream;
using Steps = std::vector<std::function<void()>>;

// Steps are stored as functions, so building the table prints nothing and the test runs them later
// in order, inside its captures. The text is captured as a pointer, so it has to outlive the
// table, as a literal does.
std::function<void()> Open(const char* text) {
  return [text] { Setup::OpenStatusLine(text); };
}
std::function<void()> Close(bool succeeded) {
  return [succeeded] { Setup::CloseStatusLine(succeeded); };
}
std::function<void()> Print(Stream stream, const char* text) {
  return [stream, text] { Setup::PrintPlain(stream, text); };
}

struct LinesCase {
  const char* name;
  Steps steps;
  std::string out;
  std::string err;
};

class PlainLines : public ::testing::TestWithParam<LinesCase> {
 protected:
  // The open line outlasts a single call and belongs to the run's state, so each case needs a run
  // of its own.
  test_support::FreshRun run_;
};

TEST_P(PlainLines, PutEveryNoticeOnALineOfItsOwn) {
  const LinesCase& c = GetParam();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The expected texts hold for the whole sequence, as what a step prints depends on what those
  // before it left open.
  for (const std::function<void()>& step : c.steps) step();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
}

// The streams are captured apart, so an error that ends a status line shows on output as no more
// than a line end. In the nested case opening Inner ends Outer's line; Inner closes on its open
// line, while Outer has lost its own and gives its text again with Done. A progress line that was
// ended starts anew with its title and the next step alone: a dot, the notice, a dot and Success
// give "Registering." and then "Registering.Success".
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainLines,
    ::testing::Values(
        LinesCase{"AStatusEndsInDone",
                  {Open("Initializing..."), Close(true)},
                  "Initializing...Done\n",
                  ""},
        LinesCase{"AFailedStatusEndsItsLineOnly",
                  {Open("Initializing..."), Close(false)},
                  "Initializing...\n",
                  ""},
        LinesCase{"ANoticeOnOutputEndsTheStatusLineFirst",
                  {Open("Initializing..."), Print(Stream::kOutput, "The bundle cannot be used.\n"),
                   Close(false)},
                  "Initializing...\nThe bundle cannot be used.\n",
                  ""},
        LinesCase{"AnErrorOnStandardErrorEndsTheStatusLineFirst",
                  {Open("Initializing..."), Print(Stream::kError, "Cannot find package.\n")},
                  "Initializing...\n",
                  "Cannot find package.\n"},
        LinesCase{"AStepThatSucceedsAfterANoticeGivesItsTextAgainWithDone",
                  {Open("Installing 'x'..."), Print(Stream::kError, "Trying the package tool.\n"),
                   Close(true)},
                  "Installing 'x'...\nInstalling 'x'...Done\n",
                  "Trying the package tool.\n"},
        LinesCase{"NothingToPrintLeavesTheStatusLineOpen",
                  {Open("Removing..."), Print(Stream::kOutput, ""), Close(true)},
                  "Removing...Done\n",
                  ""},
        LinesCase{"NoticesAfterAClosedLineAreLeftAsTheyAre",
                  {Open("Stopping..."), Close(true), Print(Stream::kOutput, "Removed.\n"),
                   Print(Stream::kError, "Failed.\n")},
                  "Stopping...Done\nRemoved.\n",
                  "Failed.\n"},
        LinesCase{"NestedStatusesEachEndWithTheirOwnDone",
                  {Open("Outer..."), Open("Inner..."), Close(true), Close(true)},
                  "Outer...\nInner...Done\nOuter...Done\n",
                  ""},
        LinesCase{"AnInnerFailureLeavesTheOuterToItsOwnOutcome",
                  {Open("Outer..."), Open("Inner..."), Close(false), Close(false)},
                  "Outer...\nInner...\n",
                  ""},
        LinesCase{"AProgressLineTakesItsStepsAndItsLastWord",
                  {[] { Setup::StartProgressLine("Registering"); },
                   [] { Setup::ExtendProgressLine("."); }, [] { Setup::ExtendProgressLine("."); },
                   [] { Setup::EndProgressLine("Success"); }},
                  "Registering..Success\n",
                  ""},
        LinesCase{"AProgressLineEndedByAnErrorLeavesTheErrorAlone",
                  {[] { Setup::StartProgressLine("Registering"); },
                   [] { Setup::ExtendProgressLine("."); },
                   Print(Stream::kOutput, "Failed to register.\n")},
                  "Registering.\nFailed to register.\n",
                  ""},
        LinesCase{
            "AProgressStepAfterANoticeStartsTheLineAnew",
            {[] { Setup::StartProgressLine("Registering"); },
             [] { Setup::ExtendProgressLine("."); }, Print(Stream::kError, "Note.\n"),
             [] { Setup::ExtendProgressLine("."); }, [] { Setup::EndProgressLine("Success"); }},
            "Registering.\nRegistering.Success\n",
            "Note.\n"},
        LinesCase{"ALastWordWithoutItsLineStandsAlone",
                  {[] { Setup::StartProgressLine("Registering"); },
                   Print(Stream::kOutput, "Note.\n"), [] { Setup::EndProgressLine("Success"); }},
                  "Registering\nNote.\nSuccess\n",
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlainLinesRun, ANewRunStartsWithoutAnOpenLine) {
  test_support::FreshRun run;
  testing::internal::CaptureStdout();
  Setup::OpenStatusLine("Initializing...");
  // The reset forgets the open line without printing its end. The notice therefore follows the
  // status text directly, and the close, with no status left to name, prints only Done.
  test_support::ResetRun();
  Setup::PrintPlain(Stream::kOutput, "Next run.\n");
  Setup::CloseStatusLine(true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Initializing...Next run.\nDone\n");
}

struct WindowCase {
  const char* name;
  bool failed;
  bool thrown;
  // The event recorded when the window closes: done or failed.
  const char* closed;
};

class HeldStatusWindow : public ::testing::TestWithParam<WindowCase> {
 protected:
  test_support::FreshRun run_;
  test_support::ScriptedOperator op_;
};

// A window held for a scope closes as done, or as failed when the step said so or an error
// left the scope.
TEST_P(HeldStatusWindow, ClosesByTheStepsOutcome) {
  const WindowCase& c = GetParam();
  try {
    // The window closes in its destructor, at the end of the try block or while the error unwinds
    // it, so the events are complete only after the block.
    Setup::StatusWindow window({50, 5, "", "Working..."});
    // A call to Failed leads to a single closing event, not to a failed and then a done.
    if (c.failed) window.Failed();
    if (c.thrown) throw std::runtime_error("broken");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(op_.Events(), (std::vector<std::string>{"status Working...", c.closed}));
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldStatusWindow,
                         ::testing::Values(WindowCase{"Succeeded", false, false, "done"},
                                           WindowCase{"Failed", true, false, "failed"},
                                           WindowCase{"LeftByAnError", false, true, "failed"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Inside a handler of an earlier error a window still closes by its own step's outcome.
TEST(HeldStatusWindowInAHandler, ClosesAsDoneWhenItsOwnStepSucceeded) {
  test_support::FreshRun run;
  test_support::ScriptedOperator op;
  // A destructor is the way to run a step while an error is under way: leaving the try block by
  // the throw destroys closer, whose window opens and closes during the unwinding. Asking merely
  // whether an exception is in flight would call this window failed; what counts is whether one
  // more came up since it was opened.
  struct Closer {
    ~Closer() { Setup::StatusWindow window({50, 5, "", "Cleaning up..."}); }
  };
  try {
    Closer closer;
    throw std::runtime_error("broken");
  } catch (const std::runtime_error&) {
  }
  // The error that was already under way ends at the handler above and leaves no mark on the
  // window.
  EXPECT_EQ(op.Events(), (std::vector<std::string>{"status Cleaning up...", "done"}));
}

}  // namespace
