// System packages through yum, against scripted yum and rpm answers: the yum package model
// (names from specs, the first info section, sizes, package files, cache first), the
// consent, the plain install function, the yum run with its progress and the mirror
// question, and the install method with its failures.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "engine/method/install_method_yum.h"
#include "engine/package/package.h"
#include "run/errors/installer_error.h"
#include "run/operator/package_progress.h"
#include "run/yum/yum_query.h"
#include "support/captured_log.h"
#include "support/recording_runner.h"
#include "support/run_reset.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using test_support::CapturedLog;
using test_support::RecordingRunner;
using test_support::TempDir;

std::string Text(const Processor::String& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string Version(const Package& package) { return Text(package.GetVersion()); }

// Every Update the yum run made.
class RecordingProgress final : public rpmProgress {
 public:
  void StartItem(std::uint64_t, const char*, const char*) override {}
  void Update(std::uint64_t done, std::uint64_t total) override {
    updates.push_back({done, total});
  }
  // Totals are kept beside the done values because they change: lines count out of 100000, the
  // final update is 100 of 100.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> updates;
};

// Both sections describe gcc but differ in version and summary, so a parser that read on would be
// caught by 4.8.6. The description continues on a line that has no key before its colon.
constexpr const char* kInfoBoth =
    "Loaded plugins: fastestmirror\n"
    "Installed Packages\n"
    "Name        : gcc\n"
    "Arch        : x86_64\n"
    "Version     : 4.8.5\n"
    "Release     : 44.el7\n"
    "Size        : 37 M\n"
    "Summary     : Various compilers\n"
    "Description : The gcc package contains the GNU Compiler Collection\n"
    "            : version 4.8.\n"
    "\n"
    "Available Packages\n"
    "Name        : gcc\n"
    "Version     : 4.8.6\n"
    "Summary     : Newer compilers\n";

TEST(PackageYUM, TheFirstSectionAnswersAndTextsOverLinesAreJoined) {
  RecordingRunner runner;
  // With -C yum answers from its cache. This is the only line scripted, and it is the first one
  // tried.
  runner.Answer("LANG=C yum -C info 'gcc'", 0, kInfoBoth);
  std::unique_ptr<Package> gcc = CreatePackageYUM("gcc", kYumSpecName, nullptr);
  EXPECT_TRUE(runner.Lines().empty()) << "nothing runs before an attribute is asked";
  EXPECT_EQ(Version(*gcc), "4.8.5") << "the installed version, not the available one";
  EXPECT_EQ(Text(gcc->GetName()), "gcc");
  EXPECT_EQ(Text(gcc->GetRelease()), "44.el7");
  EXPECT_EQ(Text(gcc->GetSummary()), "Various compilers");
  EXPECT_EQ(Text(gcc->GetDescription()),
            "The gcc package contains the GNU Compiler Collection version 4.8.");
  // "37 M" is read in units of 1048576 bytes, which makes 38797312.
  EXPECT_EQ(gcc->GetSize(), 37u * 1048576);
  // A package known by name has no file, so the name yum is to install stands in for the path.
  EXPECT_STREQ(gcc->GetFilePath(), "gcc");
  EXPECT_FALSE(gcc->IsRpmFile());
  DependencyList requirements;
  gcc->GetRequires(requirements);
  EXPECT_TRUE(requirements.empty());
  // Seven attributes and the requirements were asked for above, yet one command ran: the first
  // question resolves the package and the rest read the stored result.
  EXPECT_EQ(runner.Lines(), (std::vector<std::string>{"LANG=C yum -C info 'gcc'"}))
      << "a resolved package asks no more";
}

struct SizeCase {
  const char* name;
  const char* line;
  std::uint64_t bytes;
};

class YumSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(YumSizes, AreReadInTheUnitTheLineNames) {
  RecordingRunner runner;
  runner.Answer("LANG=C yum -C info 'x'", 0,
                std::string("Available Packages\nName : x\n") + GetParam().line + "\n");
  // The query is tested directly, without a package around it. Resolve runs the command and has to
  // come before the size is read.
  YumPackageQuery query("x", kYumSpecName, "");
  ASSERT_TRUE(query.Resolve());
  EXPECT_EQ(query.GetSize(), GetParam().bytes);
}

// M multiplies by 1048576, so 1.5 M is 1572864 and a fraction survives. K multiplies by 1024, so
// 20 K is 20480. The unit is case sensitive: 20 k stays 20, just as a number without a unit does.
INSTANTIATE_TEST_SUITE_P(Cases, YumSizes,
                         ::testing::Values(SizeCase{"Megabytes", "Size        : 1.5 M", 1572864},
                                           SizeCase{"Kilobytes", "Size        : 20 K", 20480},
                                           SizeCase{"LowerCaseKIsBytes", "Size        : 20 k", 20},
                                           SizeCase{"DownloadSize", "Download size: 2 M", 2097152},
                                           SizeCase{"Bytes", "Size        : 512", 512}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two lookups follow each other: whatprovides turns the path into a full package name, then info
// is asked about that name. The error line and the i686 block come first and must both lose to the
// later x86_64 block.
TEST(PackageYUM, ACapabilityIsTheFirstWordOfTheLastProvidersBlock) {
  RecordingRunner runner;
  runner.Answer("LANG=C yum -q -C whatprovides '/usr/include/zlib.h'", 0,
                "Could not retrieve mirrorlist http://mirrorlist.centos.org/: 14\n"
                "zlib-devel-1.2.7-18.el7.i686 : Header files\n"
                "Repo        : base\n"
                "Matched from:\n"
                "\n"
                "zlib-devel-1.2.7-20.el7_9.x86_64 : Header files\n"
                "Repo        : updates\n"
                "\n");
  runner.Answer("LANG=C yum -C info 'zlib-devel-1.2.7-20.el7_9.x86_64'", 0,
                "Available Packages\nName : zlib-devel\nVersion : 1.2.7\n");
  CapturedLog log;
  std::unique_ptr<Package> zlib =
      CreatePackageYUM("/usr/include/zlib.h", kYumSpecCapability, nullptr);
  // The full name with version and architecture served only for the query. Once info has answered,
  // its Name field replaces it.
  EXPECT_STREQ(zlib->GetFilePath(), "zlib-devel") << "the name yum info gave";
  EXPECT_EQ(Version(*zlib), "1.2.7");
  EXPECT_NE(log.Text().find("Resolved package that provides (/usr/include/zlib.h), the name is "
                            "zlib-devel-1.2.7-20.el7_9.x86_64 \n"),
            std::string::npos)
      << log.Text();
}

// The directory is cut off first, so the dot in "a.dir" does no harm. The rest is cut at its first
// dot, which leaves "dkms-2" of "dkms-2.8.1-4.el7.noarch.rpm".
TEST(PackageYUM, APackageFileIsNamedUpToItsFirstDotAndNeverAsked) {
  RecordingRunner runner;
  std::unique_ptr<Package> file =
      CreatePackageYUM("/var/tmp/a.dir/dkms-2.8.1-4.el7.noarch.rpm", kYumSpecPackageFile, nullptr);
  EXPECT_EQ(Text(file->GetName()), "dkms-2");
  // Fields that a file name cannot supply get placeholders, "?" for texts and 1 for the size,
  // instead of a query.
  EXPECT_EQ(Text(file->GetSummary()), "?");
  EXPECT_EQ(Version(*file), "?");
  EXPECT_EQ(file->GetSize(), 1u);
  EXPECT_STREQ(file->GetFilePath(), "/var/tmp/a.dir/dkms-2.8.1-4.el7.noarch.rpm");
  EXPECT_TRUE(runner.Lines().empty());
}

// The cache first; then the repositories (two blanks after "yum"); nothing useful leaves
// the package unresolved, asked again at the next question.
TEST(PackageYUM, TheRepositoriesAnswerWhenTheCacheCannotAndFailuresAreAskedAgain) {
  RecordingRunner runner;
  runner.Answer("LANG=C yum -C info 'vim'", 1, "Error: No matching Packages to list\n");
  // The second blank is where -C stood in the cache query. The runner compares whole lines, so
  // both blanks are needed for a match.
  runner.Answer("LANG=C yum  info 'vim'", 1, "");
  std::unique_ptr<Package> vim = CreatePackageYUM("vim", kYumSpecName, nullptr);
  EXPECT_EQ(Version(*vim), "");
  EXPECT_EQ(vim->GetSize(), 0u);
  EXPECT_EQ(Text(vim->GetName()), "vim") << "the name is settled anyway";
  // Version, size and name were asked, and each tried the cache and then the repositories: 3 * 2 =
  // 6. The name is among them although it needs no answer from yum.
  EXPECT_EQ(runner.Lines().size(), 6u) << "three questions, two queries each";
  // Only the repository answer changes. The cache still fails, so this version can only come from
  // a fresh pass through both queries.
  runner.Answer("LANG=C yum  info 'vim'", 0, "Available Packages\nVersion : 7.4\n");
  EXPECT_EQ(Version(*vim), "7.4");
}

// A piece holds at most 4095 characters, so 5000 become 4095 and 905. Line ends are removed, and
// the last line counts without one.
TEST(POpenLines, CutsLinesAtTheirEndAndLongLinesIntoPieces) {
  RecordingRunner runner;
  runner.Answer("q", 0, "one\n" + std::string(5000, 'x') + "\nlast");
  const std::vector<std::string> lines = POpenLines("q");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "one");
  EXPECT_EQ(lines[1], std::string(4095, 'x'));
  EXPECT_EQ(lines[2], std::string(905, 'x'));
  EXPECT_EQ(lines[3], "last");
  EXPECT_TRUE(runner.Calls()[0].options.cleanLibraryEnvironment);
}

// A fresh run for each test matters because the consent is remembered for the whole run; without
// it one test's answer would decide the next.
class YumRun : public ::testing::Test {
 protected:
  test_support::FreshRun run_;
  RecordingRunner runner_;
  CapturedLog log_;
};

// The rpm check comes before the consent, so a package that is already there costs one command and
// prints nothing.
TEST_F(YumRun, AnInstalledPackageIsNeitherAskedAboutNorInstalled) {
  runner_.Answer("LANG=C rpm -q 'gcc' >/dev/null 2>&1", 0);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(InstallPackageViaYum("gcc", ""));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(HasYumConsent()) << "not asked";
  EXPECT_EQ(runner_.Lines().size(), 1u);
  EXPECT_NE(log_.Text().find(":gcc package detected\n"), std::string::npos);
}

TEST_F(YumRun, UnattendedTheConsentIsGivenOnceWithOneNotice) {
  runner_.SetDefault(1);  // nothing installed
  // More specific than the default of 1, so the rpm checks report "not installed" while both
  // installs succeed.
  runner_.AnswerContaining("yum -y", 0, "Complete!\n");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(InstallPackageViaYum("gcc", ""));
  // The first name is what rpm is asked about, the second what yum installs. When the second is
  // empty, as in the call above, the first serves for both.
  EXPECT_TRUE(InstallPackageViaYum("kernel-devel", "kernel-devel-3.10.0-1160.el7.x86_64"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Trying to install the required packages by using YUM.\n");
  EXPECT_TRUE(HasYumConsent());
  EXPECT_EQ(runner_.Lines(),
            (std::vector<std::string>{
                "LANG=C rpm -q 'gcc' >/dev/null 2>&1",
                "LANG=C yum -y --setopt=skip_if_unavailable=True install 'gcc' 2>&1",
                "LANG=C rpm -q 'kernel-devel' >/dev/null 2>&1",
                "LANG=C yum -y --setopt=skip_if_unavailable=True install "
                "'kernel-devel-3.10.0-1160.el7.x86_64' 2>&1"}));
  EXPECT_NE(log_.Text().find(":Installing gcc package using YUM, trying to run command: LANG=C "
                             "yum -y --setopt=skip_if_unavailable=True install 'gcc' 2>&1\n"),
            std::string::npos);
}

TEST_F(YumRun, AFailedInstallIsLoggedWithItsOutput) {
  // Status and output apply to every command here: the rpm check finds nothing, and the install
  // then fails with this text, which must appear in the log next to the return value.
  runner_.SetDefault(1, "No package gcc available.\n");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(InstallPackageViaYum("gcc", ""));
  testing::internal::GetCapturedStderr();
  // The consent was given before the install was tried and stays given, so later packages can
  // still be attempted without a new question.
  EXPECT_TRUE(HasYumConsent()) << "a failure, not a refusal";
  EXPECT_NE(log_.Text().find("while installing gcc using YUM:\nNo package gcc available.\nReturn "
                             "value: 1\n"),
            std::string::npos)
      << log_.Text();
}

// A name cannot leave its quotes: the command stays one install of one word.
TEST_F(YumRun, AHostileNameStaysOneWord) {
  runner_.SetDefault(1);
  testing::internal::CaptureStderr();
  InstallPackageViaYum("x'; reboot; '", "");
  testing::internal::GetCapturedStderr();
  // Index 0 is the rpm check, so the install is at 1. Each quote in the name is written as '\'',
  // which leaves the semicolons inside quotes.
  EXPECT_EQ(runner_.Lines()[1],
            "LANG=C yum -y --setopt=skip_if_unavailable=True install 'x'\\''; reboot; '\\''' "
            "2>&1");
}

// Neutral output for the progress tests: numbered lines that contain no address and no mirror
// message, so they move the bar without raising a question.
std::string Lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// Up to the twentieth line the values fit 1 + 2500 per line: 2501, then 50001. After that each
// line adds a twentieth of what is left, in whole numbers: 49999 / 20 = 2499 gives 52500, then
// 47500 / 20 = 2375 gives 54875. The bar thus slows down without reaching the end.
TEST_F(YumRun, TwentyLinesBringTheBarJustPastHalfAndThenATwentiethOfTheRest) {
  runner_.Answer("yum x 2>&1", 0, Lines(22));
  RecordingProgress progress;
  EXPECT_EQ(RunYumCommand("yum x", &progress), 0);
  // 22 lines make 22 updates, and success adds the final 100 of 100.
  ASSERT_EQ(progress.updates.size(), 23u);
  EXPECT_EQ(progress.updates[0], (std::pair<std::uint64_t, std::uint64_t>{2501, 100000}));
  EXPECT_EQ(progress.updates[19].first, 50001u);
  EXPECT_EQ(progress.updates[20].first, 50001u + 49999u / 20);
  EXPECT_EQ(progress.updates[21].first, 52500u + 47500u / 20);
  EXPECT_EQ(progress.updates[22], (std::pair<std::uint64_t, std::uint64_t>{100, 100}));
  const RecordingRunner::Call call = runner_.Calls()[0];
  EXPECT_EQ(call.kind, RecordingRunner::Kind::Start);
  EXPECT_TRUE(call.options.cleanLibraryEnvironment);
  // Yum gets a process group of its own so that cancelling can kill it together with its children
  // and leave the installer running.
  EXPECT_TRUE(call.options.newProcessGroup);
  // LANG=C is passed as an environment edit rather than in the line, which keeps yum's messages in
  // the form the mirror check looks for.
  EXPECT_EQ(call.options.environmentEdits, (std::vector<std::string>{"LANG=C"}));
  EXPECT_NE(log_.Text().find(":Running 'yum x':\n"), std::string::npos);
}

// An exit code is passed on as it is. The status -1 for a process ended by a signal becomes 1, so
// a caller that tests for nonzero sees a failure.
TEST_F(YumRun, YumsExitCodeIsTheResult) {
  runner_.Answer("yum x 2>&1", 3, Lines(2));
  RecordingProgress progress;
  EXPECT_EQ(RunYumCommand("yum x", &progress), 3);
  EXPECT_EQ(progress.updates.size(), 2u) << "no final 100 of 100";
  runner_.Answer("yum y 2>&1", -1, "");
  EXPECT_EQ(RunYumCommand("yum y", &progress), 1) << "ended by a signal: failed";
}

// Unattended the mirror question is printed and answered "Skip": yum's own group is
// killed (nothing else), and the run counts as cancelled.
TEST_F(YumRun, AMirrorThatFailsIsSkippedUnattendedAndOnlyYumsGroupIsKilled) {
  // The address line supplies the host for the question, and "Trying other mirror." triggers it.
  // The repeated trigger comes after the kill and must not ask again. The scripted exit code 0
  // does not save the run: the result is 1.
  runner_.Answer("yum x 2>&1", 0,
                 "http://mirror.example.org/centos/7/os/x86_64/repodata/repomd.xml: [Errno 14]\n"
                 "Trying other mirror.\n"
                 "Trying other mirror.\n");
  RecordingProgress progress;
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunYumCommand("yum x", &progress), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "YUM has failed to access the repository at mirror.example.org.\n")
      << "asked once";
  const std::vector<RecordingRunner::Call> signals = runner_.CallsOf(RecordingRunner::Kind::Signal);
  ASSERT_EQ(signals.size(), 1u);
  EXPECT_EQ(signals[0].signal, SIGKILL);
  EXPECT_EQ(signals[0].line, "yum x 2>&1");
  // The kill has to go to the group started here; a killall by name would also hit a yum that
  // someone else is running.
  for (const std::string& line : runner_.Lines()) {
    EXPECT_EQ(line.find("killall"), std::string::npos) << line;
  }
  EXPECT_NE(log_.Text().find(":YUM transaction cancelled by user, killing.\n"), std::string::npos);
}

TEST_F(YumRun, TheMethodRefusesRpmFilesAndSkipsInstalledPackages) {
  InstallMethodYUM method;
  // The first argument is the package. A null one is refused with InternalError before any command
  // is run.
  EXPECT_THROW(method.Install(nullptr, nullptr, nullptr), InternalError);
  // The method's own check has no LANG=C in front, unlike the one of InstallPackageViaYum, so it
  // needs its own scripted answer.
  runner_.Answer("rpm -q 'gcc' >/dev/null 2>&1", 0);
  std::unique_ptr<Package> gcc = CreatePackageYUM("gcc", kYumSpecName, "gcc");
  runner_.Answer("LANG=C yum -C info 'gcc'", 0, kInfoBoth);
  RecordingProgress progress;
  method.Install(gcc.get(), &progress, nullptr);
  // The two kinds tell the commands apart: output is read from the info query, a Start, while the
  // rpm check needs only a status, a System. An install would be a second Start.
  EXPECT_EQ(runner_.CallsOf(RecordingRunner::Kind::Start).size(), 1u) << "only the info query";
  EXPECT_EQ(runner_.CallsOf(RecordingRunner::Kind::System).size(), 1u);
  EXPECT_NE(log_.Text().find("installation of already installed package gcc was requested"),
            std::string::npos);
}

struct FailureCase {
  const char* name;
  // The content written to a temporary os-release file, which the failure message depends on.
  const char* osRelease;
  const char* message;
};

// YumRun already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class YumMethodFailure : public YumRun, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(YumMethodFailure, UnattendedIsPrintedAndRaisedAsYumError) {
  TempDir dir;
  test_support::WriteFileText(dir.File("os-release"), GetParam().osRelease);
  // Redirects the lookup to the temporary file for this scope, so the result does not depend on
  // the system the test runs on.
  test_support::ScopedSystemPath osRelease(Common::SystemPath::kOsRelease, dir.File("os-release"));
  // Everything fails except the info query below: the package counts as not installed, and the
  // install that follows ends with 1.
  runner_.SetDefault(1);
  runner_.Answer("LANG=C yum -C info 'gcc'", 0, kInfoBoth);
  std::unique_ptr<Package> gcc = CreatePackageYUM("gcc", kYumSpecName, nullptr);
  RecordingProgress progress;
  InstallMethodYUM method;
  testing::internal::CaptureStderr();
  try {
    method.Install(gcc.get(), &progress, nullptr);
    // Reached only when Install returns normally, which would mean that the failure was lost.
    FAIL() << "no error";
  } catch (const YumError& error) {
    EXPECT_STREQ(error.Descr(), "Failed to install package gcc using YUM");
  }
  const std::string err = testing::internal::GetCapturedStderr();
  // The order is fixed: the consent notice first, then the failure message. The operator reads the
  // long text with its advice, while the exception carries the short one.
  EXPECT_EQ(err, std::string("Trying to install the required packages by using YUM.\n") +
                     GetParam().message + "\n");
  // The install is the last command started. LANG=C is not part of the line, since RunYumCommand
  // passes it through the environment.
  EXPECT_EQ(runner_.CallsOf(RecordingRunner::Kind::Start).back().line,
            "yum -y --setopt=skip_if_unavailable=True install 'gcc' 2>&1");
}

// The advice turns on ALMALINUX_MANTISBT_PROJECT_VERSION. 9.1 counts as deprecated and is quoted
// in the message, 9.4 does not and gets the general text, as does a system without that key.
INSTANTIATE_TEST_SUITE_P(
    Cases, YumMethodFailure,
    ::testing::Values(
        FailureCase{"AnyOtherSystem", "ID=centos\n",
                    "Failed to install the required package 'gcc' by using YUM. Please install "
                    "it manually."},
        FailureCase{"DeprecatedAlmaLinux",
                    "NAME=\"AlmaLinux\"\nALMALINUX_MANTISBT_PROJECT_VERSION=\"9.1\"\n",
                    "Failed to install the required package 'gcc' by using YUM. This AlmaLinux "
                    "version '9.1' is deprecated, please upgrade to the latest version to try."},
        FailureCase{"CurrentAlmaLinux", "ALMALINUX_MANTISBT_PROJECT_VERSION=\"9.4\"\n",
                    "Failed to install the required package 'gcc' by using YUM. Please install "
                    "it manually."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
