// Distribution detection: the table's text format, the shipped table matched against
// release files of a fixture root (the detection root of the system-path table), the
// fallbacks by package tool, and the kernel facts of the record.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "run/detect/system_detect.h"
#include "run/detect/system_detect_override.h"
#include "run/util/data_file.h"
#include "support/captured_log.h"
#include "support/fake_machine.h"
#include "support/recording_runner.h"
#include "support/run_reset.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using Common::SystemPath;
using test_support::ReadFileText;
using test_support::ScopedSystemPath;
using test_support::TempDir;
using test_support::WriteFileText;

// Lines of a trace log without their time stamps.
std::vector<std::string> LogTexts(const std::string& log) {
  // The last line may lack its newline, so a missing '\n' is taken as the end of the log. An empty
  // log gives no lines at all.
  std::vector<std::string> texts;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    // The search for the colon starts at offset 20, past the colons inside the time stamp. With
    // none from there on, as in a line shorter than that, the line is kept whole; otherwise the
    // text is what follows that colon, and later colons stay in it.
    const std::size_t colon = line.find(':', 20);
    texts.push_back(colon == std::string::npos ? line : line.substr(colon + 1));
    start = end + 1;
  }
  return texts;
}

// Compares whole lines after the stamp is cut off, so a text that is merely part of a longer line
// does not count as logged.
bool Logged(const std::string& log, const std::string& text) {
  for (const std::string& line : LogTexts(log)) {
    if (line == text) return true;
  }
  return false;
}

// Each input line tries one rule of the parser: leading and trailing blanks are dropped, the case
// of keys and flag names does not matter, and ',' and '|' both separate flags. Lines without a dot
// in the key or without '=' make no entry.
TEST(DefConfigFormat, ReadsKeysFlagsAndIgnoresWhatItCannotUse) {
  TempDir dir;
  WriteFileText(dir.File("table"),
                "# a comment\r\n"
                "\t  a.file=/etc/a-release\r\n"
                "a.substr=  Alpha Linux \t\r\n"
                "a.FLAGS=lv_manual,lv_use_apt_install\r\n"
                "b.flags =LV_MANUAL\r\n"
                "c.file=\r\n"
                "nodot=x\r\n"
                "no equals sign\r\n"
                "d.flags=LV_MANUAL | LV_VIRTUOZZO\n"
                "d.flags=LV_DEFAULT|LV_NO_OSTREL\n"
                "d.other=ignored\n");
  // The list starts with an entry of its own to show that reading appends: "z" stays in front and
  // a, b and d follow in the order of the file, which makes four.
  std::vector<DefConfigEntry> entries = {{"z", "/z", "", 1}};
  ASSERT_TRUE(ReadDefConfig(dir.File("table").c_str(), entries));
  ASSERT_EQ(entries.size(), 4u) << "c has only an empty value, so no entry";
  EXPECT_EQ(entries[0].id, "z");
  EXPECT_EQ(entries[1].id, "a");
  EXPECT_EQ(entries[1].file, "/etc/a-release");
  EXPECT_EQ(entries[1].substr, "Alpha Linux");
  EXPECT_EQ(entries[1].flags, LV_MANUAL | LV_USE_APT_INSTALL);
  EXPECT_EQ(entries[2].id, "b") << "a blank before '=' still makes the entry";
  EXPECT_EQ(entries[2].flags, 0u) << "but sets nothing";
  EXPECT_EQ(entries[3].id, "d");
  EXPECT_EQ(entries[3].flags, LV_NO_OSTREL) << "the second flags line replaces the first";
  // A table that cannot be opened gives false and leaves the entries already in the list as they
  // were.
  EXPECT_FALSE(ReadDefConfig(dir.File("missing").c_str(), entries));
  EXPECT_EQ(entries.size(), 4u);
}

