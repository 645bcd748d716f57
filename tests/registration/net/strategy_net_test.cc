// The strategies in the sandbox with the fake cloud and the fake registration tool: the
// unattended options files byte for byte with their mode, place and removal and the tool's
// environment, the factory's choice, the credentials form checked against the account
// API, the enrollment token resolved, confirmed and approved in the browser (through sudo
// for the invoking user), the DMS script's arguments, and the proxy password kept to the
// proxy.
#include "registration/net/strategy_net.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>
#include <typeinfo>

#include "files/linux/find_executable.h"
#include "http/proxy/http_proxy_store.h"
#include "registration/strategy/credentials_helper.h"
#include "registration/strategy/device_flow.h"
#include "registration/strategy/enrollment_helper.h"
#include "registration/strategy/options_file.h"
#include "registration/strategy/token_helper.h"
#include "run/errors/installer_error.h"
#include "support/fake_agent_core.h"
#include "support/raised_message.h"
#include "support/scoped_env.h"

namespace {

using test_support::FakeRoute;

// The tests' tokens differ while this path stays the same, so its routes pass `true` as
// FakeRoute's last argument. The routes for kMachines, which is requested as it stands, leave it
// out.
constexpr const char* kTokens = "/api/agent_manager/v2/enrollment_tokens/";
constexpr const char* kMachines = "/api/1/users/self/machines";
// Both values come back to the operator and the log: the confirmation ends in "Acme, 7c1e-42.".
constexpr const char* kTenant = R"({"tenant_name": "Acme", "tenant_uuid": "7c1e-42"})";

// SetUp skips these tests outside the sandbox. StrategyNet at the end of the file starts each of
// them by name inside it.
class StrategyChild : public CloudNet::StrategyCloud {};

using Registration::RegistrationOptions;

// One unattended registration: `options` changes a Round's options, which already hold the fake
// cloud's address, and `file` is the whole options file the tool must then get.
struct FileCase {
  const char* name;
  void (*options)(RegistrationOptions& options);
  // Compared for equality, so the order of the arguments and the last line break count. The
  // credentials form ends without a line break, the other three end with one.
  const char* file;
};

const FileCase kFileCases[] = {
    {"Credentials",
     [](RegistrationOptions& o) {
       // With a login and this switched off, the factory picks RegisterOnZoratHelper, as its
       // AddressAndLogin case shows.
       o.oauth2Allowed = false;
       o.login = "user@example.com";
       // The password goes into the file in Base64 after -b and -p: the single byte "p" (0x70)
       // becomes "cA==".
       o.password = "p";
       // This transport becomes --ca-sys here. PinnedKey sets the same transport and must get no
       // such line.
       o.regTransport = "https-ca-system";
     },
     "--raw\n-a\nhttps://127.0.0.1\n-o\nregister\n--ca-sys\n-s\nqovra\n-t\ncloud\n-u\n"
     "user@example.com\n-b\n-p\ncA=="},
    {"Token",
     [](RegistrationOptions& o) {
       // The SENTINEL mark is expected in the options file and nowhere else. The test looks for it
       // in standard output and in the log.
       o.token = "SENTINEL-TOKEN";
       // The tenant follows --raw as a pair of lines of its own. The case sets no deployment tag,
       // so --deployment-tag is followed by an empty line.
       o.tenant = "tenant-1";
       o.regTransport = "https-ca-bundle";
     },
     "-s\nqovra\n-t\ncloud\n-a\nhttps://127.0.0.1\n-o\nregister\n--token\nSENTINEL-TOKEN\n"
     "--deployment-tag\n\n--raw\n--tenant\ntenant-1\n--ca-bundle\n"},
    {"EnrollmentToken", [](RegistrationOptions& o) { o.enrollmentToken = "SENTINEL-ENROLL"; },
     "-s\nqovra\n-t\ncloud\n-a\nhttps://127.0.0.1\n-o\nregister\n--enrollment-token\n"
     "SENTINEL-ENROLL\n--raw\n"},
    {"PinnedKey",
     [](RegistrationOptions& o) {
       o.enrollmentToken = "SENTINEL-ENROLL";
       o.regTransport = "https-ca-system";
       // The key takes the place of the CA option. Unlike the other values it stands in single
       // quotes on the same line as its flag.
       o.regTransportPinnedPublicKey = "sha256//Pin+Key=";
     },
     "-s\nqovra\n-t\ncloud\n-a\nhttps://127.0.0.1\n-o\nregister\n--enrollment-token\n"
     "SENTINEL-ENROLL\n--raw\n--pinnedpubkey 'sha256//Pin+Key='\n"},
};

TEST_F(StrategyChild, UnattendedRunsHandTheToolAnExactPrivateFileThatGoesAway) {
  // This serves the two cases with an enrollment token, whose tenant must be resolved before they
  // register. There is no route for kMachines, so the unattended credentials case has to do
  // without the login check.
  cloud_->SetRoutes({FakeRoute("GET", kTokens, {{200, kTenant}}, {}, true)});
  // Both variables are set in this process, so their absence from the tool's record shows that
  // they were removed on the way, not that they were never there.
  test_support::ScopedEnv preload("LD_PRELOAD", "");
  test_support::ScopedEnv libraries("LD_LIBRARY_PATH", "/nonexistent/lib");
  for (const FileCase& c : kFileCases) {
    SCOPED_TRACE(c.name);
    // A new Round per case deletes the records of the case before, which keeps the count of
    // exactly one call true. Its own operator and log are the ones to use inside the loop.
    CloudNet::Round round;
    round.op.SetInteractive(false);
    c.options(round.options);
    // Going through the factory ties each file to the options alone, since the case names no
    // strategy.
    const std::shared_ptr<RegisterHelper> helper = CreateRegisterHelper(round.options);
    helper->Prepare();
    EXPECT_TRUE(Register(*helper));
    const std::vector<test_support::EnlisterCall> calls = test_support::EnlisterCalls("");
    ASSERT_EQ(calls.size(), 1u);
    // Only -f and a path may be on the command line, because other processes can read a program's
    // arguments while it runs.
    ASSERT_EQ(calls[0].argv.size(), 2u);
    EXPECT_EQ(calls[0].argv[0], "-f");
    // A find from the end limited to position 0 is a test for a prefix. The rest of the file's
    // name is left open.
    EXPECT_EQ(calls[0].argv[1].rfind("/var/run/Tolvane/fileopts", 0), 0u);
    // The text and mode come from what the fake tool recorded during its run, as the file itself
    // must be gone by now.
    EXPECT_EQ(calls[0].options, c.file);
    // Read and write for the owner alone, since the file holds passwords and tokens.
    EXPECT_EQ(calls[0].mode, "600");
    EXPECT_FALSE(calls[0].HasVariable("LD_PRELOAD"));
    EXPECT_FALSE(calls[0].HasVariable("LD_LIBRARY_PATH"));
    // With this input the tool can't sit waiting for an answer from a terminal.
    EXPECT_EQ(calls[0].input, "/dev/null");
    EXPECT_EQ(OptionsFilesLeft(), 0u);
    EXPECT_EQ(out_.find("SENTINEL"), std::string::npos) << out_;
    EXPECT_NE(out_.find("Success\n"), std::string::npos) << out_;
    EXPECT_EQ(round.log.Text().find("SENTINEL"), std::string::npos) << round.log.Text();
  }
  struct stat dir {};
  // OptionsFilesLeft also gives 0 when the directory is missing, so this shows that the directory
  // itself stays and only the files go.
  ASSERT_EQ(stat("/var/run/Tolvane", &dir), 0);
  EXPECT_EQ(dir.st_mode & 0777, 0755u);
}

TEST_F(StrategyChild, TheToolsExitCodeAndReplyReachTheDisplay) {
  // The number before the first space is the exit code and the rest is what the tool prints. The
  // log below shows the two apart again, as "ret: 5" and "Output 400;{...}".
  test_support::WriteEnlisterScenario("", {"5 400;{\"error_description\": \"tenant is locked\"}"});
  options_.token = "t";
  RegisterMspWithTokenHelper helper(options_);
  helper.Prepare();
  EXPECT_FALSE(Register(helper));
  // A failing tool is tried 31 times before Register gives up. The equal number of pauses means
  // that the last try has one as well.
  EXPECT_EQ(test_support::EnlisterCalls("").size(), 31u);
  EXPECT_EQ(pauses_.Pauses().size(), 31u);
  const std::vector<Setup::Notice> notices = op_.Notices();
  // The operator hears of the failure once, after the last try, and not for each of the 31.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].text.find("could not access the Management Server on https://127.0.0.1 "),
            std::string::npos);
  // Of the JSON reply only the value of error_description is shown. The log keeps the reply as the
  // tool gave it.
  EXPECT_EQ(notices[0].details, "tenant is locked");
  EXPECT_NE(
      log_.Text().find(":ret: 5\n Output 400;{\"error_description\": \"tenant is locked\"}\n"),
      std::string::npos);
}

