// The unattended operator with the forms of the registration: entries keep the texts they
// start with, a notice's details follow its text on a line of their own, and the window
// layout and a watched descriptor change nothing of the answer.
#include <gtest/gtest.h>

#include "run/operator/unattended_operator.h"

namespace {

TEST(UnattendedForms, EntriesKeepTheirTextsAndTheFocusedButtonAnswers) {
  Setup::UnattendedOperator op;
  Setup::Question form;
  form.text = "Enter the credentials.";
  form.buttons = {"Next >", "Cancel"};
  form.entries = {{"Login:", "admin", false}, {"Password:", "secret", true}};
  form.wakeFd = 0;
  form.layout = Setup::Layout::kWindow;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const Setup::Answer answer = op.Ask(form);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(answer.button, 0u);
  EXPECT_EQ(answer.entries, (std::vector<std::string>{"admin", "secret"}));
  EXPECT_FALSE(answer.woken);
}

TEST(UnattendedForms, DetailsFollowTheNoticeOnALineOfTheirOwn) {
  Setup::UnattendedOperator op;
  testing::internal::CaptureStdout();
  op.Tell({"Error", "Failed to register.", "Close", "The token is incorrect."});
  op.Tell({"Error", "Failed to register.", "Close", ""});
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Failed to register.\nThe token is incorrect.\nFailed to register.\n");
}

}  // namespace
