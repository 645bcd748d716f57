// What the install driver sets up beside the packages: the product group, the run-time
// libraries' version, Java 8 and the uninstaller's files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/detect/system_detect.h"
#include "run/detect/system_detect_override.h"
#include "run/errors/installer_error.h"
#include "run/options/setup_options.h"
#include "run/support/install_fakes.h"
#include "run/util/resource_extract.h"
#include "setup/install/java8.h"
#include "setup/install/machine_setup.h"
#include "setup/install/uninstaller_files.h"
#include "setup/summary/run_state.h"
#include "support/captured_log.h"
#include "support/fake_system_packages.h"
#include "support/recording_runner.h"
#include "support/run_reset.h"
#include "support/scoped_env.h"
#include "support/scripted_operator.h"
#include "support/temp_dir.h"

namespace {

using run_test::FakeInstaller;
using test_support::CapturedLog;
using test_support::RecordingRunner;

// A fresh run, whatever options, flags and program identity a test leaves.
class SupportRoutines : public ::testing::Test {
 protected:
  test_support::FreshRun run_;
};

TEST_F(SupportRoutines, ProductGroupRunsWithoutTheLibraryEnvironment) {
  CapturedLog log;
  RecordingRunner runner;
  // The command is matched with its 2>&1, which brings groupadd's messages from standard error
  // into the captured output.
  runner.Answer("groupadd -f tolvane 2>&1", 0);
  std::string output;
  EXPECT_TRUE(CreateProductGroup(output));
  ASSERT_EQ(runner.Calls().size(), 1u);
  // A system tool started with the product's LD_LIBRARY_PATH could load the product's libraries in
  // place of its own, so the call has to ask for a clean library environment.
  EXPECT_TRUE(runner.Calls()[0].options.cleanLibraryEnvironment);
  EXPECT_TRUE(runner.Calls()[0].captured);
  EXPECT_NE(log.Text().find("tolvane group created OK."), std::string::npos);

  // This answer takes the place of the earlier one for the same command. The output string is
  // reused on purpose: it must end up with the text of this run only.
  runner.Answer("groupadd -f tolvane 2>&1", 10, "groupadd: cannot lock /etc/group.lock\n");
  EXPECT_FALSE(CreateProductGroup(output));
  EXPECT_EQ(output, "groupadd: cannot lock /etc/group.lock\n");
  EXPECT_NE(log.Text().find("groupadd failed\ngroupadd: cannot lock /etc/group.lock"),
            std::string::npos);
}

// The same version is part of the system_libs/8.2.1 paths that the uninstall wrapper and OpenSSL
// tests expect, so a new version has to be changed there too.
TEST_F(SupportRoutines, RuntimeLibrariesVersion) { EXPECT_EQ(GetRuntimeLibsVersion(), "8.2.1"); }

// The first fields set the scene: the configuration flags, what "java -version" answers and how an
// install ends. The fields from installs on are the expected results. installSucceeds has no
// effect in a case that installs nothing.
struct JavaCase {
  const char* name;
  std::uint32_t flags;
  int javaStatus;
  const char* javaOutput;
  bool installSucceeds;
  std::vector<std::string> installs;
  bool missing;
  const char* out;  // the install's window: "Done" only when the install succeeded
};

class Java8 : public SupportRoutines, public ::testing::WithParamInterface<JavaCase> {};

// The version answer decides whether Java 8 is there, the flags decide whether and with which
// package manager it is installed, and a Java 8 still missing afterwards must show in the summary
// flag, on standard error and in the log alike.
TEST_P(Java8, InstallsOrReportsWhatIsMissing) {
  const JavaCase& c = GetParam();
  SetDefConfigFlagsForTesting(c.flags);
  CapturedLog log;
  RecordingRunner runner;
  // Java prints its version on standard error, hence the 2>&1 in the command.
  runner.Answer("java -version 2>&1", c.javaStatus, c.javaOutput);
  test_support::FakeSystemPackages packages;
  packages.succeed = c.installSucceeds;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  InstallJava8(packages);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();

  // Java is asked once. After an install the package manager's result is taken as the answer,
  // without a second look at the version.
  EXPECT_EQ(runner.Lines(), std::vector<std::string>{"java -version 2>&1"});
  EXPECT_EQ(packages.calls, c.installs);
  EXPECT_EQ(RunSummaryFlags().java8Missing, c.missing);
  // The notice has to be the very start of standard error. With nothing printed find gives npos,
  // which is not 0, so noticed is false.
  const bool noticed = err.find("Java 8 is not installed. Install it manually") == 0;
  EXPECT_EQ(noticed, c.missing) << err;
  // The log line is tied to the missing Java and not to an install attempt: it is also expected
  // where no flag allowed an install.
  EXPECT_EQ(log.Text().find("Failed to install the Java 8") != std::string::npos, c.missing);
  EXPECT_EQ(out, c.out);
  EXPECT_NE(log.Text().find("ret: " + std::to_string(c.javaStatus) + "\nout: "), std::string::npos);
}

// Java 8 counts as present only when the command succeeds and names 1.8: the last case prints
// "1.8" with status 1 and is still missing. Version 11.0.16 succeeds but does not count, so it
// leads to an install under the apt flag and to the notice without a flag.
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
  // 127 is the shell's status for a command that is not found. With no install flag set there is
  // nothing to try, so the question comes at once.
  runner.Answer("java -version 2>&1", 127, "");
  test_support::FakeSystemPackages packages;
  test_support::ScriptedOperator op;
  EXPECT_THROW(InstallJava8(packages), ExitError);
  const Setup::Question question = op.Questions().at(0);
  EXPECT_EQ(question.title, "Message");
  EXPECT_EQ(question.text.rfind("Java 8 is not installed. Install it manually", 0), 0u);
  EXPECT_EQ(question.buttons, (std::vector<std::string>{"Exit", "Skip"}));
  EXPECT_EQ(question.focus, 0u);
  // Index 1 is "Skip", unlike the focused button 0: a run without an operator goes on, while an
  // operator who just confirms leaves the setup.
  EXPECT_EQ(Setup::UnattendedAnswer(question), 1u);
  // The answer is tied to the question's text, which is why it is taken from the question recorded
  // above. The second call then returns normally and sets the flag.
  op.Answer(question.text, "Skip");
  InstallJava8(packages);
  EXPECT_TRUE(RunSummaryFlags().java8Missing);
}

TEST_F(SupportRoutines, UninstallerFilesInTheirOrderWhateverTheFipsMode) {
  test_support::TempDir home;
  test_support::ScopedEnv env("HOME", home.path());
  Program().programPath = "/tmp/mvsetup_agent";
  const std::string extracted = GetExtractDir() + "/openssl";
  using Kind = UninstallerFile::Kind;
  // Only the fields that differ between the files are listed. The target and the directory are the
  // same for all of them and are checked in the loop.
  struct Expected {
    Kind kind;
    std::string name;
    std::string source;
  };
  // Sixteen entries: twelve resources, two executables and two plain files. Only the executables
  // have a source, and uninstall-bin is the setup program itself copied under another name.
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
  // Both OpenSSL configurations are expected in either mode, so the mode must not filter the list.
  for (int fipsMode : {0, 1}) {
    Options().fipsMode = fipsMode;
    FakeInstaller installer;
    BuildUninstallerFileList(installer);
    // This has to be an ASSERT: the loop indexes the added files up to the expected size and would
    // read past the end of a shorter list.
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

}  // namespace