// Without the tests' variable the registration tool records nothing and fails every try with
// its text, which the error display shows as the tool's output.
TEST_F(StrategyChild, WithoutTheTestsVariableTheToolFailsWithItsText) {
  // nullopt takes the variable out of the environment for this test, and the tool started from
  // here inherits that.
  test_support::ScopedEnv record("MVTEST_RECORD", std::nullopt);
  options_.token = "t";
  RegisterMspWithTokenHelper helper(options_);
  helper.Prepare();
  EXPECT_FALSE(Register(helper));
  // With nothing recorded the calls can't be counted, so the pauses stand in for the number of
  // tries.
  EXPECT_EQ(pauses_.Pauses().size(), 31u);
  EXPECT_FALSE(std::filesystem::exists("/mvtest/enlister"));
  const std::vector<Setup::Notice> notices = op_.Notices();
  ASSERT_EQ(notices.size(), 1u);
  // The reply in the test above led to a text naming the server. Plain output leads to this
  // general one, with the output itself as the details.
  EXPECT_EQ(notices[0].text, "Failed to register the agent on the management server.");
  EXPECT_EQ(notices[0].details, test_support::kNoRegistrationTool);
}

struct FactoryCase {
  const char* name;
  void (*options)(RegistrationOptions& options);
  // A reference is enough, because type_info objects live until the program ends.
  const std::type_info& strategy;
  const char* local;  // the text RegisterLocal raises
};

