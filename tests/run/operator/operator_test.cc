// The operators without a screen: the unattended one answers each question as the
// question says and prints its notice where it says, notices and windows become the lines
// of an unattended run; the run's operator is the unattended one unless another is in
// place; the scripted one of test support answers by text and records what it was asked.
#include "run/operator/operator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "run/operator/unattended_operator.h"
#include "support/run_reset.h"
#include "support/scripted_operator.h"

namespace {

using Lines = std::vector<std::string>;
using Setup::Question;
using Setup::Stream;

Question TwoButtons(std::size_t focus) {
  Question question;
  question.title = "Message";
  question.text = "Go on?";
  question.note = "Skip leaves it.";
  question.buttons = {"Continue", "Skip"};
  // An index into the buttons: 0 is Continue, 1 is Skip. The unattended part keeps its defaults
  // until a test fills it.
  question.focus = focus;
  return question;
}

struct AskCase {
  const char* name;
  std::size_t focus;
  // Empty leaves the answer to the focus; a value wins over it.
  std::optional<std::size_t> unattended;
  std::string notice;
  Stream stream;
  std::size_t answer;
  std::string out;
  std::string err;
};

class UnattendedQuestions : public ::testing::TestWithParam<AskCase> {
 protected:
  test_support::FreshRun run_;
};

// The screen's operator with the screen still closed answers the same
// (tests/setup/screen/screen_operator_test.cc).
TEST_P(UnattendedQuestions, TakeTheirAnswerAndPrintTheirNotice) {
  const AskCase& c = GetParam();
  Question question = TwoButtons(c.focus);
  question.unattended = {c.unattended, c.notice, c.stream};
  Setup::UnattendedOperator op;
  EXPECT_FALSE(op.Interactive());
  testing::internal::CaptureStdout();
  // Both streams are captured, so a notice on the wrong one shows twice: missing on one and
  // surplus on the other.
  testing::internal::CaptureStderr();
  EXPECT_EQ(op.Ask(question).button, c.answer);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
}

// ANamedAnswerWithANotice has the focus on 0 and names 1, so its answer 1 can only come from the
// named one.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnattendedQuestions,
    ::testing::Values(AskCase{"TheFocusSilently", 1, std::nullopt, "", Stream::kError, 1, "", ""},
                      AskCase{"TheFirstByDefault", 0, std::nullopt, "", Stream::kError, 0, "", ""},
                      AskCase{"ANamedAnswerWithANotice", 0, 1, "Failed.\n", Stream::kError, 1, "",
                              "Failed.\n"},
                      AskCase{"ANoticeOnOutput", 0, std::nullopt, "Warning\n* a\n", Stream::kOutput,
                              0, "Warning\n* a\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnattendedOperator, LeavesACheckBoxAsItWasAndChoosesNothingFromAList) {
  Setup::UnattendedOperator op;
  Question question = TwoButtons(0);
  question.checkBox = Setup::CheckBox{"Clean up", true};
  EXPECT_TRUE(op.Ask(question).checked);
  question.checkBox->marked = false;
  EXPECT_FALSE(op.Ask(question).checked);
  Setup::CheckListChoice list;
  list.rows = {{"Agent", 0, true, ""}};
  EXPECT_EQ(op.ChooseFromList(list), std::nullopt);
}

TEST(UnattendedOperator, PrintsNoticesWindowsAndProgressAsLines) {
  Setup::UnattendedOperator op;
  testing::internal::CaptureStdout();
  // Of a notice only the text is printed, with a line end added; the title and the button label do
  // not appear in plain lines.
  op.Tell({"Message", "Removed.", "OK"});
  op.OpenStatus({50, 5, "", "Stopping services..."});
  op.CloseStatus();
  {
    // Each item adds a line with its name; the sizes, the longer description and Update print
    // nothing.
    std::unique_ptr<rpmProgress> progress = op.PackageProgress("Installing", 300);
    progress->StartItem(100, "agent", "the agent");
    progress->Update(50, 100);
    progress->StartItem(200, "plugin", "a plug-in");
  }
  {
    // Starting b ends a's line with Done, and b gets its own when the object is destroyed at the
    // end of this block, so the scope has to close before the next output.
    std::unique_ptr<rpmProgress> status = op.PackageStatus("Removing");
    status->StartItem(0, "a", nullptr);
    status->StartItem(0, "b", nullptr);
  }
  op.OpenPercent("Upgrading", "Upgrading services...")->Set(40);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Removed.\nStopping services...Done\nInstalling\nagent\nplugin\n"
            "Removing\na...Done\nb...Done\nUpgrading services...\n");
}

TEST(UnattendedOperator, AFailedStepsWindowEndsItsLineWithoutDone) {
  Setup::UnattendedOperator op;
  testing::internal::CaptureStdout();
  op.OpenStatus({50, 5, "", "Installing via weak-modules..."});
  // Ends the line without a word, so that the next notice does not run on behind the status text.
  op.CloseFailedStatus();
  op.Tell({"Error", "Not installed.", "Continue"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Installing via weak-modules...\nNot installed.\n");
}

TEST(UnattendedOperator, APackageThatAnErrorStoppedEndsWithoutDone) {
  test_support::FreshRun run;
  Setup::UnattendedOperator op;
  testing::internal::CaptureStdout();
  try {
    std::unique_ptr<rpmProgress> status = op.PackageStatus("Removing");
    status->StartItem(0, "a", nullptr);
    status->StartItem(0, "b", nullptr);
    // Unwinding destroys status while the error is under way, and b's line is ended without Done;
    // a got its Done when b started.
    throw std::runtime_error("rpm -e b failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Removing\na...Done\nb...\n");
}

// Whatever the operator prints while a status line is open starts on a line of its own
// (the screen's operator with its screen closed alike: tests/setup/screen).
TEST(UnattendedOperator, PrintsANoticeDuringAStatusOnALineOfItsOwn) {
  test_support::FreshRun run;
  Setup::UnattendedOperator op;
  Question question = TwoButtons(0);
  question.unattended = {std::nullopt, "Trying the package tool.\n", Stream::kError};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  op.OpenStatus({50, 5, "", "Initializing..."});
  // This notice has already ended the status line, so the failed close after it prints nothing
  // more.
  op.Tell({"Error", "The bundle cannot be used.", "OK"});
  op.CloseFailedStatus();
  op.OpenStatus({50, 4, "", "Installing 'x'..."});
  // The question's notice goes to standard error, but still ends the line open on standard output.
  // The step then succeeds, and with its line gone the close prints the text again with Done.
  op.Ask(question);
  op.CloseStatus();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Trying the package tool.\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Initializing...\nThe bundle cannot be used.\n"
            "Installing 'x'...\nInstalling 'x'...Done\n");
}

TEST(UnattendedOperator, ShowsAFailedTransactionWithoutItsWarnings) {
  std::FILE* output = std::tmpfile();
  ASSERT_NE(output, nullptr);
  // Two of the four lines begin with "warning:" and are dropped, the first of them ahead of a line
  // that is kept.
  std::fputs("warning: old key\nerror: conflict\nwarning: x\ndone\n", output);
  std::rewind(output);
  testing::internal::CaptureStdout();
  Setup::UnattendedOperator().TellFailedTransaction(output);
  // Each kept line with the extra line break the filtered reader adds.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error: conflict\n\ndone\n\n");
  std::fclose(output);
}

TEST(CurrentOperator, IsTheOnePutInPlaceUntilTheRunIsReset) {
  test_support::FreshRun run;
  Setup::Operator& unattended = Setup::CurrentOperator();
  EXPECT_FALSE(unattended.Interactive());
  Setup::UnattendedOperator other;
  // Returns the operator put in place before; the default one was not put there by a call, hence
  // null.
  EXPECT_EQ(Setup::UseOperator(&other), nullptr);
  EXPECT_EQ(&Setup::CurrentOperator(), &other);
  // The reset takes out the pointer to other and brings back the very same default object, as the
  // addresses show.
  test_support::ResetRun();
  EXPECT_EQ(&Setup::CurrentOperator(), &unattended);
}

class Scripted : public ::testing::Test {
 protected:
  test_support::FreshRun run_;
  // Becomes the run's operator without a call to UseOperator. Members are built in order and
  // destroyed in reverse, so run_ is there before it and outlasts it.
  test_support::ScriptedOperator op_;
};

TEST_F(Scripted, AnswersByTextInOrderAndRecordsEveryCall) {
  op_.Answer("Go on?", "Skip");
  // Answers to the same text queue up: the three questions below get Skip, which is 1, then
  // Continue, 0, and Continue again, as the last one stays. The third has its focus on 1, so its 0
  // cannot be the default.
  op_.Answer("Go on?", "Continue");
  op_.AnswerContaining("partition", "Continue", false);
  EXPECT_EQ(&Setup::CurrentOperator(), &op_);
  EXPECT_EQ(Setup::CurrentOperator().Ask(TwoButtons(0)).button, 1u);
  EXPECT_EQ(Setup::CurrentOperator().Ask(TwoButtons(0)).button, 0u);
  EXPECT_EQ(Setup::CurrentOperator().Ask(TwoButtons(1)).button, 0u) << "the last answer again";
  Question other = TwoButtons(1);
  other.text = "Delete the partition?";
  // The box starts marked, so the unchecked answer can only come from the script's false.
  other.checkBox = Setup::CheckBox{"Clean up", true};
  const Setup::Answer answer = Setup::CurrentOperator().Ask(other);
  EXPECT_EQ(answer.button, 0u);
  EXPECT_FALSE(answer.checked);
  Question unscripted = TwoButtons(1);
  unscripted.text = "Anything else?";
  EXPECT_EQ(Setup::CurrentOperator().Ask(unscripted).button, 1u) << "the default";
  Setup::CurrentOperator().Tell({"Message", "Done.", "OK"});
  Setup::CurrentOperator().OpenStatus({50, 5, "", "Working"});
  Setup::CurrentOperator().PackageProgress("Installing", 0)->StartItem(0, "agent", "");
  Setup::CurrentOperator().CloseStatus();
  // Each question leaves two entries, its text and the label of the button taken, also when no
  // answer was scripted: the last one, with its focus on 1, records Skip.
  EXPECT_EQ(op_.Events(),
            (Lines{"ask Go on?", "answer Skip", "ask Go on?", "answer Continue", "ask Go on?",
                   "answer Continue", "ask Delete the partition?", "answer Continue",
                   "ask Anything else?", "answer Skip", "tell Done.", "status Working",
                   "progress Installing", "package agent", "done"}));
  EXPECT_EQ(op_.Questions().size(), 5u);
  EXPECT_EQ(op_.Notices().at(0).text, "Done.");
}

TEST_F(Scripted, PlaysAnUnattendedRunWithTheQuestionsOwnAnswers) {
  op_.SetInteractive(false);
  op_.Answer("Go on?", "Continue");
  Question question = TwoButtons(0);
  // Three answers compete: the focus says 0, the script says Continue, also 0, and the question's
  // own says 1. Unattended, the question's own wins.
  question.unattended.answer = 1;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Setup::CurrentOperator().Interactive());
  EXPECT_EQ(Setup::CurrentOperator().Ask(question).button, 1u) << "not the scripted one";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "recorded, not printed";
  EXPECT_EQ(op_.Events(), (Lines{"ask Go on?", "answer Skip"}));
}

TEST_F(Scripted, ChoosesTheMarksOfAListOrCancelsIt) {
  Setup::CheckListChoice list;
  list.title = "Component Selection";
  list.rows = {{"Agent", 0, true, ""}, {"Plug-in", 1, false, ""}};
  EXPECT_EQ(op_.ChooseFromList(list), (std::vector<bool>{true, false})) << "the first marks";
  // Takes the place of the rows' own marks; an empty optional, as below, stands for cancelling and
  // not for a list without marks.
  op_.ChooseMarks(std::vector<bool>{true, true});
  EXPECT_EQ(op_.ChooseFromList(list), (std::vector<bool>{true, true}));
  op_.ChooseMarks(std::nullopt);
  EXPECT_EQ(op_.ChooseFromList(list), std::nullopt);
  EXPECT_EQ(op_.Events(), (Lines(3, "list Component Selection")));
}

TEST_F(Scripted, FillsFormsWaitsOnAWatchedDescriptorAndRecordsPercentages) {
  Question form = TwoButtons(0);
  form.text = "Enter the credentials.";
  form.entries = {{"Login:", "given", false}, {"Password:", "", true}};
  EXPECT_EQ(op_.Ask(form).entries, (std::vector<std::string>{"given", ""})) << "as they start";
  op_.AnswerEntriesContaining("credentials", {"typed", "secret"}, "Continue");
  op_.AnswerEntriesContaining("credentials", {"again", "other"}, "Skip");
  const Setup::Answer typed = op_.Ask(form);
  EXPECT_EQ(typed.entries, (std::vector<std::string>{"typed", "secret"}));
  EXPECT_EQ(typed.button, 0u);
  EXPECT_EQ(op_.Ask(form).entries, (std::vector<std::string>{"again", "other"})) << "in order";
  int ends[2] = {-1, -1};
  ASSERT_EQ(pipe(ends), 0);
  Question watching = TwoButtons(0);
  watching.text = "Waiting for the approval";
  watching.wakeFd = ends[0];
  // Given in place of a button label, kWake makes the question end as woken by its descriptor.
  op_.AnswerContaining("approval", test_support::ScriptedOperator::kWake);
  // The byte must be in the pipe before the question is asked: the test has one thread, and
  // nothing could write it during Ask.
  ASSERT_EQ(write(ends[1], "s", 1), 1);
  EXPECT_TRUE(op_.Ask(watching).woken);
  close(ends[0]);
  close(ends[1]);
  const std::unique_ptr<Setup::PercentProgress> bar = op_.OpenPercent("Registering", "agent");
  bar->Set(0);
  bar->Set(3);
  EXPECT_EQ(op_.Percentages(), (std::vector<int>{0, 3}));
  EXPECT_EQ(op_.Events().back(), "percent agent");
  // The window's entry came last, so the woken answer is the one before it; Set adds no entry of
  // its own.
  EXPECT_EQ(op_.Events()[op_.Events().size() - 2], "answer woken");
}

}  // namespace
