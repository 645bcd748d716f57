// System facts: the kernel release and its version code, the apt probe, the names of the
// kernel-headers packages and the kernel-release lists of the bundle.
#include "run/sysfacts/system_facts.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <fstream>
#include <string>
#include <vector>

#include "run/detect/system_detect.h"
#include "run/options/setup_options.h"
#include "run/sysfacts/kernel_list.h"
#include "run/sysfacts/os_release.h"
#include "run/util/temp_file_list.h"
#include "support/captured_log.h"
#include "support/recording_runner.h"
#include "support/run_reset.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace {

using Common::SystemPath;
using test_support::RecordingRunner;
using test_support::ScopedSystemPath;
using test_support::TempDir;
using test_support::WriteFileText;

// Checks what the setup learns about the system by replacing each outside source it asks. A
// RecordingRunner answers the apt and rpm command lines from a script, while ScopedSystemPath
// points the release file, the module tree, the temporary directory and os-release at files the
// tests write themselves. Package naming is tested with tables of cases: each case sets up the
// answers first, then calls the function, which is expected to combine the release text with those
// answers. The kernel lists take another way in, through a zip bundle named in the global options.
struct CodeCase {
  const char* text;
  std::uint32_t code;
};

class VersionCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(VersionCode, PacksMajorMinorAndPatch) {
  EXPECT_EQ(VersionTextToCode(GetParam().text), GetParam().code) << GetParam().text;
}

// The code is major << 16, minor << 8 and patch combined, and the patch is not cut to one byte:
// for 4.4.302 the patch is 0x12E, which spills into the minor's byte and turns 0x40400 into
// 0x4052E. Text after the patch is ignored, a missing patch counts as 0 (6.1 gives 0x60100), but a
// missing minor or a start that is no digit makes the whole code 0.
INSTANTIATE_TEST_SUITE_P(Cases, VersionCode,
                         ::testing::Values(CodeCase{"4.4.302", 0x4052E},
                                           CodeCase{"5.14.0-284.el9", 0x50E00},
                                           CodeCase{"4.18.0-305.el8.x86_64", 4 << 16 | 18 << 8},
                                           CodeCase{"6.1", 0x60100}, CodeCase{"6", 0},
                                           CodeCase{"", 0}, CodeCase{"x.1.2", 0}));

TEST(UnameRelease, IsUnamesUnlessATestNamesAFile) {
  utsname name{};
  ASSERT_EQ(uname(&name), 0);
  // With no file named, the answer must equal what the kernel reports to a direct call.
  EXPECT_EQ(GetUnameRelease(), name.release);
  TempDir dir;
  // The carriage return and the newline must both go, or they would end up in package names and
  // paths built from the release.
  WriteFileText(dir.File("release"), "5.10.0-28-amd64\r\n");
  ScopedSystemPath release(SystemPath::kUnameRelease, dir.File("release"));
  EXPECT_EQ(GetUnameRelease(), "5.10.0-28-amd64");
}

struct HeadersCase {
  const char* name;
  const char* release;
  std::uint32_t flags;
  // Packages the scripted apt lists; a query for another name gets the default answer.
  std::vector<const char*> aptKnows;
  const char* package;
  const char* metapackage;
};

class DebianHeaders : public ::testing::TestWithParam<HeadersCase> {};

TEST_P(DebianHeaders, FollowTheReleaseAndWhatAptKnows) {
  const HeadersCase& c = GetParam();
  RecordingRunner runner;
  // The default has status 0 but no package name, so an unknown package can be told only from the
  // output, not from the status.
  runner.SetDefault(0, "Listing... Done\n");
  for (const char* known : c.aptKnows) {
    // The line must match the command under test to the letter, quotes and redirection included,
    // or the default answers in its place.
    runner.Answer(std::string("apt list -a '") + known + "' 2>&1", 0,
                  std::string("Listing... Done\n") + known + "/stable 1.0 amd64\n");
  }
  EXPECT_EQ(GetDebKernelHeadersPackage(c.release, c.flags), c.package);
  // The metapackage call gets no flags, so a pve release yields a Proxmox name even where the flag
  // is missing.
  EXPECT_EQ(GetDebHeadersMetapackageName(c.release), c.metapackage);
}

constexpr std::uint32_t kPve = LV_PROXMOX_VIRTUAL_ENVIRONMENT;