TEST_F(StrategyChild, TheFactoryChoosesByTheOptions) {
  constexpr const char* kZorat = "Local registration on Zorat is impossible";
  // Round sets the address, so AddressAlone changes nothing and gets the OAuth 2 strategy. An
  // enrollment token added to that same address must win over it, and "Nothing" has to take the
  // address away.
  const FactoryCase cases[] = {
      {"EnrollmentBeforeDeviceFlow", [](RegistrationOptions& o) { o.enrollmentToken = "e"; },
       typeid(RegisterWithEnrollmentTokenHelper),
       "Local registration with enrollment token is impossible"},
      {"Token", [](RegistrationOptions& o) { o.token = "t"; }, typeid(RegisterMspWithTokenHelper),
       kZorat},
      {"AddressAlone", [](RegistrationOptions&) {}, typeid(RegisterMspOauth2Helper), kZorat},
      {"AddressAndLogin",
       [](RegistrationOptions& o) {
         // The login comes with oauth2Allowed switched off. Together they move the choice from the
         // OAuth 2 strategy of AddressAlone to RegisterOnZoratHelper.
         o.login = "l";
         o.oauth2Allowed = false;
       },
       typeid(RegisterOnZoratHelper), kZorat},
      {"Nothing", [](RegistrationOptions& o) { o.zorat.reset(); }, typeid(RegisterOnZoratHelper),
       kZorat},
  };
  for (const FactoryCase& c : cases) {
    SCOPED_TRACE(c.name);
    CloudNet::Round round;
    c.options(round.options);
    const std::shared_ptr<RegisterHelper> helper = CreateRegisterHelper(round.options);
    // typeid gives the dynamic type only for an expression of a polymorphic type, and a plain
    // reference keeps the pointer's operator call out of its operand.
    RegisterHelper& made = *helper;
    EXPECT_EQ(typeid(made), c.strategy);
    // Every strategy refuses a local registration with InternalError. Prepare isn't called, so the
    // choice is tested without a request or a question.
    const std::string raised =
        test_support::RaisedMessage<InternalError>([&] { helper->RegisterLocal(true); });
    EXPECT_NE(raised.find(c.local), std::string::npos) << raised;
  }
}

