// Support routines: proxy settings from the options, the product group, the netfilter test,
// Java 8, the uninstaller's files, the component decisions, settings start and the
// formatting conveniences.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/processor/variant.h"
#include "setup_base/detect/system_detect.h"
#include "setup_base/detect/system_detect_override.h"
#include "setup_base/errors/installer_error.h"
#include "setup_base/options/setup_options.h"
#include "setup_base/support/components.h"
#include "setup_base/support/http_proxy_settings.h"
#include "setup_base/support/install_fakes.h"
#include "setup_base/support/java8.h"
#include "setup_base/support/machine_setup.h"
#include "setup_base/support/placeholder_text.h"
#include "setup_base/support/run_state.h"
#include "setup_base/support/settings_init.h"
#include "setup_base/support/uninstaller_files.h"
#include "setup_base/util/resource_extract.h"
#include "support/captured_log.h"
#include "support/fake_system_packages.h"
#include "support/recording_runner.h"
#include "support/run_reset.h"
#include "support/scoped_env.h"
#include "support/scoped_registry.h"
#include "support/scripted_operator.h"
#include "support/temp_dir.h"

namespace {

using setup_base_test::FakeInstaller;
using test_support::CapturedLog;
using test_support::RecordingRunner;

// A fresh run, whatever options, flags and program identity a test leaves.
class SupportRoutines : public ::testing::Test {
 protected:
  test_support::FreshRun run_;
};

TEST_F(SupportRoutines, ProxyNeedsAHostAndDefaultsToPort80) {
  // No host means no proxy at all, reported as a null pointer, which callers have to check for.
  EXPECT_EQ(GetUserProxySettings(), nullptr);

  Options().httpProxyHost = "proxy.example";
  // The caller owns the result. It is held beside the later `full`, so each call gives a separate
  // object.
  std::unique_ptr<HttpProxySettings> alone = GetUserProxySettings();
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(alone->host, "proxy.example");
  EXPECT_EQ(alone->port, 80);
  // A missing login or password is an empty string, not an error.
  EXPECT_EQ(alone->login, "");
  EXPECT_EQ(alone->password, "");

  // The log is captured before the password is set, so whatever the next call writes is covered by
  // the last check.
  CapturedLog log;
  // The host set earlier is still in the options; only the port and the credentials are added.
  Options().httpProxyPort = 3128;
  Options().httpProxyLogin = "alice";
  Options().httpProxyPassword = "Secret-Sentinel-7";
  std::unique_ptr<HttpProxySettings> full = GetUserProxySettings();
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->port, 3128);
  EXPECT_EQ(full->login, "alice");
  EXPECT_EQ(full->password, "Secret-Sentinel-7");
  // The password may reach the settings object but must not appear in the log. The unusual value
  // makes an accidental match unlikely.
  EXPECT_EQ(log.Text().find("Secret-Sentinel-7"), std::string::npos);
}

TEST_F(SupportRoutines, ProductGroupRunsWithoutTheLibraryEnvironment) {
  CapturedLog log;
  RecordingRunner runner;
  // The runner gives scripted answers and records the calls, so the command text here must match
  // the one the code builds, including the redirection that brings error output into the captured
  // text.
  runner.Answer("groupadd -f tolvane 2>&1", 0);
  std::string output;
  EXPECT_TRUE(CreateProductGroup(output));
  ASSERT_EQ(runner.Calls().size(), 1u);
  // The system's own `groupadd` has to run without the library environment of the setup program,
  // so this option is part of the contract.
  EXPECT_TRUE(runner.Calls()[0].options.cleanLibraryEnvironment);
  EXPECT_TRUE(runner.Calls()[0].captured);
  EXPECT_NE(log.Text().find("tolvane group created OK."), std::string::npos);

  // A new answer for the same command takes the place of the earlier one, now with status 10 and
  // an error text.
  runner.Answer("groupadd -f tolvane 2>&1", 10, "groupadd: cannot lock /etc/group.lock\n");
  EXPECT_FALSE(CreateProductGroup(output));
  // On failure the caller receives the command's output unchanged, with its newline, and the log
  // gets the same text under a heading.
  EXPECT_EQ(output, "groupadd: cannot lock /etc/group.lock\n");
  EXPECT_NE(log.Text().find("groupadd failed\ngroupadd: cannot lock /etc/group.lock"),
            std::string::npos);
}

// The version is pinned as literal text, so a change to what the function returns must be made
// here too.
TEST_F(SupportRoutines, RuntimeLibrariesVersion) { EXPECT_EQ(GetRuntimeLibsVersion(), "8.2.1"); }

