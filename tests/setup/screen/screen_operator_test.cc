// The screen's operator before the screen is open: it answers, prints and tells as the
// unattended operator does, and is the run's operator once put in place.
#include "setup/screen/screen_operator.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/run_reset.h"

namespace {

using Setup::Question;
using Setup::Stream;

struct Asked {
  std::size_t button;
  std::string out;
  std::string err;
};

// Both streams are captured around the single Ask and released before returning, because
// googletest allows one capture per stream at a time and the next call starts its own.
Asked AskOf(Setup::Operator& op, const Question& question) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const std::size_t button = op.Ask(question).button;
  const std::string err = testing::internal::GetCapturedStderr();
  return {button, testing::internal::GetCapturedStdout(), err};
}

TEST(ScreenOperator, AnswersAsTheUnattendedOneUntilTheScreenIsOpen) {
  test_support::FreshRun run;
  Setup::UnattendedOperator unattended;
  Setup::ScreenOperator screen;
  EXPECT_FALSE(screen.Interactive());
  EXPECT_EQ(screen.TextColumns(), 0) << "no screen fits display texts yet";
  Question question;
  question.title = "Message";
  question.text = "Go on?";
  question.note = "Skip leaves it.";
  question.buttons = {"Continue", "Skip"};
  // The three cases are no preset button with an empty notice, button 1 with a notice on standard
  // error, and no preset button with a notice on standard output.
  for (const Setup::Unattended& way :
       {Setup::Unattended{std::nullopt, "", Stream::kError},
        Setup::Unattended{1, "Failed.\n", Stream::kError},
        Setup::Unattended{std::nullopt, "Warning\n* a\n", Stream::kOutput}}) {
    // Each case runs with the focus on either button, so an answer that depends on the focus is
    // compared for both.
    for (const std::size_t focus : {0u, 1u}) {
      question.focus = focus;
      question.unattended = way;
      // The unattended operator's result is the reference, so no button or text is spelled out
      // here.
      const Asked expected = AskOf(unattended, question);
      const Asked asked = AskOf(screen, question);
      EXPECT_EQ(asked.button, expected.button) << way.notice << focus;
      EXPECT_EQ(asked.out, expected.out) << way.notice << focus;
      EXPECT_EQ(asked.err, expected.err) << way.notice << focus;
    }
  }
}

// With its screen closed, whatever it prints while a status line is open starts on a line
// of its own, as the unattended operator's does.
TEST(ScreenOperator, PrintsANoticeDuringAStatusOnALineOfItsOwnUntilTheScreenIsOpen) {
  test_support::FreshRun run;
  Setup::ScreenOperator screen;
  Question question;
  question.title = "Message";
  question.text = "Go on?";
  question.buttons = {"Continue", "Skip"};
  question.unattended = {std::nullopt, "Trying the package tool.\n", Stream::kError};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  screen.OpenStatus({50, 5, "", "Initializing..."});
  screen.Tell({"Error", "The bundle cannot be used.", "OK"});
  // Closing the failed status adds nothing to standard output: the expected text goes from the
  // told message straight to the next status.
  screen.CloseFailedStatus();
  screen.OpenStatus({50, 4, "", "Installing 'x'..."});
  screen.Ask(question);
  screen.CloseStatus();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Trying the package tool.\n");
  // The notice goes to standard error, yet it still ends the open status line on standard output.
  // CloseStatus then writes that line again with "Done", which is why "Installing 'x'..." appears
  // twice.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Initializing...\nThe bundle cannot be used.\n"
            "Installing 'x'...\nInstalling 'x'...Done\n");
}

TEST(ScreenOperator, IsTheRunsOperatorOncePutInPlace) {
  test_support::FreshRun run;
  Setup::ScreenOperator screen;
  EXPECT_EQ(Setup::UseOperator(&screen), nullptr);
  // Addresses are compared, so the current operator must be this very object and not a copy.
  EXPECT_EQ(&Setup::CurrentOperator(), &screen);
}

}  // namespace
