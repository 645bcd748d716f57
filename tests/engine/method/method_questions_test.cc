// The questions of the apt and yum methods as the operator gets them: title, text, note,
// buttons and focus on the screen, and the answer and notice an unattended run takes; the
// operator's choice decides the consent (asked once a run), the end of the run and the
// mirror, all without a screen.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/method/install_method_apt.h"
#include "engine/method/install_method_yum.h"
#include "run/errors/installer_error.h"
#include "run/operator/package_progress.h"
#include "support/recording_runner.h"
#include "support/run_reset.h"
#include "support/scripted_operator.h"

namespace {

using Lines = std::vector<std::string>;
using test_support::RecordingRunner;

// The expected notices end in a newline because the test compares the whole notice with ==, not a
// part of it.
constexpr char kAptTrying[] = "Trying to install the required packages by using APT.\n";
constexpr char kYumTrying[] = "Trying to install the required packages by using YUM.\n";

struct QuestionCase {
  const char* name;
  // The question is asked through a callable so that it runs inside the test body, after the
  // fixture has set up the fresh run and the scripted operator that records it.
  std::function<void()> ask;
  Lines buttons;
  std::size_t focus;
  std::size_t unattended;
  const char* textPart;  // a part of the question's text
  const char* notice;    // what an unattended run prints on standard error
  // When true, the row's notice is ignored and the expected text is built from the recorded
  // question, so AptFailure can leave its notice empty.
  bool noticeIsTheText;  // ... the question's text and a newline
};

class MethodQuestions : public ::testing::TestWithParam<QuestionCase> {
 protected:
  test_support::FreshRun run_;
  RecordingRunner runner_;
  test_support::ScriptedOperator op_;
};

TEST_P(MethodQuestions, AreAskedWithTheirButtonsAndUnattendedAnswer) {
  const QuestionCase& c = GetParam();
  // A choice may end the run by throwing ExitError. The question is recorded by then and is all
  // this test looks at, so the exception is swallowed.
  try {
    c.ask();
  } catch (const ExitError&) {
  }
  const std::vector<Setup::Question> questions = op_.Questions();
  // This has to be an ASSERT: the next line reads questions[0], which would be out of range had
  // nothing been asked.
  ASSERT_EQ(questions.size(), 1u);
  const Setup::Question& q = questions[0];
  EXPECT_EQ(q.title, "Message");
  EXPECT_NE(q.text.find(c.textPart), std::string::npos) << q.text;
  EXPECT_FALSE(q.note.empty());
  EXPECT_EQ(q.buttons, c.buttons);
  EXPECT_EQ(q.focus, c.focus);
  EXPECT_EQ(Setup::UnattendedAnswer(q), c.unattended);
  EXPECT_EQ(q.unattended.notice, c.noticeIsTheText ? q.text + "\n" : std::string(c.notice));
  EXPECT_EQ(q.unattended.stream, Setup::Stream::kError);
}

// Focus and unattended answer are separate values. In AptFailure the focus is 0, "Exit", while an
// unattended run takes 1, "Skip", and so carries on without the package. In the consent rows both
// are 0, "Continue".
INSTANTIATE_TEST_SUITE_P(
    Cases, MethodQuestions,
    ::testing::Values(QuestionCase{"AptConsentForOne", [] { AskAptConsent("make"); },
                                   Lines{"Continue", "Skip"}, 0, 0, "'make'", kAptTrying, false},
                      QuestionCase{"AptConsentForMany", [] { AskAptConsent(nullptr); },
                                   Lines{"Continue", "Skip"}, 0, 0, "packages", kAptTrying, false},
                      QuestionCase{"AptFailure", [] { AskStopAfterAptFailure("make"); },
                                   Lines{"Exit", "Skip"}, 0, 1, "'make'", "", true},
                      QuestionCase{"YumConsentForOne", [] { AskYumConsent("gcc"); },
                                   Lines{"Continue", "Skip"}, 0, 0, "'gcc'", kYumTrying, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the questions about 'make' and 'gcc' have a scripted answer. The calls for "other" must
// return the remembered refusal; asking again would raise the count of questions above 2.
TEST(MethodQuestions, SkipRefusesTheConsentForTheRestOfTheRun) {
  test_support::FreshRun run;
  test_support::ScriptedOperator op;
  op.AnswerContaining("'make'", "Skip");
  op.AnswerContaining("'gcc'", "Skip");
  EXPECT_FALSE(AskAptConsent("make"));
  EXPECT_FALSE(AskAptConsent("other"));
  EXPECT_FALSE(HasAptConsent());
  EXPECT_FALSE(AskYumConsent("gcc"));
  EXPECT_FALSE(AskYumConsent("other"));
  EXPECT_EQ(op.Questions().size(), 2u) << "once a run for each tool";
}

TEST(MethodQuestions, ExitAfterAFailedAptInstallEndsTheRun) {
  test_support::FreshRun run;
  test_support::ScriptedOperator op;
  // Nothing is scripted yet, so the operator takes the button in focus. The next call is asked
  // afresh and gets "Skip": unlike the consent, this choice is not kept for the run.
  EXPECT_TRUE(AskStopAfterAptFailure("make")) << "Exit has the focus";
  op.AnswerContaining("'make'", "Skip");
  EXPECT_FALSE(AskStopAfterAptFailure("make"));
}

// A failed mirror is asked about with "Skip" in focus; "Continue" reads on, "Skip" kills
// yum's group.
TEST(MethodQuestions, TheMirrorQuestionGoesOnOrGivesUp) {
  test_support::FreshRun run;
  RecordingRunner runner;
  // The scripted exit code is 0, so the result 1 expected below can only come from the operator
  // giving up, not from yum failing.
  runner.Answer("yum x 2>&1", 0,
                "http://mirror.example.org/centos/7/os/x86_64/repodata/repomd.xml: [Errno 14]\n"
                "Trying other mirror.\n"
                "http://second.example.org/centos/7/os/x86_64/repodata/repomd.xml: [Errno 14]\n"
                "Trying other mirror.\n");
  test_support::ScriptedOperator op;
  op.AnswerContaining("mirror.example.org", "Continue");
  struct NoProgress final : rpmProgress {
    void StartItem(std::uint64_t, const char*, const char*) override {}
    void Update(std::uint64_t, std::uint64_t) override {}
  } progress;
  EXPECT_EQ(RunYumCommand("yum x", &progress), 1);
  // The script names only the first host. The second question therefore falls to the button in
  // focus, which is index 1, "Skip", and that is the last event recorded.
  const std::vector<Setup::Question> questions = op.Questions();
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0].buttons, (Lines{"Continue", "Skip"}));
  EXPECT_EQ(questions[0].focus, 1u);
  EXPECT_EQ(Setup::UnattendedAnswer(questions[0]), 1u);
  EXPECT_NE(questions[1].text.find("second.example.org"), std::string::npos) << questions[1].text;
  EXPECT_EQ(op.Events().back(), "answer Skip");
  // Exactly one signal for two questions shows that "Continue" sends none.
  ASSERT_EQ(runner.CallsOf(RecordingRunner::Kind::Signal).size(), 1u);
  EXPECT_EQ(runner.CallsOf(RecordingRunner::Kind::Signal)[0].signal, SIGKILL);
}

}  // namespace
