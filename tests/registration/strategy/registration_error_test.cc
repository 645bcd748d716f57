// The registration error display: the header and details by the tool's exit code and
// output, what is logged, and the notice the operator gets.
#include "registration/strategy/registration_error.h"

#include <gtest/gtest.h>

#include "config/registry/reg_helpers.h"
#include "registration/strategy/strategy_fixture.h"
#include "registration/strategy/token_helper.h"
#include "run/display/notices.h"
#include "support/scoped_settings.h"

namespace {

constexpr const char* kDefault = "Failed to register the agent on the management server.";
constexpr const char* kServer =
    "The registration failed due to a problem on the Management Server.\nEither the Harbor "
    "Protection service on this machine could not access the Management Server on "
    "https://cloud.example or the server returned an error response.\nPlease make sure that "
    "the Management Server is accessible through the network and try again.";
constexpr const char* kCredentials =
    "Failed to register the agent on the management server because the specified credentials "
    "or registration token are incorrect.";

// The output is what the tool printed: for exit codes 3 and 5 mostly an HTTP status, a semicolon
// and a JSON body.
struct DisplayCase {
  const char* name;
  std::uint32_t exitCode;
  const char* output;
  const char* header;
  const char* details;
};

class ErrorDisplay : public ::testing::TestWithParam<DisplayCase> {};

// The function only builds the two texts and shows nothing, so these cases need no operator or
// log.
TEST_P(ErrorDisplay, ChoosesHeaderAndDetailsByExitCode) {
  const RegistrationErrorText shown =
      MakeRegistrationErrorText("https://cloud.example", GetParam().exitCode, GetParam().output);
  EXPECT_EQ(shown.header, GetParam().header);
  EXPECT_EQ(shown.details, GetParam().details);
}

// The description is empty, so the details come from the origin. The search follows suberror
// downwards and takes the deepest text that is not empty, here "inner".
const char* kOrigin =
    R"(400;{"error_description": "", "origin": {"text": "outer", "suberror": {"text": "inner"}}})";

// Exit code 1 shows the output as it is. Codes 3 and 5 blame the server and take their details
// from the JSON after the semicolon, or from the whole output if there is none. A status of 500
// hides the details even when a description is present, and a body that is not JSON gives none,
// while JSON that is not an object is shown as written. Codes 4 and 6 mean wrong credentials and
// ignore the output. Codes 7 and 0xFFFFFFFF get the default header without details.
INSTANTIATE_TEST_SUITE_P(
    ExitCodes, ErrorDisplay,
    ::testing::Values(
        DisplayCase{"One", 1, "tool says why", kDefault, "tool says why"},
        DisplayCase{"ThreeWith500", 3, "500;{\"error_description\": \"hidden\"}", kServer, ""},
        DisplayCase{"FiveWithDescription", 5, "400;{\"error_description\": \"bad tenant\"}",
                    kServer, "bad tenant"},
        DisplayCase{"FiveWithInnermostSubError", 5, kOrigin, kServer, "inner"},
        DisplayCase{"FiveWithEmptyInnerText", 5,
                    R"(400;{"origin": {"text": "outer", "suberror": {"text": ""}}})", kServer,
                    "outer"},
        DisplayCase{"FiveWithoutOrigin", 5, R"(400;{"error_description": ""})", kServer, ""},
        DisplayCase{"FiveWithNullOrigin", 5, R"(400;{"origin": null})", kServer, ""},
        DisplayCase{"ThreeNotJson", 3, "400;gateway timeout page", kServer, ""},
        DisplayCase{"ThreeArray", 3, "400;[\"one\", 2]", kServer, "[\"one\", 2]"},
        DisplayCase{"ThreeWithoutSemicolon", 3, "\"quoted\"", kServer, "\"quoted\""},
        DisplayCase{"Four", 4, "ignored", kDefault, kCredentials},
        DisplayCase{"Six", 6, "ignored", kDefault, kCredentials},
        DisplayCase{"Seven", 7, "ignored", kDefault, ""},
        DisplayCase{"Signal", 0xFFFFFFFFu, "ignored", kDefault, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QovraPortDisplay, NamesThePortOfTheSettingTwice) {
  test_support::ScopedSettings settings;
  // The write returns a value that is false on success. It must come before the text is made, as
  // the port is read from this setting; the value is stored as a string, not as a number.
  ASSERT_FALSE(Common::RegistryWriteValue(
      Common::HKEY_LOCAL_MACHINE, u"Software\\Tolvane\\KeepAndMend\\Settings", u"QOVRAHttpPort",
      Common::RegValueData(Common::String(u"8123"))));
  // Exit code 2 selects the text about the local service. The address "a" does not appear in it,
  // and the output goes into the details unchanged.
  const RegistrationErrorText shown = MakeRegistrationErrorText("a", 2, "no service");
  EXPECT_EQ(shown.header,
            "The registration failed because the 'Qovra Service' could not be reached on "
            "localhost:8123.\nEither the service is not started or cannot be reached on this "
            "address.\n\nPlease make sure that the Qovra service is started; make sure that "
            "'localhost' resolves to 127.0.0.1 in /etc/hosts and is accessible on port 8123 and "
            "retry the registration.");
  EXPECT_EQ(shown.details, "no service");
}

// The fixture supplies the options, an operator that records its notices and a log whose text can
// be read back.
class ShownError : public strategy_test::StrategyFixture {};

// Exit code 4 is used because its details are a fixed text: the "x" passed as output must show up
// neither in the notice nor in the log line.
TEST_F(ShownError, IsOneErrorNoticeWithDetailsAndALogLine) {
  RegisterMspWithTokenHelper helper(options_);
  helper.ShowRegistrationError("https://cloud.example", 4, "x");
  const std::vector<Setup::Notice> notices = op_.Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].title, "Error");
  EXPECT_EQ(notices[0].text, kDefault);
  EXPECT_EQ(notices[0].details, kCredentials);
  EXPECT_EQ(notices[0].button, "Close");
  // The log entry carries both parts, each on lines of its own, so a failed registration can be
  // understood from the log without the window.
  EXPECT_NE(log_.Text().find(std::string("Showing registration error message with header:\n") +
                             kDefault + "\ndetails:\n" + kCredentials + "\n"),
            std::string::npos)
      << log_.Text();
  // Exit code 0 shows and logs nothing.
  helper.ShowRegistrationError("https://cloud.example", 0, "x");
  // The count is still that of the first call.
  EXPECT_EQ(op_.Notices().size(), 1u);
}

}  // namespace