// With the Proxmox flag, proxmox-headers is preferred to pve-headers, and linux-headers is the
// fallback when apt knows neither. The metapackage is proxmox-default-headers if apt lists it,
// else pve-headers, which needs no confirmation. For other releases its suffix is what follows the
// second dash (5.10.0-28-amd64 gives amd64), or the first dash when a plus comes before it
// (6.1.0+rpt-rpi-2712 gives rpi-2712). With too few dashes the name is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, DebianHeaders,
    ::testing::Values(HeadersCase{"Debian",
                                  "5.10.0-28-amd64",
                                  LV_USE_APT_INSTALL,
                                  {},
                                  "linux-headers-5.10.0-28-amd64",
                                  "linux-headers-amd64"},
                      HeadersCase{"PlusBeforeDash",
                                  "6.1.0+rpt-rpi-2712",
                                  0,
                                  {},
                                  "linux-headers-6.1.0+rpt-rpi-2712",
                                  "linux-headers-rpi-2712"},
                      HeadersCase{"NoDash", "6.9.0", 0, {}, "linux-headers-6.9.0", ""},
                      HeadersCase{"OneDash", "6.9.0-1", 0, {}, "linux-headers-6.9.0-1", ""},
                      HeadersCase{"ProxmoxHeaders",
                                  "6.8.12-4-pve",
                                  kPve,
                                  {"proxmox-headers-6.8.12-4-pve", "pve-headers-6.8.12-4-pve",
                                   "proxmox-default-headers"},
                                  "proxmox-headers-6.8.12-4-pve",
                                  "proxmox-default-headers"},
                      HeadersCase{"PveHeaders",
                                  "6.8.12-4-pve",
                                  kPve,
                                  {"pve-headers-6.8.12-4-pve"},
                                  "pve-headers-6.8.12-4-pve",
                                  "pve-headers"},
                      HeadersCase{"ProxmoxWithoutEither",
                                  "6.8.12-4-pve",
                                  kPve,
                                  {},
                                  "linux-headers-6.8.12-4-pve",
                                  "pve-headers"},
                      HeadersCase{"ProxmoxReleaseWithoutTheFlag",
                                  "6.8.12-4-pve",
                                  0,
                                  {"proxmox-headers-6.8.12-4-pve"},
                                  "linux-headers-6.8.12-4-pve",
                                  "pve-headers"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AptProbe, NeedsStatusZeroAndTheNameInTheOutputAndQuotesTheName) {
  RecordingRunner runner;
  // In the shell, a quote inside single quotes is written by closing them, adding an escaped quote
  // and opening them again, so a'b becomes 'a'\''b'.
  runner.Answer("apt list -a 'a'\\''b' 2>&1", 0, "a'b/stable\n");
  // The name is in the output here, so only the status can make the answer false.
  runner.Answer("apt list -a 'c' 2>&1", 100, "c/stable\n");
  EXPECT_TRUE(IsAptPackageAvailable("a'b"));
  EXPECT_FALSE(IsAptPackageAvailable("c"));
}

struct DevelCase {
  const char* name;
  const char* release;
  // Whether the release's module directory exists; without it rpm must not be asked.
  bool tree;
  int status;
  const char* owner;
  const char* package;
};

class RpmDevel : public ::testing::TestWithParam<DevelCase> {};

TEST_P(RpmDevel, FollowsTheOwnerOfTheModuleTree) {
  const DevelCase& c = GetParam();
  TempDir modules;
  ScopedSystemPath path(SystemPath::kLibModules, modules.path());
  const std::string tree = modules.File(std::string(c.release) + "/kernel/kernel");
  // One empty module file is enough to make the directory exist.
  if (c.tree) WriteFileText(tree + "/x.ko", "");
  RecordingRunner runner;
  // The answer is scripted even when there is no tree, so a wrongly asked rpm would also change
  // the package name.
  runner.Answer("rpm -q --qf %{NAME} -f '" + tree + "' 2>/dev/null", c.status, c.owner);
  EXPECT_EQ(GetRpmKernelDevelPackage(c.release), c.package);
  EXPECT_EQ(runner.Lines().size(), c.tree ? 1u : 0u);
}

// A trailing -modules-core or -core is dropped from the owner, then -devel- and the release are
// added: kernel-uek-modules-core becomes kernel-uek-devel-5.15.0-200.el8uek.x86_64. An owner
// without such an ending is kept whole. A failed query or a missing tree falls back to
// kernel-devel, and an empty release adds no trailing dash.
INSTANTIATE_TEST_SUITE_P(
    Cases, RpmDevel,
    ::testing::Values(
        DevelCase{"Uek", "5.15.0-200.el8uek.x86_64", true, 0, "kernel-uek-modules-core",
                  "kernel-uek-devel-5.15.0-200.el8uek.x86_64"},
        DevelCase{"Core", "4.18.0-305.el8.x86_64", true, 0, "kernel-core",
                  "kernel-devel-4.18.0-305.el8.x86_64"},
        DevelCase{"Plus", "3.10.0-1160.el7.x86_64", true, 0, "kernel-plus-core",
                  "kernel-plus-devel-3.10.0-1160.el7.x86_64"},
        DevelCase{"OtherOwner", "6.1.0", true, 0, "kernel-custom", "kernel-custom-devel-6.1.0"},
        DevelCase{"NoOwner", "4.18.0-305.el8.x86_64", true, 1, "",
                  "kernel-devel-4.18.0-305.el8.x86_64"},
        DevelCase{"NoTree", "4.18.0-305.el8.x86_64", false, 0, "kernel-uek-core",
                  "kernel-devel-4.18.0-305.el8.x86_64"},
        DevelCase{"NoRelease", "", false, 0, "", "kernel-devel"}),
    [](const auto& info) { return std::string(info.param.name); });

class KernelLists : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list mixes both kinds of line end and closes with an empty line, while the second member
    // is one line of 5000 characters.
    const std::string zip = test_support::BuildZip({{"k.lst", "5.14.0-1\r\n6.1.0-18\n\r\n", 8},
                                                    {"long.lst", std::string(5000, 'r'), 0}})
                                .bytes;
    WriteFileText(dir_.File("bundle.zip"), zip);
    Options().packagesBundle = dir_.File("bundle.zip");
  }
  test_support::FreshRun run_;
  TempDir dir_;
  TempDir temp_;
  // Must stay below temp_, whose path it needs when it is constructed.
  ScopedSystemPath tempPath_{SystemPath::kDefaultTempDir, temp_.path()};
};