TEST_F(StrategyChild, WrongCredentialsAreAskedForAgainUntilTheServiceAcceptsThem) {
  // Three refusals and one acceptance give the numbers below: four forms, four requests and three
  // notices.
  cloud_->SetRoutes({FakeRoute("HEAD", kMachines, {{401}, {401}, {401}, {204}})});
  options_.login = "opt-login";
  options_.password = "opt-password";
  // This one scripted answer serves all four forms.
  op_.AnswerEntriesContaining("Enter the backup account credentials",
                              {"typed@example.com", "typed-pw"}, "Next >");
  RegisterOnZoratHelper helper(options_);
  helper.Prepare();
  const std::vector<Setup::Question> asked = op_.Questions();
  ASSERT_EQ(asked.size(), 4u);
  for (const Setup::Question& form : asked) {
    EXPECT_EQ(form.title, "Harbor Protection Agent");
    ASSERT_EQ(form.entries.size(), 2u);
    EXPECT_EQ(form.entries[0].label, "Login:");
    // Each new form starts again from the values of the options, not from what was typed into the
    // form before.
    EXPECT_EQ(form.entries[0].text, "opt-login");
    EXPECT_FALSE(form.entries[0].hidden);
    EXPECT_EQ(form.entries[1].label, "Password:");
    EXPECT_EQ(form.entries[1].text, "opt-password");
    EXPECT_TRUE(form.entries[1].hidden);
    EXPECT_EQ(form.buttons, (std::vector<std::string>{"Next >", "Cancel"}));
  }
  const std::vector<Setup::Notice> told = op_.Notices();
  ASSERT_EQ(told.size(), 3u);
  for (const Setup::Notice& notice : told) {
    EXPECT_EQ(notice.text, "The credentials are incorrect.");
    EXPECT_EQ(notice.title, "Error");
    EXPECT_EQ(notice.button, "Exit");
  }
  EXPECT_EQ(cloud_->RequestsTo("HEAD", kMachines).size(), 4u);
  EXPECT_TRUE(Register(helper));
  const std::vector<test_support::EnlisterCall> calls = test_support::EnlisterCalls("");
  ASSERT_EQ(calls.size(), 1u);
  // The tool must get the typed login and password, which the service accepted, and not those the
  // options came with.
  EXPECT_NE(calls[0].options.find("-u\ntyped@example.com\n-b\n-p\n" + Base64Encode("typed-pw")),
            std::string::npos)
      << calls[0].options;
  const std::string log = log_.Text();
  EXPECT_NE(log.find(":Credentials checker begin. Address: https://127.0.0.1, User: "
                     "typed@example.com\n"),
            std::string::npos);
  EXPECT_NE(log.find(":Credentials checker result: true\n"), std::string::npos);
  // The typed password differs from the one the test put into the options, so it is looked for by
  // itself.
  EXPECT_EQ(log.find("typed-pw"), std::string::npos);
}