// Runs detection against files below a temporary root instead of the machine's own. Members are
// built in the order of declaration and destroyed in reverse, so the run is reset before the paths
// are redirected, and the log capture ends first.
class Detection : public ::testing::Test {
 protected:
  // Detects with the shipped table below a root holding `files`.
  const SystemInfo& Detect(const std::map<std::string, std::string>& files) {
    // The keys are absolute paths as on a real machine; substr(1) drops the leading slash, so
    // "/etc/issue" is written as "etc/issue" below the root. An empty key would make substr throw.
    for (const auto& [path, text] : files) WriteFileText(root_.File(path.substr(1)), text);
    return DetectSystem();
  }

  test_support::FreshRun run_;
  // The empty name stands for the root directory itself. The kernel release is read from the file
  // "uname" in it, which a test must write before it detects if it wants to check the kernel
  // facts.
  test_support::FakeMachine root_{{SystemPath::kDetectRoot, ""},
                                  {SystemPath::kUnameRelease, "uname"}};
  // Must be declared before tempPath_, whose initializer takes its path.
  TempDir temp_;
  ScopedSystemPath tempPath_{SystemPath::kDefaultTempDir, temp_.path()};
  test_support::CapturedLog log_;
};

// One machine: the files that exist on it, and the id and flags that detection must give for them.
// The name becomes part of the test's name, so it must be unique and hold no blanks or
// punctuation.
struct DistributionCase {
  const char* name;
  std::map<std::string, std::string> files;
  const char* id;
  std::uint32_t flags;
};

// Every case gets a new fixture and with it a new run, root and log. That matters because
// DetectSystem keeps its first result for the rest of a run.
class ShippedTable : public Detection, public ::testing::WithParamInterface<DistributionCase> {};

TEST_P(ShippedTable, TheFirstMatchingEntryGivesIdAndFlags) {
  const DistributionCase& c = GetParam();
  const SystemInfo& info = Detect(c.files);
  EXPECT_EQ(info.systemId, c.id);
  EXPECT_EQ(info.flags, c.flags) << std::hex << info.flags;
  // The log shows the flags as a signed decimal number, hence the cast to int: 0x406, for example,
  // is logged as "flags = 1030".
  EXPECT_TRUE(Logged(log_.Text(), std::string(c.id) + " system detected, flags = " +
                                      std::to_string(static_cast<int>(c.flags))))
      << log_.Text();
  EXPECT_STREQ(GetDetectedSystemName(), c.id);
  // The flag query takes its answer from the record that was just filled, so one flag tested
  // through it must agree with the expected mask, set or not.
  EXPECT_EQ(TestDefConfigFlag(LV_USE_YUM_INSTALL), (c.flags & LV_USE_YUM_INSTALL) != 0);
}

constexpr std::uint32_t kUbuntuFlags =
    LV_TUNE_CJK_TERMINAL | LV_CHECK_32BIT_PAM | LV_DKMS_NO_CLEAN_KERNEL | LV_DEEP_RPMDB_CHECK |
    LV_UTF8_CHECK | LV_USE_APT_INSTALL | LV_INSTALL_JAVA8_FOR_TMS_VIA_APT;