TEST_F(KernelLists, ListsLoseTheirLineEndsAndKeepEmptyLines) {
  // The entry already present shows that reading appends to the list and does not clear it.
  std::vector<std::string> list = {"kept"};
  ReadKernelListResource(list, "k.lst");
  EXPECT_EQ(list, (std::vector<std::string>{"kept", "5.14.0-1", "6.1.0-18", ""}));
  EXPECT_FALSE(std::ifstream(temp_.File("k.lst")).good()) << "the copy is removed";
  list.clear();
  ReadKernelListResource(list, "long.lst");
  // A piece holds at most 4095 characters, so 5000 come as 4095 and 905 with none lost.
  EXPECT_EQ(list, (std::vector<std::string>{std::string(4095, 'r'), std::string(905, 'r')}))
      << "longer lines come in pieces";
}

TEST_F(KernelLists, AListTheBundleLacksIsAnErrorLineAndNothingElse) {
  test_support::CapturedLog log;
  std::vector<std::string> list;
  // The call returns normally: a missing list is logged, not thrown to the caller.
  ReadKernelListResource(list, "fsguard.lst");
  EXPECT_TRUE(list.empty());
  EXPECT_NE(log.Text().find(":Data file fsguard.lst is not found.\n"), std::string::npos)
      << log.Text();
}

TEST(OsRelease, TheFirstLineWithTheKeyGivesTheValueWithoutQuotesAndLineEnds) {
  TempDir dir;
  ScopedSystemPath file(SystemPath::kOsRelease, dir.File("os-release"));
  // The key appears twice with different values, so 9.1 shows that the first line wins over 9.3.
  WriteFileText(dir.File("os-release"),
                "NAME=\"AlmaLinux\"\r\nALMALINUX_MANTISBT_PROJECT_VERSION=\"9.1\"\r\n"
                "ALMALINUX_MANTISBT_PROJECT_VERSION=9.3\nID=almalinux\n");
  struct Case {
    const char* key;
    bool found;
    const char* value;
  } const cases[] = {{"ALMALINUX_MANTISBT_PROJECT_VERSION=", true, "9.1"},
                     {"NAME=", true, "AlmaLinux"},
                     {"ID=", true, "almalinux"},
                     {"VERSION_ID=", false, "untouched"}};
  for (const Case& c : cases) {
    // A preset value reveals whether a failed lookup writes to its output.
    std::string value = "untouched";
    EXPECT_EQ(ReadOsReleaseValue(value, c.key), c.found) << c.key;
    EXPECT_EQ(value, c.value) << c.key;
  }
  // This file is never created; it must behave like a missing key.
  ScopedSystemPath missing(SystemPath::kOsRelease, dir.File("none"));
  std::string value = "untouched";
  EXPECT_FALSE(ReadOsReleaseValue(value, "ID="));
  EXPECT_EQ(value, "untouched");
}

}  // namespace