TEST_F(StrategyChild, TheCredentialsCheckNamesAnUnreachableServerWithPort443) {
  // The server does answer here, but 503 is reported like a failed connection. The second form
  // then meets the 204, which leaves one notice.
  cloud_->SetRoutes({FakeRoute("HEAD", kMachines, {{503}, {204}})});
  options_.zorat = "127.0.0.1/";
  RegisterOnZoratHelper helper(options_);
  helper.Prepare();
  const std::string connection =
      "Cannot connect to server 'https://127.0.0.1' by using port '443'.\n\nEnsure that "
      "Internet connection is established and the firewall is not blocking the specified "
      "port, then try again.\n";
  ASSERT_EQ(op_.Notices().size(), 1u);
  EXPECT_EQ(op_.Notices()[0].text, "Cannot connect to the account server. " + connection);
  EXPECT_NE(log_.Text().find(":Credentials checker exception: Error 0x640003"), std::string::npos)
      << log_.Text();
}

TEST_F(StrategyChild, AFailedTransferIsShownAndCancelEndsTheRunWithZero) {
  // Nothing listens on 127.0.0.3.
  options_.zorat = "https://127.0.0.3";
  // Two answers to the same form are used in order: the first sends the check that fails, the
  // second leaves the form that comes back.
  op_.AnswerContaining("Enter the backup account credentials", "Next >");
  op_.AnswerContaining("Enter the backup account credentials", "Cancel");
  RegisterOnZoratHelper helper(options_);
  try {
    helper.Prepare();
    // Without this the test would pass if Prepare returned normally, as the exit code is only
    // checked in the handler.
    ADD_FAILURE() << "Cancel must end the run";
  } catch (const ExitError& exit) {
    EXPECT_EQ(exit.code, 0);
  }
  ASSERT_EQ(op_.Notices().size(), 1u);
  // Only the start is compared. The prefix sets a failed transfer apart from the 503 case, whose
  // text begins with "Cannot connect to the account server.".
  EXPECT_EQ(op_.Notices()[0].text.rfind("HTTP transfer error: Cannot connect to server "
                                        "'https://127.0.0.3' by using port '443'.",
                                        0),
            0u)
      << op_.Notices()[0].text;
}

TEST_F(StrategyChild, ALoginWithALineBreakIsAskedForAgain) {
  cloud_->SetRoutes({FakeRoute("HEAD", kMachines, {{204}})});
  // The options file has one argument a line, so this login would become the three lines "a", "-o"
  // and "unregister", and the tool would read an option nobody gave.
  op_.AnswerEntriesContaining("Enter the backup account credentials", {"a\n-o\nunregister", "pw"},
                              "Next >");
  op_.AnswerEntriesContaining("Enter the backup account credentials", {"a", "pw"}, "Next >");
  RegisterOnZoratHelper helper(options_);
  helper.Prepare();
  ASSERT_EQ(op_.Notices().size(), 1u);
  EXPECT_EQ(op_.Notices()[0].text,
            "The value of the option '--login' holds a line break or a NUL character, which "
            "cannot be handed to the registration tool.");
  // The refused login never reached the service: the only request belongs to the second form.
  EXPECT_EQ(cloud_->RequestsTo("HEAD", kMachines).size(), 1u);
}

