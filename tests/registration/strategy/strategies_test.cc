// The strategies that need no CA bundle, without root: the options files of the token and
// the credentials runs byte for byte, values that would add options refused, the DMS role
// command, the update and unregistration runs, and the secrets kept out of the log and the
// command lines.
#include <gtest/gtest.h>

#include "registration/strategy/credentials_helper.h"
#include "registration/strategy/options_file.h"
#include "registration/strategy/strategy_fixture.h"
#include "registration/strategy/token_helper.h"
#include "run/errors/installer_error.h"
#include "support/raised_message.h"

namespace {

using Registration::RegistrationOptions;

constexpr const char* kTitle = "Registering the storage node";

class Strategies : public strategy_test::StrategyFixture {
 protected:
  // Runs a helper once against the scripted tool and returns the options file the tool was given.
  // Prepare has to come before RegisterNow. The count of files seen covers the whole test, so a
  // second call in the same test would fail.
  template <typename Helper>
  std::string FileOfOneRun(Helper& helper, const std::string& key = "tsn") {
    ScriptTool(0);
    helper.Prepare();
    EXPECT_TRUE(helper.RegisterNow({key, "DepotServer", kTitle, 0x8000}, kTitle));
    EXPECT_EQ(seen_.size(), 1u);
    // EXPECT_EQ does not stop the test, so the empty case is caught here before back() is called
    // on an empty vector.
    return seen_.empty() ? "" : seen_.back().text;
  }
};

// A null leaves the option unset, which differs from setting it to an empty string; the last case
// of the table needs that difference.
struct TokenFileCase {
  const char* name;
  const char* tenant;
  const char* transport;
  const char* file;
};

class TokenFile : public Strategies, public ::testing::WithParamInterface<TokenFileCase> {};

// The whole file is compared, so a changed order or an extra line end fails the test.
TEST_P(TokenFile, HoldsTheLinesInOrder) {
  options_.zorat = "https://cloud.example";
  options_.token = "tok-1";
  if (GetParam().tenant != nullptr) options_.tenant = GetParam().tenant;
  if (GetParam().transport != nullptr) options_.regTransport = GetParam().transport;
  RegisterMspWithTokenHelper helper(options_);
  EXPECT_EQ(FileOfOneRun(helper), GetParam().file);
}

// The deployment tag has no value in a token run, but its empty line stays, as the tool would
// otherwise take --raw for the tag. An empty tenant adds no --tenant, and the transport "https"
// adds no line.
INSTANTIATE_TEST_SUITE_P(
    Options, TokenFile,
    ::testing::Values(
        TokenFileCase{
            "Plain", nullptr, nullptr,
            "-s\ntsn\n-t\ncloud\n-a\nhttps://cloud.example\n-o\nregister\n--token\ntok-1\n"
            "--deployment-tag\n\n--raw\n"},
        TokenFileCase{
            "TenantAndTransport", "tenant-7", "https-ca-bundle",
            "-s\ntsn\n-t\ncloud\n-a\nhttps://cloud.example\n-o\nregister\n--token\ntok-1\n"
            "--deployment-tag\n\n--raw\n--tenant\ntenant-7\n--ca-bundle\n"},
        TokenFileCase{
            "EmptyTenant", "", "https",
            "-s\ntsn\n-t\ncloud\n-a\nhttps://cloud.example\n-o\nregister\n--token\ntok-1\n"
            "--deployment-tag\n\n--raw\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without an interactive operator the login and password are taken from the options and no form is
// shown. The order differs from the token file: --raw comes first and the transport line stands
// before the component.
TEST_F(Strategies, TheCredentialsFileEndsWithTheBase64PasswordAndNoLineEnd) {
  op_.SetInteractive(false);
  options_.zorat = "https://cloud.example";
  options_.login = "user@example.com";
  options_.password = "p";
  options_.regTransportPinnedPublicKey = "sha256//AbC=";
  RegisterWithCredentialsHelper helper(options_);
  // Output printed during the run is captured to keep it out of the test's own output; its content
  // is not checked.
  testing::internal::CaptureStdout();
  const std::string file = FileOfOneRun(helper, "qovra");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(file,
            "--raw\n-a\nhttps://cloud.example\n-o\nregister\n--pinnedpubkey 'sha256//AbC='\n-s\n"
            "qovra\n-t\ncloud\n-u\nuser@example.com\n-b\n-p\ncA==");
  EXPECT_NE(log_.Text().find(":register_helper successful\n"), std::string::npos);
  // The log holds the options on one line, with each line break written as a backslash and an n,
  // and *** in place of the password.
  EXPECT_NE(log_.Text().find("-b\\n-p\\n***\n"), std::string::npos) << log_.Text();
}

TEST_F(Strategies, WithoutAnAddressTheCredentialsGoToTheDefaultCloud) {
  op_.SetInteractive(false);
  options_.login = "u";
  options_.password = "SENTINEL-PASSWORD";
  RegisterWithCredentialsHelper helper(options_);
  testing::internal::CaptureStdout();
  const std::string file = FileOfOneRun(helper, "qovra");
  testing::internal::GetCapturedStdout();
  // A search with rfind from position 0 can match only at the start, so this checks that the file
  // begins with the default address.
  EXPECT_EQ(file.rfind("--raw\n-a\nhttps://cloud.tolvane.example\n", 0), 0u) << file;
  EXPECT_EQ(log_.Text().find("SENTINEL"), std::string::npos);
  // Base64 is readable by anyone, so the encoded form of the password must be missing from the log
  // just like the plain one.
  EXPECT_EQ(log_.Text().find(Base64Encode("SENTINEL-PASSWORD")), std::string::npos);
}

// The option is the name expected in the message; set puts the bad value into the matching field.
struct InjectionCase {
  const char* name;
  const char* option;
  void (*set)(RegistrationOptions& options, const std::string& value);
};

class Injection : public Strategies, public ::testing::WithParamInterface<InjectionCase> {};

// A value with a line feed would add tool options of its own: Prepare refuses it, naming
// the option, and nothing runs.
TEST_P(Injection, IsRefusedBeforeAnythingRuns) {
  // All values are valid at first and then one is replaced, so the refusal can come only from the
  // option under test.
  op_.SetInteractive(false);
  options_.zorat = "https://cloud.example";
  options_.login = "u";
  options_.password = "p";
  options_.token = "t";
  // Written to the file unchecked, this value would become three lines, the last two reading as -o
  // with the value unregister.
  GetParam().set(options_, "x\n-o\nunregister");
  const std::string expected = std::string("The value of the option '") + GetParam().option +
                               "' holds a line break or a NUL character, which cannot be handed "
                               "to the registration tool.";
  RegisterWithCredentialsHelper credentials(options_);
  RegisterMspWithTokenHelper token(options_);
  // The token and the tenant are checked by the token strategy, the other options by the
  // credentials strategy, so the case decides whose Prepare is called.
  const bool byCredentials =
      std::string(GetParam().option) != "--token" && std::string(GetParam().option) != "--tenant";
  const std::string raised =
      byCredentials ? test_support::RaisedMessage<FatalError>([&] { credentials.Prepare(); })
                    : test_support::RaisedMessage<FatalError>([&] { token.Prepare(); });
  EXPECT_EQ(raised, expected);
  // The refusal must come before any command has been handed to the runner.
  EXPECT_TRUE(runner_.Lines().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Values, Injection,
    ::testing::Values(
        InjectionCase{"Login", "--login",
                      [](RegistrationOptions& o, const std::string& v) { o.login = v; }},
        InjectionCase{"Address", "--zorat",
                      [](RegistrationOptions& o, const std::string& v) { o.zorat = v; }},
        InjectionCase{"Token", "--token",
                      [](RegistrationOptions& o, const std::string& v) { o.token = v; }},
        InjectionCase{"Tenant", "--tenant",
                      [](RegistrationOptions& o, const std::string& v) { o.tenant = v; }},
        InjectionCase{"PinnedKey", "--reg-transport-pinned-public-key",
                      [](RegistrationOptions& o, const std::string& v) {
                        o.regTransportPinnedPublicKey = v;
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

// Both strategies refuse a local registration, whatever the flag. The message names a place in the
// source after "at", so just its start and its end are compared.
TEST_F(Strategies, LocalRegistrationIsAnInternalError) {
  RegisterWithCredentialsHelper credentials(options_);
  RegisterMspWithTokenHelper token(options_);
  const std::string first =
      test_support::RaisedMessage<InternalError>([&] { credentials.RegisterLocal(true); });
  EXPECT_EQ(first.rfind("Internal error at ", 0), 0u) << first;
  EXPECT_NE(first.find(": Local registration on Zorat is impossible"), std::string::npos);
  EXPECT_NE(test_support::RaisedMessage<InternalError>([&] {
              token.RegisterLocal(false);
            }).find(": Local registration on Zorat is impossible"),
            std::string::npos);
  // No DMS values are set, so there is no role to set up and the result is false rather than an
  // error.
  EXPECT_FALSE(token.InitDmsRole());
}

// Address and login are put in single quotes, so the semicolon in the login does not start a
// second command. The password follows in Base64, whose characters need no quoting, and the log
// shows ***** in place of that part.
TEST_F(Strategies, TheDmsScriptGetsAddressAndLoginAsOneWordEach) {
  options_.tmsAddress = "https://dms.example:9877";
  options_.tmsLogin = "dms admin; reboot";
  options_.tmsPassword = "SENTINEL-DMS";
  runner_.SetDefault(0, "done\n");
  RegisterWithCredentialsHelper helper(options_);
  op_.SetInteractive(false);
  helper.Prepare();
  EXPECT_TRUE(helper.InitDmsRole());
  const std::string script =
      "/usr/sbin/tolvpsh /usr/lib/Tolvane/KeepAndMend/init_dms.py "
      "'https://dms.example:9877' 'dms admin; reboot'";
  EXPECT_EQ(runner_.Lines(),
            (std::vector<std::string>{script + " -base64 " + Base64Encode("SENTINEL-DMS")}));
  EXPECT_FALSE(runner_.Calls()[0].options.cleanLibraryEnvironment);
  // The copy is taken before the second run, so these checks concern the successful one alone.
  const std::string log = log_.Text();
  EXPECT_NE(log.find(":Init DMS\n"), std::string::npos);
  EXPECT_NE(log.find(":Try to run command: " + script + " *****\n"), std::string::npos) << log;
  EXPECT_NE(log.find(":Init DMS successful.\n"), std::string::npos);
  EXPECT_EQ(log.find(Base64Encode("SENTINEL-DMS")), std::string::npos);
  // Exit code 2 from the script makes the same helper report a failure, without an exception.
  runner_.SetDefault(2);
  EXPECT_FALSE(helper.InitDmsRole());
  EXPECT_NE(log_.Text().find(":Failed to Init DMS.\n"), std::string::npos);
}

// The login is left out. One missing value is enough to skip the script, and the caller gets
// false, the same result as for a script that failed.
TEST_F(Strategies, TheDmsRoleIsSkippedWhenAValueIsMissing) {
  options_.tmsAddress = "https://dms.example";
  options_.tmsPassword = "p";
  RegisterWithCredentialsHelper helper(options_);
  op_.SetInteractive(false);
  helper.Prepare();
  EXPECT_FALSE(helper.InitDmsRole());
  EXPECT_TRUE(runner_.Lines().empty());
  EXPECT_NE(log_.Text().find(":Skip Init DMS - something (address/login/password) missed.\n"),
            std::string::npos);
}

// Unlike an update, a failed unregistration is not tried again: two calls give two command lines
// and no pause. The tool's exit code and output go to the log.
TEST_F(Strategies, UnregistrationRunsOnceWithTheEnvironmentUnchanged) {
  runner_.SetDefault(1, "not registered");
  EXPECT_FALSE(UnregisterComponent("qovra"));
  runner_.SetDefault(0);
  EXPECT_TRUE(UnregisterComponent("tsn"));
  EXPECT_EQ(runner_.Lines(), (std::vector<std::string>{
                                 std::string(strategy_test::kEnlister) + " -o unregister -s qovra",
                                 std::string(strategy_test::kEnlister) + " -o unregister -s tsn"}));
  EXPECT_FALSE(runner_.Calls()[0].options.cleanLibraryEnvironment);
  EXPECT_TRUE(pauses_.Pauses().empty());
  EXPECT_NE(log_.Text().find(":ret: 1\n Output not registered\n"), std::string::npos);
}

// With a tool that keeps failing there is a pause of 10000 milliseconds after each attempt, the
// last one included, so 31 attempts take 310 seconds of waiting in a real run.
TEST_F(Strategies, AnUpdateIsTried31TimesTenSecondsApart) {
  const std::string line =
      std::string(strategy_test::kEnlister) + " -o register --update -s qovra -t cloud";
  // The single answer is repeated for all the attempts that follow.
  runner_.Answer(line, 1);
  EXPECT_FALSE(UpdateComponentRegistration("qovra"));
  EXPECT_EQ(runner_.Lines(), std::vector<std::string>(31, line));
  EXPECT_EQ(pauses_.Pauses(), std::vector<std::uint32_t>(31, 10000));
  // The new runner and the new pause recorder take over from those of the fixture, so their counts
  // start at zero.
  test_support::RecordingRunner again;
  again.Answer(line, 1);
  again.Answer(line, 1);
  again.Answer(line, 0);
  test_support::PauseRecorder pauses;
  EXPECT_TRUE(UpdateComponentRegistration("qovra"));
  EXPECT_EQ(again.Lines().size(), 3u);
  // The third attempt succeeds and returns at once, so there are pauses after the two failures
  // only.
  EXPECT_EQ(pauses.Pauses().size(), 2u);
}

}  // namespace