// Several cases hold files that more than one entry could claim, so they pin the order of the
// table: Ubuntu also has Debian's version file and yet must give "ubuntu22". The last four have no
// release file and fall back to the package tool found; with both apt-get and yum there, apt-get
// wins, and with no tool the flags are 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShippedTable,
    ::testing::Values(
        DistributionCase{"CloudLinux79",
                         {{"/etc/redhat-release", "CloudLinux release 7.9 (Boris Yegorov)\n"}},
                         "cloudlinux7_rh",
                         LV_USE_YUM_INSTALL | LV_INSTALL_JAVA8_FOR_TMS_VIA_YUM |
                             LV_TRY_TO_BUILD_FSGUARD | LV_NO_DKMS_CLOUD_LINUX},
        DistributionCase{
            "Ubuntu22",
            {{"/etc/os-release", "NAME=\"Ubuntu\"\nPRETTY_NAME=\"Ubuntu 22.04.3 LTS\"\n"},
             {"/etc/debian_version", "bookworm/sid\n"},
             {"/etc/issue", "Ubuntu 22.04.3 LTS \\n \\l\n"}},
            "ubuntu22",
            kUbuntuFlags},
        DistributionCase{
            "Debian12",
            {{"/etc/issue", "Debian GNU/Linux 12 \\n \\l\n"}, {"/etc/debian_version", "12.11\n"}},
            "deb",
            32771},
        DistributionCase{
            "Debian11",
            {{"/etc/issue", "Debian GNU/Linux 11 \\n \\l\n"}, {"/etc/debian_version", "11.9\n"}},
            "deb11",
            LV_MANUAL | LV_BROKEN_AUTOINSTALL | LV_USE_APT_INSTALL | LV_DEBIAN11_LINUX},
        DistributionCase{"VirtuozzoSkipsTheDefaultToken",
                         {{"/etc/virtuozzo-release", "Virtuozzo release 7.5.3\n"}},
                         "virtuozzo",
                         0x406},
        DistributionCase{"OracleUekThroughProcVersion",
                         {{"/proc/version", "Linux version 5.4.17-2136.307.3.1.el7uek.x86_64\n"},
                          {"/etc/redhat-release", "Red Hat Enterprise Linux Server release 7.9\n"}},
                         "oraclelinuxserver7",
                         LV_USE_YUM_INSTALL | LV_INSTALL_JAVA8_FOR_TMS_VIA_YUM},
        DistributionCase{"Rhel8",
                         {{"/etc/redhat-release", "Rocky Linux release 8.9 (Green)\n"}},
                         "rhel8",
                         LV_USE_YUM_INSTALL | LV_INSTALL_JAVA8_FOR_TMS_VIA_YUM},
        DistributionCase{"DnfOnly", {{"/usr/bin/dnf", ""}}, "unknown-rpm", 0x400},
        DistributionCase{"AptBeforeYum",
                         {{"/usr/bin/yum", ""}, {"/usr/bin/apt-get", ""}},
                         "unknown-deb",
                         LV_USE_APT_INSTALL},
        DistributionCase{
            "Zypper", {{"/usr/bin/zypper", ""}}, "unknown-zypper", LV_USE_ZYPPER_INSTALL},
        DistributionCase{"NoTool", {}, "unknown", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Pins the size and both ends of the table, since the first match wins and a moved or lost entry
// can change what a machine is taken for.
TEST_F(Detection, TheShippedTableHas67EntriesInCrLfLines) {
  const std::string path = ExtractResourceFile(temp_.path(), "def_config", nullptr);
  const std::string text = ReadFileText(path);
  std::vector<DefConfigEntry> entries;
  ASSERT_TRUE(ReadDefConfig(path.c_str(), entries));
  EXPECT_EQ(entries.size(), 67u);
  EXPECT_EQ(entries.front().id, "vzlinux");
  EXPECT_EQ(entries.back().id, "mint");
  std::size_t lines = 0;
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    ++lines;
    // The check on at comes first because a newline at offset 0 has no character before it.
    EXPECT_TRUE(at > 0 && text[at - 1] == '\r') << "line " << lines;
  }
  EXPECT_EQ(lines, 195u);
  EXPECT_EQ(text.find('#'), std::string::npos) << "no comment lines";
}

TEST_F(Detection, TheRecordCarriesTheKernelAndIsFilledOnce) {
  // Written before Detect, because the record takes the kernel facts at the moment of detection.
  WriteFileText(root_.File("uname"), "5.10.0-28-amd64\n");
  const SystemInfo& info = Detect({{"/etc/debian_version", "12.11\n"}});
  EXPECT_EQ(info.kernelRelease, "5.10.0-28-amd64");
  // The code packs the version as major << 16 | minor << 8 | patch: 5.10.0 gives 0x50000 + 0xA00 +
  // 0 = 0x50A00. What follows the first '-' has no part in it.
  EXPECT_EQ(info.kernelVersionCode, 0x50A00u);
  test_support::RecordingRunner runner;
  EXPECT_EQ(GetKernelHeadersPackage(), "linux-headers-5.10.0-28-amd64");
  // The metapackage keeps just the flavour at the end of the release: "5.10.0-28-amd64" gives
  // "amd64".
  EXPECT_EQ(GetKernelHeadersMetapackage(), "linux-headers-amd64");
  EXPECT_TRUE(runner.Lines().empty()) << "no apt question outside Proxmox";
  EXPECT_TRUE(Logged(log_.Text(), "get_kernel_headers_deb: return linux-headers-5.10.0-28-amd64"));
  EXPECT_TRUE(
      Logged(log_.Text(), "get_kernel_headers_metapackage_deb: return linux-headers-amd64"));
  // Later changes of the machine do not change the record; the kernel queries ask anew.
  WriteFileText(root_.File("etc/redhat-release"), "CloudLinux release 7.9\n");
  // By now the root looks like a CloudLinux machine with another kernel. The id must still be
  // "deb", from the record, while the two kernel queries read the new release.
  WriteFileText(root_.File("uname"), "4.18.0-305.el8.x86_64\n");
  EXPECT_EQ(DetectSystem().systemId, "deb");
  EXPECT_EQ(GetKernelRelease(), "4.18.0-305.el8.x86_64");
  EXPECT_EQ(GetKernelVersionCode(), 4u << 16 | 18u << 8);
}

// On an rpm system the package name is "kernel-devel-" followed by the whole release, and there is
// no metapackage, which is told by an empty string.
TEST_F(Detection, RpmSystemsNameTheDevelPackageOfUnamesRelease) {
  WriteFileText(root_.File("uname"), "4.18.0-305.el8.x86_64\n");
  Detect({{"/etc/redhat-release", "Red Hat Enterprise Linux release 8.4 (Ootpa)\n"}});
  test_support::RecordingRunner runner;
  EXPECT_EQ(GetKernelHeadersPackage(), "kernel-devel-4.18.0-305.el8.x86_64");
  EXPECT_EQ(GetKernelHeadersMetapackage(), "");
  EXPECT_TRUE(
      Logged(log_.Text(), "get_kernel_headers_rpm: return kernel-devel-4.18.0-305.el8.x86_64"));
}

TEST_F(Detection, ToolAvailabilityIsAskedOfAptAndLogged) {
  test_support::RecordingRunner runner;
  // Both answers end with status 0, so the status cannot tell the two apart: what counts is
  // whether a line for the package follows "Listing...".
  runner.Answer("apt list -a 'pve-headers' 2>&1", 0, "Listing...\npve-headers/stable 8.2\n");
  runner.Answer("apt list -a 'gone' 2>&1", 0, "Listing...\n");
  EXPECT_TRUE(CheckToolAvailable("pve-headers"));
  EXPECT_FALSE(CheckToolAvailable("gone"));
  EXPECT_TRUE(Logged(log_.Text(), "Check if pve-headers available"));
  EXPECT_TRUE(Logged(log_.Text(), "pve-headers found OK"));
  EXPECT_TRUE(Logged(log_.Text(), "gone not found"));
}

// The machine's own detection, where the machine is the Debian 12 this project builds on.
TEST(HostDetection, ADebian12MachineIsDeb) {
  const std::string osRelease = ReadFileText("/etc/os-release");
  // Both strings must be there. A derivative that has just ID_LIKE=debian does not match the
  // first, and another Debian release fails the second. The skip leaves the test at once, so
  // nothing is detected on such machines.
  if (osRelease.find("ID=debian") == std::string::npos ||
      osRelease.find("VERSION_ID=\"12\"") == std::string::npos) {
    GTEST_SKIP() << "not a Debian 12 machine";
  }
  test_support::FreshRun run;
  TempDir temp;
  // The temporary directory alone is redirected here. The detection root is left as it is, so the
  // machine's real release files are matched.
  ScopedSystemPath tempPath(SystemPath::kDefaultTempDir, temp.path());
  test_support::CapturedLog log;
  EXPECT_EQ(DetectSystem().systemId, "deb");
  EXPECT_TRUE(Logged(log.Text(), "deb system detected, flags = 32771")) << log.Text();
}

}  // namespace