TEST_F(StrategyChild, AnUnresolvedEnrollmentTokenEndsTheRunBeforeAnythingIsInstalled) {
  cloud_->SetRoutes({FakeRoute("GET", kTokens, {{404, "{}"}}, {}, true)});
  options_.enrollmentToken = "SENTINEL-BAD";
  // Both kinds of run must end with the same FatalError. Only the interactive one also shows a
  // notice.
  for (const bool interactive : {false, true}) {
    SCOPED_TRACE(interactive);
    op_.SetInteractive(interactive);
    RegisterWithEnrollmentTokenHelper helper(options_);
    EXPECT_EQ(test_support::RaisedMessage<FatalError>([&] { helper.Prepare(); }),
              "Failed to resolve tenant info from enrollment token");
  }
  ASSERT_EQ(op_.Notices().size(), 1u);  // the interactive run's
  EXPECT_NE(op_.Notices()[0].text.find("Http status: '404'"), std::string::npos);
  EXPECT_NE(log_.Text().find(":Failed to resolve tenant info from enrollment token: Error "),
            std::string::npos);
  EXPECT_EQ(log_.Text().find("SENTINEL"), std::string::npos);
  // The token is resolved in Prepare, so a failure there comes before the tool's first call.
  EXPECT_TRUE(test_support::EnlisterCalls("").empty());
}

TEST_F(StrategyChild, TheTenantIsConfirmedAndCancelEndsTheRunWithZero) {
  cloud_->SetRoutes({FakeRoute("GET", kTokens, {{200, kTenant}}, {}, true)});
  options_.enrollmentToken = "e";
  // The question comes after the tenant is resolved and within Prepare, so the operator can still
  // leave before anything is registered.
  op_.AnswerContaining("This device will be registered", "Cancel");
  RegisterWithEnrollmentTokenHelper helper(options_);
  try {
    helper.Prepare();
    ADD_FAILURE() << "Cancel must end the run";
  } catch (const ExitError& exit) {
    EXPECT_EQ(exit.code, 0);
  }
  ASSERT_EQ(op_.Questions().size(), 1u);
  EXPECT_EQ(op_.Questions()[0].text,
            "This device will be registered to your organization, Acme, 7c1e-42.");
  EXPECT_NE(log_.Text().find(":Enrollment token resolved: tenant name='Acme', tenant "
                             "uuid='7c1e-42'\n"),
            std::string::npos);
}

TEST_F(StrategyChild, WithoutADisplayTheAgentCoreIsNotAsked) {
  cloud_->SetRoutes({FakeRoute("GET", kTokens, {{200, kTenant}}, {}, true)});
  options_.enrollmentToken = "e";
  // Without DISPLAY there is nowhere to open the approval page, so the agent's id isn't needed.
  // The registration itself must still succeed.
  test_support::ScopedEnv display("DISPLAY", std::nullopt);
  test_support::FakeAgentCore core;
  op_.SetInteractive(false);
  RegisterWithEnrollmentTokenHelper helper(options_);
  helper.Prepare();
  EXPECT_TRUE(Register(helper));
  EXPECT_TRUE(core.fronts.empty());
  EXPECT_NE(log_.Text().find(":Skipping browser launch: no display available\n"),
            std::string::npos);
}

