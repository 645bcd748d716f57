// The system-configuration warning against path fixtures and scripted commands: the known
// kernel problems, device nodes, the UTF-8 module, the kernel's compiler, swap in a file
// and the warning's text unattended and on screen.
#include "setup/entry/system_warnings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run/detect/system_detect.h"
#include "run/detect/system_detect_override.h"
#include "support/captured_log.h"
#include "support/checks_machine.h"
#include "support/scoped_env.h"
#include "support/scripted_operator.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::CapturedLog;
using test_support::WriteFileText;

class Machine : public test_support::ChecksMachine {};

struct KernelCase {
  const char* name;
  const char* release;
  // When true the test creates the "efi" directory, which is how the checks tell a UEFI machine
  // from a BIOS one.
  bool uefi;
  std::vector<const char*> reports;  // the named strings of the findings, in order
};

// The parameter comes in through WithParamInterface because Machine is already a gtest fixture,
// and TestWithParam would add a second Test base.
class KnownKernelProblems : public Machine, public ::testing::WithParamInterface<KernelCase> {};

// The number of findings is asserted first, since the loop uses the same index for both lists.
// Only the link inside a finding is compared, so the wording around it may change freely.
TEST_P(KnownKernelProblems, AreFoundByReleaseInTheOrderOfTheTests) {
  if (GetParam().uefi) fs::create_directories(dir_.File("efi"));
  const std::vector<std::string> findings = CheckKnownKernelProblems(GetParam().release);
  ASSERT_EQ(findings.size(), GetParam().reports.size());
  for (std::size_t i = 0; i < findings.size(); ++i) {
    EXPECT_NE(
        findings[i].find(std::string("https://kb.tolvane.example/kernel/") + GetParam().reports[i]),
        std::string::npos)
        << findings[i];
  }
}