TEST_F(SupportRoutines, NetfilterTablesCountWhenTheFirstLineNamesOne) {
  test_support::TempDir dir;
  // Both system paths point into the temporary directory while these objects live, so the
  // machine's real netfilter state has no influence.
  test_support::ScopedSystemPath v4(Common::SystemPath::kIpTablesNames, dir.File("v4"));
  test_support::ScopedSystemPath v6(Common::SystemPath::kIp6TablesNames, dir.File("v6"));
  EXPECT_FALSE(IsIpTablesActive(false)) << "no file";
  // A file holding just a newline is not empty, yet its first line names no table, so it counts as
  // inactive. `nat` without a newline still counts as a name.
  for (const auto& [text, active] : std::vector<std::pair<std::string, bool>>{
           {"", false}, {"\n", false}, {"filter\n", true}, {"nat", true}}) {
    // The same file is rewritten in each round, so an answer remembered from an earlier round
    // would fail the test.
    test_support::WriteFileText(dir.File("v6"), text);
    EXPECT_EQ(IsIpTablesActive(true), active) << '"' << text << '"';
  }
  // The IPv6 file still holds `nat` at this point and the IPv4 file was never created, so this
  // fails if the flag picks the wrong list.
  EXPECT_FALSE(IsIpTablesActive(false)) << "the IPv4 list is another file";
}

// One row gives the answer of `java -version`, the distribution flags and whether the package
// install works, followed by the expected results. `installs` holds the package manager and the
// package name in one string.
struct JavaCase {
  const char* name;
  std::uint32_t flags;
  int javaStatus;
  const char* javaOutput;
  bool installSucceeds;
  std::vector<std::string> installs;
  // Checked in three places: the run summary's flag, the notice on stderr and the failure line in
  // the log must all agree with it.
  bool missing;
  const char* out;  // the install's window: "Done" only when the install succeeded
};

class Java8 : public SupportRoutines, public ::testing::WithParamInterface<JavaCase> {};

TEST_P(Java8, InstallsOrReportsWhatIsMissing) {
  const JavaCase& c = GetParam();
  // The flags select the package manager. With neither the apt nor the yum flag no install is
  // tried, as in `Java11WithoutFlag`.
  SetDefConfigFlagsForTesting(c.flags);
  CapturedLog log;
  RecordingRunner runner;
  runner.Answer("java -version 2>&1", c.javaStatus, c.javaOutput);
  test_support::FakeSystemPackages packages;
  packages.succeed = c.installSucceeds;
  // The two streams are captured apart because the install's window goes to stdout and the notice
  // to stderr.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  InstallJava8(packages);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();

  // Java is asked for its version once only. After an install the result of the package manager
  // decides, without a second check.
  EXPECT_EQ(runner.Lines(), std::vector<std::string>{"java -version 2>&1"});
  EXPECT_EQ(packages.calls, c.installs);
  EXPECT_EQ(RunSummaryFlags().java8Missing, c.missing);
  // Position 0 requires the notice to be the very first text on stderr, not merely somewhere in
  // it.
  const bool noticed = err.find("Java 8 is not installed. Install it manually") == 0;
  EXPECT_EQ(noticed, c.missing) << err;
  EXPECT_EQ(log.Text().find("Failed to install the Java 8") != std::string::npos, c.missing);
  EXPECT_EQ(out, c.out);
  // Status and output of the version command are logged in every case, also when Java 8 is
  // present.
  EXPECT_NE(log.Text().find("ret: " + std::to_string(c.javaStatus) + "\nout: "), std::string::npos);
}