TEST_F(StrategyChild, TheApprovalPageCarriesTheTokenOnlyToTheBrowser) {
  cloud_->SetRoutes({FakeRoute("GET", kTokens, {{200, kTenant}}, {}, true)});
  // The & would end the value early if it went into the address as it is, leaving "SENTINEL" as
  // the token. It must arrive as %26.
  options_.enrollmentToken = "SENTINEL&1";
  test_support::ScopedEnv display("DISPLAY", ":0");
  // Without an invoking user the browser is started directly. The way through sudo has a test of
  // its own.
  test_support::ScopedEnv sudo("SUDO_USER", std::nullopt);
  // The fake writes each argument on its own line, so an address split in two would show as two
  // lines.
  test_support::WriteFileText("/usr/sbin/xdg-open",
                              "#!/bin/bash\nprintf '%s\\n' \"$@\" >/mvtest/xdg-open.args\n");
  std::filesystem::permissions("/usr/sbin/xdg-open", std::filesystem::perms(0755));
  test_support::FakeAgentCore core;
  // The slash tests the escaping of the id, which comes out as %2f in small letters.
  core.id = "agent/7";
  RegisterWithEnrollmentTokenHelper helper(options_);
  helper.Prepare();
  EXPECT_TRUE(Register(helper));
  // The browser runs in the background.
  for (int i = 0; i < 100 && !std::filesystem::exists("/mvtest/xdg-open.args"); ++i) {
    // At most 100 waits of 50 ms, about 5 seconds, so a browser that never starts fails the test
    // and doesn't hang it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(test_support::ReadFileText("/mvtest/xdg-open.args"),
            "https://127.0.0.1/ui/approve_reg?enrollment_token=SENTINEL%261&agent_id=agent%2f7\n");
  ASSERT_EQ(core.fronts.size(), 1u);
  EXPECT_EQ(core.fronts[0].first, "enlister_tool");
  EXPECT_EQ(core.fronts[0].second.count, 30u);
  EXPECT_EQ(core.fronts[0].second.interval, 30u);
  const std::string log = log_.Text();
  // The log shows the same address with six stars for the token, while the agent's id stays
  // readable.
  EXPECT_NE(log.find(":Opening enrollment status URL in browser: https://127.0.0.1/ui/"
                     "approve_reg?enrollment_token=******&agent_id=agent%2f7\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("SENTINEL"), std::string::npos);
}

// A fake of a program that writes its arguments, one a line, to /mvtest/<name>.args.
void RecordingFake(const std::string& path, const std::string& name) {
  // This replaces system programs such as /usr/bin/sudo, so it may only run inside the sandbox.
  test_support::WriteFileText(path,
                              "#!/bin/bash\nprintf '%s\\n' \"$@\" >/mvtest/" + name + ".args\n");
  std::filesystem::permissions(path, std::filesystem::perms(0755));
}

// What the fake named `name` got, once it has run (it may run in the background).
std::string ArgsOf(const std::string& name) {
  const std::string path = "/mvtest/" + name + ".args";
  // Gives up after about 5 seconds, as the browser test does.
  for (int i = 0; i < 100 && !std::filesystem::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return test_support::ReadFileText(path);
}

TEST_F(StrategyChild, TheDmsScriptGetsEachValueAsOneArgument) {
  RecordingFake("/usr/sbin/tolvpsh", "tolvpsh");
  options_.login = "u";
  options_.password = "p";
  // A shell would run $(id) here and take "; reboot" in the login as a second command. Both must
  // arrive unchanged, each on one line.
  options_.tmsAddress = "https://dms.example:9877/$(id)";
  options_.tmsLogin = "dms admin; reboot";
  options_.tmsPassword = "SENTINEL-DMS";
  op_.SetInteractive(false);
  RegisterWithCredentialsHelper helper(options_);
  helper.Prepare();
  EXPECT_TRUE(helper.InitDmsRole());
  // The script's path comes first, then address, login, -base64 and the encoded password.
  // InitDmsRole needs Prepare but no registration before it.
  EXPECT_EQ(ArgsOf("tolvpsh"),
            "/usr/lib/Tolvane/KeepAndMend/init_dms.py\nhttps://dms.example:9877/$(id)\n"
            "dms admin; reboot\n-base64\n" +
                Base64Encode("SENTINEL-DMS") + "\n");
  // Base64 can be undone by anyone, so the encoded password has to stay out of the log too.
  EXPECT_EQ(log_.Text().find(Base64Encode("SENTINEL-DMS")), std::string::npos);
}

TEST_F(StrategyChild, TheBrowserOfTheInvokingUserStartsThroughSudo) {
  cloud_->SetRoutes({FakeRoute("GET", kTokens, {{200, kTenant}}, {}, true)});
  options_.enrollmentToken = "tok";
  test_support::ScopedEnv display("DISPLAY", ":0");
  // The name holds a space and a semicolon to show that it stays one argument after -u.
  test_support::ScopedEnv sudo("SUDO_USER", "ann; id");
  RecordingFake("/usr/sbin/xdg-open", "xdg-open");
  // This fake only records and doesn't start the browser, so the whole command is read from sudo's
  // arguments.
  RecordingFake("/usr/bin/sudo", "sudo");
  test_support::FakeAgentCore core;
  op_.SetInteractive(false);
  RegisterWithEnrollmentTokenHelper helper(options_);
  helper.Prepare();
  EXPECT_TRUE(Register(helper));
  // FindExecutable gives the path the strategy is expected to use, and it finds the fake because
  // that was put in place first.
  EXPECT_EQ(ArgsOf("sudo"), "-i\n-u\nann; id\n" + FindExecutable("xdg-open") +
                                "\nhttps://127.0.0.1/ui/approve_reg?enrollment_token=tok&"
                                "agent_id=5e7a1c20-0000-4000-8000-00000000a9e1\n");
}

TEST_F(StrategyChild, TheProxyPasswordReachesOnlyTheProxy) {
  cloud_->SetRoutes({FakeRoute("GET", kTokens, {{200, kTenant}}, {}, true)});
  test_support::FakeServer proxy(
      "connect_proxy.py", {"--bind", "127.0.0.1", "--user", "pu", "--password", "SENTINEL-PROXY"},
      dir_.path());
  // The transport never takes loopback's first address through a proxy.
  options_.zorat = "https://127.0.0.2";
  options_.enrollmentToken = "tok";
  // Set before Prepare, whose request for the tenant is the first that has to go through the
  // proxy.
  Http::SetUserProxySettings(HttpProxySettings{"127.0.0.1", proxy.Port(), "pu", "SENTINEL-PROXY"});
  op_.SetInteractive(false);
  RegisterWithEnrollmentTokenHelper helper(options_);
  helper.Prepare();
  EXPECT_TRUE(Register(helper));
  ASSERT_FALSE(proxy.Records().empty());
  // The password did reach the proxy and was accepted. Without this the searches below could pass
  // because it was never used.
  EXPECT_EQ(proxy.Records().back()["auth"].asString(), "right");
  const std::vector<test_support::EnlisterCall> calls = test_support::EnlisterCalls("");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].options.find("SENTINEL"), std::string::npos);
  for (const std::string& arg : calls[0].argv) EXPECT_EQ(arg.find("SENTINEL"), std::string::npos);
  EXPECT_EQ(log_.Text().find("SENTINEL"), std::string::npos) << log_.Text();
  EXPECT_EQ(out_.find("SENTINEL"), std::string::npos);
}

// The parameter is the name of a StrategyChild test, and each one gets a sandbox of its own.
class StrategyNet : public CloudNet::ChildCase {};

TEST_P(StrategyNet, PassesInTheSandbox) {
  CloudNet::RunStrategyNet(std::string("StrategyChild.") + GetParam());
}

// A new StrategyChild test has to be added here by its exact name, otherwise it is only ever
// skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrategyNet,
    ::testing::Values(
        "UnattendedRunsHandTheToolAnExactPrivateFileThatGoesAway",
        "TheToolsExitCodeAndReplyReachTheDisplay", "WithoutTheTestsVariableTheToolFailsWithItsText",
        "TheFactoryChoosesByTheOptions",
        "WrongCredentialsAreAskedForAgainUntilTheServiceAcceptsThem",
        "TheCredentialsCheckNamesAnUnreachableServerWithPort443",
        "AFailedTransferIsShownAndCancelEndsTheRunWithZero", "ALoginWithALineBreakIsAskedForAgain",
        "AnUnresolvedEnrollmentTokenEndsTheRunBeforeAnythingIsInstalled",
        "TheTenantIsConfirmedAndCancelEndsTheRunWithZero", "WithoutADisplayTheAgentCoreIsNotAsked",
        "TheApprovalPageCarriesTheTokenOnlyToTheBrowser", "TheDmsScriptGetsEachValueAsOneArgument",
        "TheBrowserOfTheInvokingUserStartsThroughSudo", "TheProxyPasswordReachesOnlyTheProxy"),
    CloudNet::ChildName);

}  // namespace