// The cases sit close to the limits of the tests. Builds 128 and 164 are in the reported range and
// 194 is not, 862.2.1 is reported on UEFI while 862.3.3 is not, and the uek release must match
// down to 118.14.2. The Debian case has UEFI as well, so UEFI alone is no finding.
INSTANTIATE_TEST_SUITE_P(
    Cases, KnownKernelProblems,
    ::testing::Values(
        KernelCase{"EarlyAndRange", "2.6.18-164.2.1.el5", false, {"2.6.18-early", "2.6.18-128"}},
        KernelCase{"Build164Alone", "2.6.18-164.el5", false, {"2.6.18-128"}},
        KernelCase{"Build164Minor1", "2.6.18-164.1.1.el5", false, {"2.6.18-128"}},
        KernelCase{"Build128", "2.6.18-128.el5", false, {"2.6.18-early", "2.6.18-128"}},
        KernelCase{"Build194", "2.6.18-194.el5", false, {}},
        KernelCase{"Rhel6First", "2.6.32-71.el6.x86_64", false, {"2.6.32-snapshots"}},
        KernelCase{"Rhel6Later", "2.6.32-279.el6.x86_64", false, {}},
        KernelCase{"Rhel7_514", "3.10.0-514.21.2.el7.x86_64", false, {"3.10.0-514.21.2"}},
        KernelCase{"Rhel7_862Uefi", "3.10.0-862.el7.x86_64", true, {"3.10.0-862-uefi"}},
        KernelCase{"Rhel7_862Bios", "3.10.0-862.el7.x86_64", false, {}},
        KernelCase{"Rhel7_862_2_1", "3.10.0-862.2.1.el7.x86_64", true, {"3.10.0-862-uefi"}},
        KernelCase{"Rhel7_862_3", "3.10.0-862.3.3.el7.x86_64", true, {}},
        KernelCase{"Uek", "3.8.13-118.14.2.el6uek.x86_64", false, {"uek-3.8.13"}},
        KernelCase{"UekOther", "3.8.13-118.14.1.el6uek.x86_64", false, {}},
        KernelCase{"Debian", "6.1.0-18-amd64", true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Four devices are listed, but only two links exist in the dev directory. sda and sdb have no node
// and are reported as missing, while sda1 should be 8,1 and turns out to be 1,3, a conflict. dm-0
// has wrong numbers too but is passed over, as its name does not start with sd.
TEST_F(Machine, ListedDevicesMissingOrDifferentInDevAreFound) {
  WriteFileText(dir_.File("partitions"),
                "major minor  #blocks  name\n\n"
                "   8        0   41943040 sda\n"
                "   8        1    1048576 sda1\n"
                "   8       16   20971520 sdb\n"
                " 253        0   39843840 dm-0\n");
  fs::create_directories(dir_.File("dev"));
  // A link to /dev/null gives a node with known wrong numbers without the rights mknod needs. The
  // check has to follow the link, as the numbers it reports are those of the target.
  fs::create_symlink("/dev/null", dir_.File("dev/sda1"));  // character device 1,3
  fs::create_symlink("/dev/null", dir_.File("dev/dm-0"));
  // Both groups come back in one string, missing devices first, and each group begins with a line
  // feed of its own. That line feed shows up again in the joined warning.
  EXPECT_EQ(CheckDeviceNodes(),
            "\nThe following devices from '/proc/partitions' are missing from '/dev' and will be "
            "created automatically:sda(8,0)\nsdb(8,16)\n"
            "\nThe following devices from '/proc/partitions' conflict with the same devices from "
            "'/dev':sda1(8,1) -> " +
                dir_.File("dev/sda1") + "(1,3)\n");
  WriteFileText(dir_.File("partitions"), "major minor  #blocks  name\n\n 253 0 1 dm-0\n");
  EXPECT_EQ(CheckDeviceNodes(), "") << "only sd devices count";
  // Without a partition table there is nothing to compare, and the check stays silent instead of
  // failing.
  fs::remove(dir_.File("partitions"));
  EXPECT_EQ(CheckDeviceNodes(), "");
}

struct Utf8Case {
  const char* name;
  bool flag;
  // The exit status of lsb_release; 127 is what a shell returns for a command it cannot find.
  int lsbStatus;
  const char* lsbOutput;
  const char* module;  // present in kernel/fs/nls, or null
  bool finding;
};

class Utf8Module : public Machine, public ::testing::WithParamInterface<Utf8Case> {};

// Two versions are in play: SetRelease gives the kernel's, while the scripted lsb_release answer
// gives the distribution's. The distribution's decides whether the module is looked for at all.
TEST_P(Utf8Module, IsLookedForOnNewerReleasesWithTheFlag) {
  SetDefConfigFlagsForTesting(GetParam().flag ? LV_UTF8_CHECK : 0);
  SetRelease("5.4.0-42-generic");
  // With a null module nothing is written, so the search finds no file.
  if (GetParam().module != nullptr) {
    WriteFileText(Modules(std::string("kernel/fs/nls/") + GetParam().module), "");
  }
  runner_.Answer("lsb_release -r", GetParam().lsbStatus, GetParam().lsbOutput);
  EXPECT_EQ(CheckUtf8Module(), GetParam().finding ? "The utf8 kernel module is missing." : "");
}

// The limit lies between 12.3, which is not checked, and 12.4, which is. A compressed
// nls_utf8.ko.xz counts as present. Without the flag or without an answer from lsb_release a
// missing module is not reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Module,
    ::testing::Values(Utf8Case{"Missing", true, 0, "Release:\t20.04\n", nullptr, true},
                      Utf8Case{"Present", true, 0, "Release:\t20.04\n", "nls_utf8.ko", false},
                      Utf8Case{"Compressed", true, 0, "Release:\t20.04\n", "nls_utf8.ko.xz", false},
                      Utf8Case{"NoFlag", false, 0, "Release:\t20.04\n", nullptr, false},
                      Utf8Case{"Release12_3", true, 0, "Release:\t12.3\n", nullptr, false},
                      Utf8Case{"Release12_4", true, 0, "Release:\t12.4\n", nullptr, true},
                      Utf8Case{"NoAnswer", true, 127, "", nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct CompilerCase {
  const char* name;
  // The package name rpm gives as the owner of the kernel's module directory.
  const char* owner;
  const char* gccOutput;
  // The whole finding, or an empty string when none is expected.
  const char* expected;
};

class KernelCompiler : public Machine, public ::testing::WithParamInterface<CompilerCase> {};

// Three sources meet here: rpm names the package that owns the module directory, the version file
// names the compiler the kernel was built with, and "gcc -v" names the installed one. The release
// and the version file are the same in all cases, so only the owner and the gcc output vary.
TEST_P(KernelCompiler, OfKernelLtAndMlMustBeTheInstalledOne) {
  SetDefConfigFlagsForTesting(LV_USE_YUM_INSTALL);
  SetRelease("5.4.277-1.el7.elrepo.x86_64");
  // This path is also part of the scripted rpm command below, so the two must agree to the letter
  // for the answer to be found.
  const std::string owned = Modules("kernel/kernel");
  fs::create_directories(owned);
  WriteFileText(dir_.File("version"),
                "Linux version 5.4.277-1.el7.elrepo.x86_64 (mockbuild@Build64R7) (gcc version "
                "4.8.5 20150623 (Red Hat 4.8.5-44) (GCC)) #1 SMP\n");
  runner_.Answer("rpm -q --qf %{NAME} -f '" + owned + "' 2>/dev/null", 0, GetParam().owner);
  runner_.Answer("gcc -v 2>&1", 0, GetParam().gccOutput);
  EXPECT_EQ(CheckKernelCompilerMatch(), GetParam().expected);
}

// The versions are compared as text cut out after "gcc version ", 9.3.1 against 4.8.5 in the first
// case. If gcc is not installed its version is empty, which differs too and is shown as '' in the
// finding. In the last case the versions differ as well, but kernel-core is not one of the
// packages this check applies to.
INSTANTIATE_TEST_SUITE_P(
    Cases, KernelCompiler,
    ::testing::Values(
        CompilerCase{"Differs", "kernel-lt",
                     "Using built-in specs.\ngcc version 9.3.1 20200408 (Red Hat 9.3.1-2) (GCC)\n",
                     "Your GCC version '9.3.1' is different from the GCC version '4.8.5' required "
                     "by kernel. Kernel modules build can fail."},
        CompilerCase{"Same", "kernel-ml", "gcc version 4.8.5 20150623 (Red Hat 4.8.5-44) (GCC)\n",
                     ""},
        CompilerCase{"NoGcc", "kernel-ml", "bash: gcc: command not found\n",
                     "Your GCC version '' is different from the GCC version '4.8.5' required by "
                     "kernel. Kernel modules build can fail."},
        CompilerCase{"PlainKernel", "kernel-core", "gcc version 9.3.1 (GCC)\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct SwapCase {
  const char* name;
  const char* swaps;
  const char* release;
  const char* header;  // blk_types.h of the build tree, or null
  bool finding;
};

class SwapFile : public Machine, public ::testing::WithParamInterface<SwapCase> {};

// Only the presence of a finding is compared, not its text. Without a header to write, the build
// tree has no blk_types.h, and the check has to decide from the release alone.
TEST_P(SwapFile, IsWarnedAboutWhenTheKernelLacksTheSwapFlag) {
  WriteFileText(dir_.File("swaps"), GetParam().swaps);
  SetRelease(GetParam().release);
  if (GetParam().header != nullptr) {
    WriteFileText(Modules("build/include/linux/blk_types.h"), GetParam().header);
  }
  EXPECT_EQ(CheckSwapFileSupport().empty(), !GetParam().finding);
}

// The column titles in the layout of /proc/swaps. That first line must not be taken for a swap
// area, which the HeaderOnly case below checks with a shorter title line.
constexpr const char* kSwapHeader = "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, SwapFile,
    ::testing::Values(SwapCase{"FileOnOldKernel", "Filename Type\n/swapfile file 1 0 -2\n",
                               "2.6.32-754.el6", nullptr, true},
                      SwapCase{"LogicalVolume", "Filename Type\n/dev/dm-1 partition 1 0 -2\n",
                               "2.6.32-754.el6", nullptr, false},
                      SwapCase{"FileWithoutFlag", "Filename Type\n/swapfile file 1 0 -2\n",
                               "4.18.0-80.el8", "#define REQ_SYNC 1\n", true},
                      SwapCase{"FileWithFlag", "Filename Type\n/swapfile file 1 0 -2\n",
                               "4.18.0-80.el8", "#define REQ_SWAP (1 << 9)\n", false},
                      SwapCase{"FileWithoutHeader", "Filename Type\n/swapfile file 1 0 -2\n",
                               "4.18.0-80.el8", nullptr, false},
                      SwapCase{"NotBelowDev", "Filename Type\n/var/swap partition 1 0 -2\n",
                               "2.6.18-8.el5", nullptr, true},
                      SwapCase{"HeaderOnly", "Filename Type\n", "2.6.32-754.el6", nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Sets up one finding each from three checks, so that their order in the list can be seen: kernel,
// devices, swap. Release 2.6.18-164.el5 is chosen from the cases above because it gives exactly
// one kernel finding, which makes element 0 the complete list.
TEST_F(Machine, TheWarningListsEveryFindingAndIsPrintedAndLoggedUnattended) {
  SetRelease("2.6.18-164.el5");
  WriteFileText(dir_.File("swaps"), std::string(kSwapHeader) + "/swapfile file 1 0 -2\n");
  WriteFileText(dir_.File("partitions"), "major minor  #blocks  name\n\n 8 0 10 sda\n");
  CapturedLog log;
  testing::internal::CaptureStdout();
  ShowSystemWarnings();
  const std::string out = testing::internal::GetCapturedStdout();
  // Each finding gets "* " in front and a line feed behind. The device finding has line feeds of
  // its own at both ends, which explains the break right after its "* " and the empty line after
  // it.
  const std::string text =
      "The following issues have been detected in the system configuration:\n\n"
      "* " +
      CheckKnownKernelProblems("2.6.18-164.el5")[0] +
      "\n"
      "* \nThe following devices from '/proc/partitions' are missing from '/dev' and will be "
      "created automatically:sda(8,0)\n\n"
      "* " +
      CheckSwapFileSupport() + "\n";
  EXPECT_EQ(out, "Warning\n" + text);
  // The trace log keeps one entry a line: the line breaks within are written escaped.
  std::string logged;
  // The final line feed of the text is left out, since the log entry ends there with a real one.
  // Each line feed before it must appear as a backslash and an n.
  for (char c : text.substr(0, text.size() - 1)) {
    logged += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  EXPECT_NE(log.Text().find(":Warning:" + logged + "\n"), std::string::npos) << log.Text();
}

// On screen the list is one question with "OK" in a box as wide as the screen allows.
TEST_F(Machine, TheWarningOnScreenIsAWideTextWithOK) {
  SetRelease("2.6.18-164.el5");
  test_support::ScriptedOperator op;
  ShowSystemWarnings();
  // Asserted rather than expected, because the next line reads element 0.
  ASSERT_EQ(op.Questions().size(), 1u);
  const Setup::Question question = op.Questions()[0];
  EXPECT_EQ(question.title, "Warning");
  // The list is collected a second time for the comparison, so collecting must give the same text
  // when repeated.
  EXPECT_EQ(question.text, CollectSystemWarnings().empty()
                               ? ""
                               : "The following issues have been detected in the system "
                                 "configuration:\n\n" +
                                     CollectSystemWarnings());
  EXPECT_EQ(question.buttons, (std::vector<std::string>{"OK"}));
  EXPECT_EQ(question.layout, Setup::Layout::kWideText);
  // The question carries its own unattended form, title line and text for standard output, the
  // same shape the previous test reads from the console.
  EXPECT_EQ(question.unattended.notice, "Warning\n" + question.text);
  EXPECT_EQ(question.unattended.stream, Setup::Stream::kOutput);
}

// Not even the title or the introduction may appear when there are no findings. The test picks a
// release without known problems and adds neither a partition table nor a swap list.
TEST_F(Machine, AnEmptyListShowsAndLogsNothing) {
  SetRelease("6.1.0-18-amd64");
  CapturedLog log;
  testing::internal::CaptureStdout();
  ShowSystemWarnings();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(log.Text(), "");
  EXPECT_EQ(CollectSystemWarnings(), "");
}

}  // namespace