// Java 8 counts as present only when the command succeeds and its text names the version: status 0
// with `1.8.0_292` installs nothing, while status 1 with `1.8 is not here` is treated as missing.
// A failing install leaves its line without `Done` and still ends in the notice.
INSTANTIATE_TEST_SUITE_P(
    Cases, Java8,
    ::testing::Values(
        JavaCase{"Java8Present",
                 LV_INSTALL_JAVA8_FOR_TMS_VIA_APT,
                 0,
                 "openjdk version \"1.8.0_292\"\n",
                 true,
                 {},
                 false,
                 ""},
        JavaCase{"Java11ThroughApt",
                 LV_INSTALL_JAVA8_FOR_TMS_VIA_APT,
                 0,
                 "openjdk version \"11.0.16\" 2022-07-19\n",
                 true,
                 {"apt openjdk-8-jre-headless"},
                 false,
                 "Installing the required package 'openjdk-8-jre-headless'...Done\n"},
        JavaCase{"NoJavaThroughYum",
                 LV_INSTALL_JAVA8_FOR_TMS_VIA_YUM,
                 127,
                 "not found\n",
                 true,
                 {"yum java-1.8.0-openjdk-headless"},
                 false,
                 "Installing the required package 'java-1.8.0-openjdk-headless'...Done\n"},
        JavaCase{"Java11WithoutFlag", 0, 0, "openjdk version \"11.0.16\"\n", true, {}, true, ""},
        JavaCase{"FailingInstall",
                 LV_INSTALL_JAVA8_FOR_TMS_VIA_APT,
                 127,
                 "",
                 false,
                 {"apt openjdk-8-jre-headless"},
                 true,
                 "Installing the required package 'openjdk-8-jre-headless'...\n"},
        JavaCase{"VersionTextWithoutSuccess", 0, 1, "1.8 is not here\n", true, {}, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// On screen a missing Java 8 is a question: "Exit" (the default) ends the run, "Skip" goes
// on with the summary's note.
TEST_F(SupportRoutines, AMissingJava8OnScreenOffersExitOrSkip) {
  RecordingRunner runner;
  runner.Answer("java -version 2>&1", 127, "");
  test_support::FakeSystemPackages packages;
  test_support::ScriptedOperator op;
  // No answer has been scripted yet, so the default button is taken and the run ends through the
  // exception.
  EXPECT_THROW(InstallJava8(packages), ExitError);
  const Setup::Question question = op.Questions().at(0);
  EXPECT_EQ(question.title, "Message");
  EXPECT_EQ(question.text.rfind("Java 8 is not installed. Install it manually", 0), 0u);
  EXPECT_EQ(question.buttons, (std::vector<std::string>{"Exit", "Skip"}));
  // The focus is an index into the buttons, so 0 is `Exit`.
  EXPECT_EQ(question.focus, 0u);
  // Index 1 is `Skip`. An unattended run therefore goes on where a person pressing Enter would
  // leave, and swapping the buttons would silently reverse both.
  EXPECT_EQ(Setup::UnattendedAnswer(question), 1u);
  // The answer is tied to the question's full text, taken from the first round so that the test
  // need not repeat it.
  op.Answer(question.text, "Skip");
  InstallJava8(packages);
  EXPECT_TRUE(RunSummaryFlags().java8Missing);
}

TEST_F(SupportRoutines, UninstallerFilesInTheirOrderWhateverTheFipsMode) {
  test_support::TempDir home;
  // HOME points to a temporary directory for the length of the test, set before any path is asked
  // for.
  test_support::ScopedEnv env("HOME", home.path());
  // This path is expected again below as the source of `uninstall-bin`: the uninstaller is a copy
  // of the running program.
  Program().programPath = "/tmp/mvsetup_agent";
  const std::string extracted = GetExtractDir() + "/openssl";
  using Kind = UninstallerFile::Kind;
  struct Expected {
    Kind kind;
    std::string name;
    std::string source;
  };
  // The list is compared by position, so adding, removing or moving a file in the code needs the
  // same change here. Only the two executables name a source; for the others it stays empty.
  const std::vector<Expected> expected = {
      {Kind::kResource, "rpmrc", ""},
      {Kind::kResource, "macros", ""},
      {Kind::kResource, "def_config", ""},
      {Kind::kResource, "libpopt.so", ""},
      {Kind::kResource, "libslang.so", ""},
      {Kind::kResource, "libnewt.so", ""},
      {Kind::kResource, "libcrypto.so.3", ""},
      {Kind::kResource, "libssl.so.3", ""},
      {Kind::kResource, "fips.so", ""},
      {Kind::kResource, "openssl_nofips.cnf", ""},
      {Kind::kResource, "openssl_fips.cnf", ""},
      {Kind::kResource, "fipsmodule.cnf", ""},
      {Kind::kExecutable, "uninstall-bin", "/tmp/mvsetup_agent"},
      {Kind::kExecutable, "openssl", extracted},
      {Kind::kPlain, "uninstall", ""},
      {Kind::kPlain, "uninstall.xml", ""},
  };
  // Both settings must give the same list: the FIPS and the non-FIPS configuration files are
  // installed either way.
  for (int fipsMode : {0, 1}) {
    Options().fipsMode = fipsMode;
    // A new installer for each round keeps the files of the first from adding to those of the
    // second.
    FakeInstaller installer;
    BuildUninstallerFileList(installer);
    // ASSERT, not EXPECT, since the loop below would read past the end of a shorter list.
    ASSERT_EQ(installer.added.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const UninstallerFile& file = installer.added[i];
      EXPECT_EQ(file.kind, expected[i].kind) << i;
      EXPECT_EQ(file.name, expected[i].name) << i;
      EXPECT_EQ(file.source, expected[i].source) << i;
      EXPECT_EQ(file.target, "") << i;
      EXPECT_EQ(file.directory, installer.dir) << i;
    }
  }
}

// One row sets up a fake installer and names one question to ask it. `fresh` and `versionChange`
// both false stand for installing the same version again.
struct DecisionCase {
  const char* name;
  std::set<std::string> packages;
  std::uint32_t flags;
  bool fresh;
  bool versionChange;
  bool uninstall;
  std::function<bool(const FakeInstaller&)> decide;
  bool expected;
};

class Decisions : public SupportRoutines, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(Decisions, FollowTheTransactionTheProductAndTheDistribution) {
  const DecisionCase& c = GetParam();
  SetDefConfigFlagsForTesting(c.flags);
  FakeInstaller installer;
  installer.transaction.packages = c.packages;
  installer.upgrade.fresh = c.fresh;
  installer.upgrade.versionChange = c.versionChange;
  // These two sets are the same in every row. The agent is the one component that counts as
  // installed before, and `MySQLPlugin` the one whose feature check fails.
  installer.upgrade.upgradable = {"KeepAndMendAgent"};
  installer.upgrade.failingCheck = {"MySQLPlugin"};
  installer.uninstall = c.uninstall;
  EXPECT_EQ(c.decide(installer), c.expected);
}

// These small wrappers give questions with different parameters one common signature, so that a
// table row can hold any of them in `decide`.
bool NewAgent(const FakeInstaller& i) { return IsNewComponentInTransaction(i, "KeepAndMendAgent"); }
bool NewNode(const FakeInstaller& i) { return IsNewComponentInTransaction(i, "DepotServer"); }
bool UpdateAgent(const FakeInstaller& i) { return NeedsRegistrationUpdate(i, "KeepAndMendAgent"); }
bool StorageNode(const FakeInstaller& i) { return HasStorageNodeComponent(i.transaction); }
bool Proxmox(const FakeInstaller& i) { return NeedsProxmoxNotice(i.transaction); }
bool Pcs(const FakeInstaller& i) { return NeedsPcsNotice(i.transaction); }
bool PcsSdk(const FakeInstaller& i) { return HasUnsupportedPcsSdk(i.transaction); }
bool AskPassword(const FakeInstaller& i) { return ShouldAskEnhancedSecurityPassword(i); }
// The returned lambda keeps the pointer, not a copy of the text, so the argument must outlive it.
// The string literals used in the table do.
std::function<bool(const FakeInstaller&)> Detected(const char* feature) {
  return [feature](const FakeInstaller& i) { return Feature::IsDetected(feature, i.upgrade); };
}

// Holds a component for each positive case: the upgradable agent, the storage node and the two
// plugins that can bring up a notice.
const std::set<std::string> kAll = {"KeepAndMendAgent", "DepotServer", "ProxmoxPlugin",
                                    "PcsPlugin"};

// Many rows differ from a neighbour in one input, which shows what turns the answer. The password
// is asked for on a fresh install and on the same version again, but not on a version change, when
// uninstalling or with `LV_NO_OSTREL`. The Proxmox and Pcs notices need the plugin in the
// transaction and a system that is not the plugin's own platform.
INSTANTIATE_TEST_SUITE_P(
    Cases, Decisions,
    ::testing::Values(
        DecisionCase{"UpgradableAgentIsNotNew", kAll, 0, false, true, false, NewAgent, false},
        DecisionCase{"NodeNotInstalledBeforeIsNew", kAll, 0, false, true, false, NewNode, true},
        DecisionCase{
            "ComponentOutsideTheTransactionIsNotNew", {}, 0, true, false, false, NewNode, false},
        DecisionCase{"FreshInstallUpdatesNoRegistration", kAll, 0, true, false, false, UpdateAgent,
                     false},
        DecisionCase{"UpgradeUpdatesTheRegistration", kAll, 0, false, true, false, UpdateAgent,
                     true},
        DecisionCase{"UpgradeWithoutTheComponent", {}, 0, false, true, false, UpdateAgent, false},
        DecisionCase{"StorageNode", kAll, 0, true, false, false, StorageNode, true},
        DecisionCase{
            "NoStorageNode", {"KeepAndMendAgent"}, 0, true, false, false, StorageNode, false},
        DecisionCase{"ProxmoxNoticeOffProxmox", kAll, 0, true, false, false, Proxmox, true},
        DecisionCase{"NoProxmoxNoticeOnProxmox", kAll, LV_PROXMOX_VIRTUAL_ENVIRONMENT, true, false,
                     false, Proxmox, false},
        DecisionCase{"PcsNoticeOffVirtuozzo", kAll, 0, true, false, false, Pcs, true},
        DecisionCase{"NoPcsNoticeOnVirtuozzo", kAll, LV_VIRTUOZZO, true, false, false, Pcs, false},
        DecisionCase{"NoPcsNoticeOnVirtuozzoLinux", kAll, LV_VIRTUOZZO_LINUX, true, false, false,
                     Pcs, false},
        DecisionCase{"NoPcsNoticeWithoutThePlugin", {}, 0, true, false, false, Pcs, false},
        DecisionCase{"KnownSdkIsSupported", kAll, LV_VIRTUOZZO, true, false, false, PcsSdk, false},
        DecisionCase{"PasswordOnAFreshInstall", {}, 0, true, false, false, AskPassword, true},
        DecisionCase{
            "PasswordOnTheSameVersionAgain", {}, 0, false, false, false, AskPassword, true},
        DecisionCase{"NoPasswordOnAVersionChange", {}, 0, false, true, false, AskPassword, false},
        DecisionCase{
            "NoPasswordWithoutOstrel", {}, LV_NO_OSTREL, true, false, false, AskPassword, false},
        DecisionCase{"NoPasswordWhenUninstalling", {}, 0, true, false, true, AskPassword, false},
        DecisionCase{"FailedFeatureCheckIsNotDetected",
                     {},
                     0,
                     true,
                     false,
                     false,
                     Detected("MySQLPlugin"),
                     false},
        DecisionCase{"OtherFeaturesAreDetected",
                     {},
                     0,
                     true,
                     false,
                     false,
                     Detected("KeepAndMendAgent"),
                     true},
        DecisionCase{"PluginsStayOnAVersionChange",
                     {},
                     0,
                     false,
                     true,
                     false,
                     Detected("OraclePlugin"),
                     true},
        DecisionCase{"ProxmoxPluginOnProxmox",
                     {},
                     LV_PROXMOX_VIRTUAL_ENVIRONMENT,
                     true,
                     false,
                     false,
                     Detected("ProxmoxPlugin"),
                     true},
        DecisionCase{"PcsPluginOnVirtuozzo",
                     {},
                     LV_VIRTUOZZO_LINUX,
                     true,
                     false,
                     false,
                     Detected("PcsPlugin"),
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SupportRoutines, SettingsStartAndErrorsThrownAsTheyCame) {
  // Settings are started against a scoped registry root, so the test does not depend on the one of
  // the machine.
  test_support::ScopedRegistryRoot registry;
  EXPECT_NO_THROW(InitSettingsOrThrow());
  const Common::Error error(0x2780010, u"not initialized", MV_ERROR_SITE("Test"));
  try {
    RethrowCommonError(error);
    // Reached only if the call returns, which it must not do. FAIL records the failure and leaves
    // the test.
    FAIL() << "RethrowCommonError returned";
  } catch (const Common::Error& thrown) {
    EXPECT_EQ(thrown.Code(), 0x2780010u);
    EXPECT_EQ(thrown.Message(), u"not initialized");
  }
}

TEST_F(SupportRoutines, FormattingConveniences) {
  std::string narrow;
  // The formatted text is both returned and left in the buffer passed in, so the two checks belong
  // together.
  EXPECT_EQ(FormatTextString(narrow, "df -k {0}", "/opt"), "df -k /opt");
  EXPECT_EQ(narrow, "df -k /opt");
  Common::String wide;
  EXPECT_EQ(FormatMessageWithArg(wide, u"Cannot open '{0}'.", u"/etc/x"), u"Cannot open '/etc/x'.");
  // The text ends at the first null character, so `cd` is dropped and two characters remain.
  EXPECT_EQ(MakeU16String(u"ab\0cd"), u"ab");
  // A null pointer is accepted and gives an empty string.
  EXPECT_EQ(MakeU16String(nullptr), u"");
  // The five bytes are UTF-8 for three characters. They must be decoded on the way into the
  // variant, as the wide text below expects U+00E9 twice, not four separate bytes.
  const Processor::Variant variant = MakeStringVariant("\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(variant.GetType(), Processor::Variant::TString);
  EXPECT_EQ(FormatWithVariant(u"{0} days", variant), Processor::String(u"\u00E9t\u00E9 days"));
}

}  // namespace
