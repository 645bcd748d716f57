// Build prerequisites: the packages a build needs per distribution, the build tools test,
// the file-protection decision, the gcc toolset and the explanation of a failed build, on
// fixture machines with a recording command runner.
#include "kmod/prereq/build_prerequisites.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "kmod/kmod_test_util.h"
#include "kmod/prereq/prereq_testing.h"
#include "run/detect/system_detect.h"
#include "run/options/setup_options.h"
#include "support/recording_runner.h"

namespace {

using KmodTest::Has;
using Lines = std::vector<std::string>;
using test_support::RecordingRunner;

// The fixture adds nothing to the machine; it gives these tests a suite name of their own. A test
// first sets the machine's state with Release, Detected or files under dir_, then creates the
// RecordingRunner that answers the commands, and then calls the function under test. log_ lives
// for the whole test, so it gathers the lines of all rows of a table.
class BuildPrerequisites : public KmodTest::Machine {};

// One machine and the list it should lead to. The flags name the package tool, release is both the
// running and the detected kernel, and packages holds what is appended, in order, without the
// entry the list already had.
struct PackagesCase {
  const char* name;
  std::uint32_t flags;
  const char* release;
  bool perl;
  bool mokutil;
  bool secureBoot;
  bool aptHasMetapackage;
  Lines packages;
};

class RequiredPackages : public KmodTest::Machine,
                         public ::testing::WithParamInterface<PackagesCase> {};

// Each row sets up a whole machine before the call. The detected id is the same in all rows, so
// the differing lists can come only from the flags, the release, the tools, Secure Boot and apt's
// answer.
TEST_P(RequiredPackages, FollowTheDistributionTheKernelAndTheTools) {
  const PackagesCase& c = GetParam();
  Release(c.release);
  Detected("x", c.flags, c.release);
  if (c.perl) Tool("perl");
  if (c.mokutil) Tool("mokutil");
  SecureBoot(c.secureBoot);
  RecordingRunner runner;
  // A command without an answer of its own gets status 100 and apt's bare heading, which is how a
  // package unknown to apt looks here. The metapackage must then be left out.
  runner.SetDefault(100, "Listing... Done\n");
  if (c.aptHasMetapackage) {
    // The answer is tied to the exact command text. If the quoting or redirection in the code
    // changes, the default answer applies and the AptWithMetapackage row loses
    // linux-headers-amd64.
    runner.Answer("apt list -a 'linux-headers-amd64' 2>&1", 0, "linux-headers-amd64/stable\n");
  }
  // The entry already in the list must survive in front, which proves that the function appends
  // and does not clear or reorder what its caller collected.
  Lines packages = {"kept"};
  CollectRequiredPackages(packages);
  Lines expected = {"kept"};
  expected.insert(expected.end(), c.packages.begin(), c.packages.end());
  EXPECT_EQ(packages, expected);
}

constexpr std::uint32_t kYum = LV_USE_YUM_INSTALL;
constexpr std::uint32_t kApt = LV_USE_APT_INSTALL;

// The rows sit on the edges of the rules. 4.14.255 and 4.15.0 bracket the yum kernel version from
// which elfutils-libelf-devel is added, while apt on 6.9.0 does not get it. mokutil is added only
// if it is missing and Secure Boot is on. The CloudLinux flag overrides the rest: perl and mokutil
// are missing there, yet only dkms and the kernel package are wanted. Without a package tool no
// headers package is named.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequiredPackages,
    ::testing::Values(
        PackagesCase{"CloudLinuxWithoutDkms",
                     LV_NO_DKMS_CLOUD_LINUX | kYum,
                     "4.18.0-305.el8.x86_64",
                     false,
                     false,
                     true,
                     false,
                     {"dkms", "kernel-devel-4.18.0-305.el8.x86_64"}},
        PackagesCase{"Yum415",
                     kYum,
                     "4.15.0",
                     true,
                     true,
                     false,
                     false,
                     {"gcc", "make", "kernel-devel-4.15.0", "elfutils-libelf-devel", "bzip2"}},
        PackagesCase{"Yum414WithoutPerl",
                     kYum,
                     "4.14.255",
                     false,
                     true,
                     false,
                     false,
                     {"gcc", "make", "perl", "kernel-devel-4.14.255", "bzip2"}},
        PackagesCase{
            "AptWithMetapackage",
            kApt,
            "5.10.0-28-amd64",
            true,
            true,
            false,
            true,
            {"gcc", "make", "linux-headers-5.10.0-28-amd64", "linux-headers-amd64", "bzip2"}},
        PackagesCase{"AptWithoutMetapackage",
                     kApt,
                     "5.10.0-28-amd64",
                     true,
                     true,
                     false,
                     false,
                     {"gcc", "make", "linux-headers-5.10.0-28-amd64", "bzip2"}},
        PackagesCase{"SecureBootWithoutMokutil",
                     kApt,
                     "6.9.0",
                     true,
                     false,
                     true,
                     false,
                     {"gcc", "make", "linux-headers-6.9.0", "mokutil", "bzip2"}},
        PackagesCase{"SecureBootOffWithoutMokutil",
                     kApt,
                     "6.9.0",
                     true,
                     false,
                     false,
                     false,
                     {"gcc", "make", "linux-headers-6.9.0", "bzip2"}},
        PackagesCase{
            "NoPackageTool", 0, "6.9.0", true, true, false, false, {"gcc", "make", "bzip2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each failing row breaks one thing and leaves the others working, so the logged package name
// shows which check stopped the test. The order is build tree, gcc, make, perl, and the second
// window opens only after the first has ended with "Done".
TEST_F(BuildPrerequisites, TheBuildToolsTestStopsAtTheFirstMissingTool) {
  const std::string gccWindow = "Please wait while checking whether GCC is installed...";
  const std::string toolsWindow =
      "Please wait while checking whether all the required packages are installed...";
  struct Case {
    const char* name;
    bool buildTree;
    int gcc;  // the compile check's exit code
    int make;
    int perl;
    bool result;
    const char* logged;
    const char* shown;
    std::string windows;  // what is shown first: a failed check's window ends without "Done"
  } const cases[] = {
      {"no build tree", false, 0, 0, 0, false, "Required package 'gcc' missed",
       "that contains the kernel sources required for the installation.", gccWindow + "\nFailed"},
      {"no gcc", true, 127, 0, 0, false, "Required package 'gcc' missed",
       "GCC is not installed on the system. Please install it manually.\n", gccWindow + "\nGCC"},
      {"no make", true, 0, 127, 0, false, "Required package 'make' missed",
       "Package 'make' is not installed. Please install it manually.\n",
       gccWindow + "Done\n" + toolsWindow + "\nPackage"},
      {"no perl", true, 0, 0, 1, false, "Required package 'perl' missed",
       "Package 'perl' is not installed. Please install it manually.\n",
       gccWindow + "Done\n" + toolsWindow + "\nPackage"},
      {"all there", true, 0, 0, 0, true, "All required packages checked", "...Done\n",
       gccWindow + "Done\n" + toolsWindow + "Done\n"},
  };
  for (const Case& c : cases) {
    // The tree left by the previous row is removed first, so that a row without a build tree
    // really has none whatever the order of the table. The release in the path has to be the one
    // the fixture machine reports, since this test sets no release.
    std::filesystem::remove_all(dir_.File("lib/modules"));
    if (c.buildTree)
      std::filesystem::create_directories(dir_.File("lib/modules/5.10.0-28-amd64/build"));
    RecordingRunner runner;
    // The compile check is matched by a fragment because the rest of its command varies, while
    // make and perl are matched whole. In the first row gcc would answer 0, so the missing tree
    // alone makes that check fail.
    runner.AnswerContaining("gcc -c -I", c.gcc);
    runner.Answer("'make' --version", c.make);
    // The perl row answers 1 where the gcc and make rows answer 127: a tool counts as missing on a
    // plain failure too, and not just when the shell cannot find it.
    runner.Answer("'perl' --version", c.perl);
    testing::internal::CaptureStdout();
    EXPECT_EQ(CheckRequiredBuildTools(), c.result) << c.name;
    const std::string shown = testing::internal::GetCapturedStdout();
    // The colon in front and the newline behind pin the whole message, so a longer line that
    // merely contains the text does not pass.
    EXPECT_TRUE(Has(log_.Text(), std::string(":") + c.logged + "\n")) << c.name;
    EXPECT_TRUE(Has(shown, c.shown)) << c.name << ": " << shown;
    // The comparison covers the start of the output. A failed check gives the window text, a
    // newline and the first word of the error; a passed one gives "Done" on the same line. Output
    // shorter than expected fails the comparison and does not throw, because substr cuts the
    // length to what is there.
    EXPECT_EQ(shown.substr(0, c.windows.size()), c.windows) << c.name;
  }
}

// The rows follow the order of precedence: disable beats force, force beats experimental, and
// experimental needs the flag as well. When none of these settles it, the script decides, and here
// its answer is no. The last row shows that the flag without the experimental option is not
// enough.
TEST_F(BuildPrerequisites, TheFileProtectionDecisionFollowsOptionsTableAndScript) {
  struct Case {
    const char* name;
    int disable, force, experimental;
    std::uint32_t flags;
    bool enabled;
    Lines logged;
  } const cases[] = {
      {"disabled and forced",
       1,
       1,
       0,
       0,
       false,
       {"Fs guard build disabled by disable-fs-guard install option"}},
      {"forced", 0, 1, 1, 0, true, {"Fs guard build forced by force-fs-guard install option"}},
      {"experimental with the flag",
       0,
       0,
       1,
       LV_TRY_TO_BUILD_FSGUARD,
       true,
       {"Fs guard experimental mode build forced by def_config"}},
      {"experimental without the flag",
       0,
       0,
       1,
       0,
       false,
       {"Fs guard build disabled by def_config - try external script",
        "Fs guard build disabled by fsguard_linux_ctl.sh"}},
      {"nothing given",
       0,
       0,
       0,
       LV_TRY_TO_BUILD_FSGUARD,
       false,
       {"Fs guard build disabled by fsguard_linux_ctl.sh"}},
  };
  for (const Case& c : cases) {
    // The first decision is kept for the process, so it has to be dropped before each row;
    // otherwise all rows would get the answer of the first.
    ForgetFsguardDecision();
    // The comparisons turn the ints of the table into bools, since an int variable inside braces
    // would be a narrowing conversion.
    const FsguardBuildOptions options{c.disable != 0, c.force != 0, c.experimental != 0};
    Detected("x", c.flags);
    // A log of its own for each row keeps a line written for an earlier row from satisfying this
    // one; the line naming the script is expected in two rows.
    test_support::CapturedLog log;
    EXPECT_EQ(IsFsguardBuildEnabled(options), c.enabled) << c.name;
    for (const std::string& line : c.logged) {
      EXPECT_TRUE(Has(log.Text(), ":" + line + "\n")) << c.name << ": " << line;
    }
    // These options alone would give the other answer. After the first row, which is disabled,
    // they are force without disable, so a fresh decision would be true; getting false again
    // proves that the kept answer is used.
    const FsguardBuildOptions opposite{c.enabled, !c.enabled, false};
    EXPECT_EQ(IsFsguardBuildEnabled(opposite), c.enabled) << c.name << ": the first answer holds";
  }
}

// The toolset is found in two steps: rpm names the package that owns the kernel directory, and for
// a UEK owner the requirements of the matching devel package are searched. The line with "x" in
// place of the number is passed over, and the next fitting line is returned whole, with its ">=
// 12".
TEST_F(BuildPrerequisites, AUekHeadersPackageNamesItsGccToolset) {
  const std::string release = "5.15.0-200.el8uek.x86_64";
  Release(release);
  Detected("oraclelinuxserver8", LV_USE_YUM_INSTALL, release);
  const std::string tree = dir_.File("lib/modules/" + release + "/kernel/kernel");
  std::filesystem::create_directories(tree);
  RecordingRunner runner;
  runner.Answer("rpm -q --qf %{NAME} -f '" + tree + "' 2>/dev/null", 0, "kernel-uek-core");
  runner.Answer("rpm -qR 'kernel-uek-devel-" + release + "'", 0,
                "/bin/sh\ngcc-toolset-x-gcc\ngcc-toolset-12-gcc >= 12\nelfutils-libelf-devel\n");
  EXPECT_EQ(FindRequiredGccToolset(), "gcc-toolset-12-gcc >= 12");
  EXPECT_TRUE(Has(log_.Text(), ":Found required gcc-toolset gcc-toolset-12-gcc >= 12\n"));

  Detected("rhel8", LV_USE_YUM_INSTALL, release);
  runner.Answer("rpm -q --qf %{NAME} -f '" + tree + "' 2>/dev/null", 0, "kernel-core");
  // The runner still holds the calls of the first half, so the count is taken just before the
  // second lookup and only the difference is judged.
  const std::size_t calls = runner.Lines().size();
  EXPECT_EQ(FindRequiredGccToolset(), "");
  EXPECT_EQ(runner.Lines().size(), calls + 1) << "only the owner query, no rpm -qR";
}

// Only the major number counts. "8.5.0" gives 8, which differs from 12, so the result is the
// requirement cut to "gcc-toolset-12"; "12.2.1" and the short form "12" both equal 12 and give an
// empty result. The last two rows are not valid requirements, so they too give an empty result
// although the compiler differs.
TEST_F(BuildPrerequisites, TheToolsetIsUsedOnlyWhenTheSystemCompilerDiffers) {
  struct Case {
    const char* dumpversion;
    const char* requirement;
    const char* toolset;
  } const cases[] = {
      {"8.5.0\n", "gcc-toolset-12-gcc", "gcc-toolset-12"},
      {"12.2.1\n", "gcc-toolset-12-gcc", ""},
      {"12\n", "gcc-toolset-12-gcc >= 12", ""},
      {"8.5.0\n", "gcc-toolset-1x-gcc", ""},
      {"8.5.0\n", "gcc-toolset-12", ""},
  };
  for (const Case& c : cases) {
    RecordingRunner runner;
    runner.Answer("gcc -dumpversion", 0, c.dumpversion);
    EXPECT_EQ(GetRequiredGccToolset(c.requirement), c.toolset) << c.requirement;
  }
  EXPECT_TRUE(Has(log_.Text(), ":System gcc ver 8, required gcc toolset gcc-toolset-12\n"));
}

// The prefix must open the text and "-gcc" must follow the digits; what comes after that, such as
// "-c++" or " >= 12", is ignored. No digits at all, as in "gcc-toolset--gcc", or a letter among
// them, as in "1a", makes the text no requirement.
TEST(GccToolsetRequirement, DigitsBetweenThePrefixAndTheLastGcc) {
  struct Case {
    const char* text;
    bool requirement;
  } const cases[] = {{"gcc-toolset-12-gcc", true},       {"gcc-toolset-9-gcc-c++", true},
                     {"gcc-toolset-12-gcc >= 12", true}, {"gcc-toolset-12-binutils", false},
                     {"gcc-toolset--gcc", false},        {"gcc-toolset-1a-gcc", false},
                     {"xgcc-toolset-12-gcc", false},     {"", false}};
  for (const Case& c : cases) EXPECT_EQ(IsGccToolsetRequirement(c.text), c.requirement) << c.text;
}

class DkmsBuildLog : public KmodTest::Machine {
 protected:
  // The base set-up comes first because the redirection builds on it. The file's content holds
  // neither marker: it just has to exist, and what grep finds in it is decided by the runner's
  // answers.
  void SetUp() override {
    Machine::SetUp();
    PointAt(Common::SystemPath::kDkmsTree, "dkms");
    test_support::WriteFileText(log_path_, "make output\n");
  }
  // This must equal the command the code runs character for character, since the runner matches on
  // it and the log is compared with it.
  std::string Grep(const char* marker) const {
    return std::string("LANG=C grep '") + marker + "' '" + log_path_ + "' 2>/dev/null";
  }
  // The module and version in this path are the ones the tests pass in. dir_ belongs to the base
  // class and is therefore constructed before this initialiser uses it.
  const std::string log_path_ = dir_.File("dkms/blkshot26/1.0.1/build/make.log");
};

constexpr char kDiffers[] = "the compiler differs from the one used to build the kernel";
constexpr char kBuiltBy[] = "The kernel was built by:";

// A message needs both markers, a compiler name behind the second one, and a gcc that runs; each
// later row takes one of these away and expects an empty string. The compiler named is the one
// from the build log, 8.5.0, and not the 12.2.0 that the system's gcc reports.
TEST_F(DkmsBuildLog, TheCompilerThatBuiltTheKernelIsNamed) {
  struct Case {
    const char* name;
    int firstStatus;
    const char* builtBy;
    int gccStatus;
    std::string message;
  } const cases[] = {
      {"both markers", 0, "  The kernel was built by: gcc (GCC) 8.5.0 20210514\n", 0,
       "The compiler on the system differs from the compiler that built the kernel. To resolve "
       "the issue, update the compiler on the system to gcc (GCC) 8.5.0 20210514, and then "
       "repeat the installation.\n"},
      {"first marker missing", 1, "The kernel was built by: gcc 8\n", 0, ""},
      {"second marker missing", 0, "", 0, ""},
      {"marker alone", 0, "The kernel was built by:\n", 0, ""},
      {"no gcc", 0, "The kernel was built by: gcc 8\n", 127, ""},
  };
  for (const Case& c : cases) {
    RecordingRunner runner;
    runner.Answer(Grep(kDiffers), c.firstStatus, std::string("warning: ") + kDiffers + "\n");
    // An empty text stands for a marker that was not found, so it goes with status 1, as grep
    // reports no match. The "marker alone" row differs: grep succeeds, but nothing is left once
    // the marker is cut off.
    runner.Answer(Grep(kBuiltBy), *c.builtBy != '\0' ? 0 : 1, c.builtBy);
    runner.Answer("LANG=C gcc --version | grep gcc 2>/dev/null", c.gccStatus, "gcc (GCC) 12.2.0\n");
    EXPECT_EQ(GetDkmsBuildErrorMessage("blkshot26", "1.0.1"), c.message) << c.name;
  }
  EXPECT_TRUE(Has(log_.Text(), ":Try to get error message from file: " + log_path_ + "\n"));
  // The logged output is already reduced: the leading blanks, the marker and the line end are
  // gone, and just the compiler's name remains.
  EXPECT_TRUE(Has(log_.Text(), ":Execute command: " + Grep(kBuiltBy) +
                                   "  and the output is gcc (GCC) 8.5.0 20210514\n"));
}

// The set-up writes a log for version 1.0.1, so 2.0 has none. The empty call list shows that the
// file is looked for before any grep is started.
TEST_F(DkmsBuildLog, WithoutABuildLogThereIsNothingToExplain) {
  RecordingRunner runner;
  EXPECT_EQ(GetDkmsBuildErrorMessage("blkshot26", "2.0"), "");
  EXPECT_TRUE(runner.Lines().empty());
  EXPECT_TRUE(Has(log_.Text(),
                  ":" + dir_.File("dkms/blkshot26/2.0/build/make.log") + " does not exists\n"));
}

// The first two numbers of the release are compared with the one listed for the system: for rhel7
// that is 3.10, so 4.18 is not standard. An id without an entry, such as rhel9 or the empty one,
// counts as standard, with a different log line.
TEST_F(BuildPrerequisites, OnlyAListedDistributionWithAnotherKernelIsNonStandard) {
  struct Case {
    const char* id;
    const char* release;
    bool standard;
    const char* logged;
  } const cases[] = {
      {"rhel7", "3.10.0-1160.el7.x86_64", true, "OS rhel7-3.10 - blkshot should be compiled"},
      {"rhel7", "4.18.0-305.el8.x86_64", false,
       "OS rhel7 with kernel 4.18 was detected, but for this OS kernel should be 3.10"},
      {"rhel5", "2.6.18-398.el5", true, "OS rhel5-2.6 - blkshot should be compiled"},
      {"rhel9", "5.14.0-284.el9", true, "Detected rhel9-5.14 - blkshot should be compiled"},
      {"", "5.14.0-284.el9", true, "Unknown OS found - blkshot should be compiled"},
  };
  for (const Case& c : cases) {
    Release(c.release);
    Detected(c.id, 0);
    EXPECT_EQ(IsStandardKernelForOs(), c.standard) << c.id << " " << c.release;
    EXPECT_TRUE(Has(log_.Text(), std::string(":") + c.logged + "\n")) << c.logged;
  }
}

// The two answers are independent. The base version is what stands before ".el", so
// "3.10.0-1160.el7uek" has the base 3.10.0-1160 although it is no EL release, while the suffix in
// "el5PAE" is accepted. Without ".el" the base is empty, even for 5.10.0-28-amd64, which has a
// build number.
TEST(KernelReleases, ElReleasesAndBaseVersions) {
  struct Case {
    const char* release;
    bool el;
    const char* base;
  } const cases[] = {
      {"4.18.0-348.el8.x86_64", true, "4.18.0-348"},
      {"3.10.0-1160.el7.x86_64", true, "3.10.0-1160"},
      {"3.10.0-1160.el7uek", false, "3.10.0-1160"},
      {"2.6.32-754.el6.x86_64", true, "2.6.32-754"},
      {"2.6.18-398.el5PAE", true, "2.6.18-398"},
      {"5.10.0-28-amd64", false, ""},
      {"6.9.0", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsElKernelRelease(c.release), c.el) << c.release;
    EXPECT_EQ(GetKernelBaseVersion(c.release), c.base) << c.release;
  }
  EXPECT_FALSE(IsElKernelRelease(nullptr));
}

}  // namespace
