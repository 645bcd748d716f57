// The weak-modules road: which builds of the dkms tree qualify for the running kernel, the
// command that feeds one to weak-modules, the link it must leave and the SELinux type of
// the link's target, on fixture trees with a recording command runner.
#include "kmod/weak/weak_modules.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kmod/kmod_test_util.h"
#include "kmod/weak/file_system_magic.h"
#include "support/recording_runner.h"
#include "support/scripted_operator.h"

namespace {

namespace fs = std::filesystem;
using KmodTest::Has;
using Lines = std::vector<std::string>;
using test_support::RecordingRunner;

// Each test lays out a dkms tree and a running kernel release, calls Install and then compares
// three traces: the commands given to the runner, the events and notices shown to the operator,
// and the log. No command is really run, so the link that weak-modules would leave has to be made
// before Install is called. File system types come from a table in the fixture, which decides
// together with a config file whether SELinux counts as on. A command that no test answers
// succeeds without output, so the outcome then hangs on the link.
constexpr std::uint64_t kSelinuxMagic = 0xF97CFF8C;

// The file system types of a table; paths it does not name fail as statfs would.
class FakeMagic final : public FileSystemMagic {
 public:
  // The fake puts itself in place and remembers the one before it, which the destructor puts back.
  // Nested fakes must therefore be destroyed in reverse order.
  FakeMagic() : previous_(FileSystemMagic::Install(this)) {}
  ~FakeMagic() override { FileSystemMagic::Install(previous_); }
  bool Read(const std::string& path, std::uint64_t& magic) override {
    const auto found = types.find(path);
    if (found == types.end()) return false;
    magic = found->second;
    return true;
  }
  std::map<std::string, std::uint64_t> types;

 private:
  // This pointer is only kept to be restored, and is not owned.
  FileSystemMagic* previous_;
};

// The dkms tree has a directory for each architecture, so the fixture must use the name of the
// machine that runs the test. Inside the fixture it is called as ::Machine(), since the base class
// of the same name hides it there.
std::string Machine() {
  utsname system{};
  uname(&system);
  return system.machine;
}

class WeakModules : public KmodTest::Machine {
 protected:
  void SetUp() override {
    Machine::SetUp();
    PointAt(Common::SystemPath::kDkmsTree, "dkms");
    PointAt(Common::SystemPath::kWeakModulesTool, "sbin/weak-modules");
    PointAt(Common::SystemPath::kSelinuxConfig, "selinux/config");
    PointAt(Common::SystemPath::kSelinuxFs, "sys/fs/selinux");
    PointAt(Common::SystemPath::kSelinuxOldFs, "selinux-fs");
    // Success is the default answer, so a test has to script only the commands that should fail.
    runner_.SetDefault(0, "");
  }
  // A build of fsguard for `kernel` holding `file`; its module directory.
  std::string Build(const std::string& kernel, const std::string& file = "fsguard.ko") {
    // The levels are module, version, kernel, architecture and "module". The first two must match
    // the arguments that Install passes, or the build is not found.
    const std::string dir =
        dir_.File("dkms/fsguard/1.1-1602/" + kernel + "/" + ::Machine() + "/module");
    test_support::WriteFileText(dir + "/" + file, "module");
    return dir;
  }
  // The running kernel's weak-updates directory.
  std::string WeakUpdates(const std::string& release) {
    return dir_.File("lib/modules/" + release + "/weak-updates/");
  }
  // The link weak-modules makes (the fixture makes it: the recorded command runs nothing).
  void Link(const std::string& link, const std::string& target) {
    fs::create_directories(fs::path(link).parent_path());
    fs::create_symlink(target, link);
  }
  // SELinux counts as on only if both hold: the config file exists and the mount has the SELinux
  // type. WithSelinuxOffNoContextIsSet takes away one at a time.
  void SelinuxOn() {
    test_support::WriteFileText(dir_.File("selinux/config"), "SELINUX=enforcing\n");
    magic_.types[dir_.File("sys/fs/selinux")] = kSelinuxMagic;
  }
  // The text has to match to the space: option brings its own leading space, so two spaces stand
  // before it. The directory is quoted but the pattern is not, because the shell must still expand
  // the asterisk.
  std::string Command(const std::string& moduleDir, const std::string& extension,
                      const char* option) {
    return "ls '" + moduleDir + "'/*.ko" + extension + " | " + dir_.File("sbin/weak-modules") +
           "  --add-modules --verbose " + option + " 2>&1";
  }
  bool Install() { return InstallModuleViaWeakModules("fsguard", "1.1-1602"); }

  test_support::ScriptedOperator op_;
  RecordingRunner runner_;
  FakeMagic magic_;
};

TEST_F(WeakModules, ABuildOfTheSameStreamIsLinkedAndItsTargetGetsTheModulesType) {
  // This release and the build's 4.18.0-305.el8 differ in their update numbers but share the base
  // 4.18.0-305, which is what the log line below shows in angle brackets for both.
  const std::string release = "4.18.0-305.12.1.el8_4.x86_64";
  Release(release);
  const std::string moduleDir = Build("4.18.0-305.el8.x86_64");
  Link(WeakUpdates(release) + "fsguard.ko", moduleDir + "/fsguard.ko");
  SelinuxOn();
  const std::string chcon = Tool("chcon");
  EXPECT_TRUE(Install()) << log_.Text();
  // The order matters, as chcon needs the link that weak-modules leaves. It is given the link's
  // target, so the file in the dkms tree gets the type.
  EXPECT_EQ(runner_.Lines(),
            (Lines{Command(moduleDir, "", " --no-initramfs"),
                   "'" + chcon + "' -t modules_object_t '" + moduleDir + "/fsguard.ko'"}));
  EXPECT_EQ(op_.Events(),
            (Lines{"status Please wait while installing the 'fsguard' kernel module via "
                   "weak-modules...",
                   "done",
                   "tell The kernel module 'fsguard' has been successfully installed via the "
                   "weak-modules script."}));
  EXPECT_EQ(op_.Notices()[0].title, "Message");
  EXPECT_EQ(op_.Notices()[0].button, "Continue");
  EXPECT_TRUE(Has(log_.Text(),
                  ":Trying to run install_rh_weak_modules on DKMS dir 4.18.0-305.el8.x86_64 for "
                  "kernel 4.18.0-305.12.1.el8_4.x86_64 <4.18.0-305,4.18.0-305>\n"));
  EXPECT_TRUE(Has(log_.Text(),
                  ":Success do_install_from_weak on module 'fsguard' for kernel "
                  "'4.18.0-305.el8.x86_64'\n"));
  EXPECT_TRUE(fs::is_directory(WeakUpdates(release)));
}

TEST_F(WeakModules, WithSelinuxOffNoContextIsSet) {
  const std::string release = "4.18.0-305.12.1.el8_4.x86_64";
  Release(release);
  const std::string moduleDir = Build("4.18.0-305.el8.x86_64");
  Link(WeakUpdates(release) + "fsguard.ko", moduleDir + "/fsguard.ko");
  // The tool is made available, so its absence from the recorded commands cannot be put down to a
  // missing chcon.
  Tool("chcon");
  struct Case {
    const char* name;
    bool config;
    std::uint64_t magic;
  } const cases[] = {{"no config", false, kSelinuxMagic}, {"other file system", true, 0x62656572}};
  // The cases must run in this order: the config file stays once it is written, so the case
  // without it comes first. That one has the right file system type but no config, the other a
  // config but the wrong type.
  for (const Case& c : cases) {
    if (c.config) test_support::WriteFileText(dir_.File("selinux/config"), "SELINUX=enforcing\n");
    magic_.types[dir_.File("sys/fs/selinux")] = c.magic;
    EXPECT_TRUE(Install()) << c.name;
  }
  // Install ran twice, and each run gave one command.
  EXPECT_EQ(runner_.Lines().size(), 2u) << "weak-modules only";
  EXPECT_TRUE(Has(log_.Text(), ":Selinux is disabled. Nothing to do.\n"));
}

TEST_F(WeakModules, TheOldSelinuxMountCountsAndAFailingChconIsOnlyLogged) {
  const std::string release = "4.18.0-305.12.1.el8_4.x86_64";
  Release(release);
  const std::string moduleDir = Build("4.18.0-305.el8.x86_64");
  // weak-modules links the module below its own full path.
  Link(WeakUpdates(release) + moduleDir + "/fsguard.ko", moduleDir + "/fsguard.ko");
  test_support::WriteFileText(dir_.File("selinux/config"), "SELINUX=enforcing\n");
  // The newer mount is left out of the table on purpose, so its lookup fails and the old mount
  // point has to decide. SelinuxOn would set the newer one, which is why it is not used here.
  magic_.types[dir_.File("selinux-fs")] = kSelinuxMagic;
  const std::string chcon = Tool("chcon");
  // Only the command that holds this text fails; weak-modules keeps the default status 0. The
  // module is already linked when chcon runs, so the install still counts as a success.
  runner_.AnswerContaining("modules_object_t", 1, "chcon: failed\n");
  EXPECT_TRUE(Install());
  EXPECT_TRUE(Has(log_.Text(), ":chcon failed for " + moduleDir + "/fsguard.ko\n.\n"))
      << log_.Text();
}

// One kind of kernel and module file. The extension and the option are what the command is
// expected to derive from the release and the file name.
struct KindCase {
  const char* name;
  // The running kernel; the next field is the kernel that the build was made for, from the same
  // stream but with another release string.
  std::string release;
  std::string kernel;
  std::string file;
  std::string extension;
  const char* option;
};

class ModuleKinds : public WeakModules, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ModuleKinds, GiveThePatternAndTheLinkTheirExtension) {
  const KindCase& c = GetParam();
  Release(c.release);
  const std::string moduleDir = Build(c.kernel, c.file);
  Link(WeakUpdates(c.release) + c.file, moduleDir + "/" + c.file);
  EXPECT_TRUE(Install());
  // SELinux is not set up here, so the single weak-modules command is all that may be recorded.
  EXPECT_EQ(runner_.Lines(), Lines{Command(moduleDir, c.extension, c.option)});
}

// The release decides the option: el5 gets --no-initrd, el7 and el8 get --no-initramfs. The suffix
// behind .ko goes into the pattern, so fsguard.ko.xz is matched by *.ko.xz. The names become part
// of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleKinds,
    ::testing::Values(KindCase{"El5", "2.6.18-398.2.1.el5", "2.6.18-398.el5", "fsguard.ko", "",
                               " --no-initrd"},
                      KindCase{"Xz", "4.18.0-305.12.1.el8_4.x86_64", "4.18.0-305.el8.x86_64",
                               "fsguard.ko.xz", ".xz", " --no-initramfs"},
                      KindCase{"Zstd", "3.10.0-1160.45.1.el7.x86_64", "3.10.0-1160.el7.x86_64",
                               "fsguard.ko.zst", ".zst", " --no-initramfs"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WeakModules, BuildsOfOtherStreamsOrWithoutALinkFailWithTheErrorBox) {
  const std::string release = "4.18.0-305.12.1.el8_4.x86_64";
  Release(release);
  Build("4.18.0-348.el8.x86_64");  // another stream
  Build("5.10.0-28-amd64");        // not Red Hat's
  // The stream fits, but no link is made for this build. Its command ends with status 0 and the
  // install still fails, so the exit status alone is not taken as proof.
  const std::string linkless = Build("4.18.0-305.el8.x86_64");
  EXPECT_FALSE(Install());
  // The other two builds are dropped before a command is made for them.
  EXPECT_EQ(runner_.Lines(), Lines{Command(linkless, "", " --no-initramfs")});
  EXPECT_EQ(op_.Events().back(),
            "tell The kernel module 'fsguard' has not been installed via the weak-modules script.");
  EXPECT_EQ(op_.Events()[op_.Events().size() - 2], "failed") << "the window does not say Done";
  EXPECT_EQ(op_.Notices().back().title, "Error");
  EXPECT_TRUE(
      Has(log_.Text(), ":DKMS dir 5.10.0-28-amd64 left out: not a Red Hat kernel release\n"));
  EXPECT_TRUE(Has(log_.Text(),
                  ":DKMS dir 4.18.0-348.el8.x86_64 left out: its base version differs from the "
                  "running kernel's\n"));
  EXPECT_TRUE(Has(log_.Text(),
                  ":Module 'fsguard' from kernel 4.18.0-305.el8.x86_64 is not compatible with "
                  "4.18.0-305.12.1.el8_4.x86_64\n"));
  EXPECT_TRUE(
      Has(log_.Text(), ":Failed to install kernel module fsguard 1.1-1602 via Weak-Modules\n"));
}

TEST_F(WeakModules, ARunningKernelOutsideTheRedHatFamilyHasNoCompatibleBuild) {
  Release("5.10.0-28-amd64");
  // The build is for exactly the running release, so its refusal cannot come from a version
  // mismatch.
  Build("5.10.0-28-amd64");
  EXPECT_FALSE(Install());
  EXPECT_TRUE(runner_.Lines().empty());
  // The one notice is the error box; no wait for a command came before it to add another.
  EXPECT_EQ(op_.Notices().size(), 1u);
  EXPECT_TRUE(Has(log_.Text(),
                  ":The running kernel 5.10.0-28-amd64 is not of a Red Hat release stream: "
                  "weak-modules links no build for it\n"))
      << log_.Text();
}

TEST_F(WeakModules, AFailedRunOfTheScriptIsLoggedWithItsCommandStatusAndOutput) {
  const std::string release = "4.18.0-305.12.1.el8_4.x86_64";
  Release(release);
  const std::string moduleDir = Build("4.18.0-305.el8.x86_64");
  const std::string command = Command(moduleDir, "", " --no-initramfs");
  // The answer is tied to the whole command text. If the command were built differently, the
  // default status 0 would apply and the log checks below would fail.
  runner_.Answer(command, 3, "weak-modules: no compatible kernel found\n");
  EXPECT_FALSE(Install());
  EXPECT_TRUE(Has(log_.Text(), ":Running command <" + command + ">\n"));
  EXPECT_TRUE(Has(log_.Text(), ":Command output:\nweak-modules: no compatible kernel found\n"));
  EXPECT_TRUE(Has(log_.Text(), ":Command <" + command + "> exited with status 3\n")) << log_.Text();
  EXPECT_EQ(op_.Events(),
            (Lines{"status Please wait while installing the 'fsguard' kernel module via "
                   "weak-modules...",
                   "failed",
                   "tell The kernel module 'fsguard' has not been installed via the weak-modules "
                   "script."}));
}

TEST_F(WeakModules, WithoutATreeTheTarballComesFirstAndItsFailureEndsWithoutABox) {
  // There is no Build call, so the version's directory is absent from the dkms tree, and loading
  // the tarball is tried before anything else.
  Release("4.18.0-305.12.1.el8_4.x86_64");
  runner_.AnswerContaining("ldtarball", 2, "Error! Could not find tarball.\n");
  EXPECT_FALSE(Install());
  EXPECT_EQ(runner_.Lines(),
            Lines{"LANG=C /usr/sbin/dkms ldtarball --force --archive "
                  "'/usr/lib/Tolvane/kernel_modules/fsguard-1.1-1602-all.tar.gz' 2>&1"});
  // The attempt ends before the wait message is shown, so there is neither a status to close nor a
  // box; the log alone tells what happened.
  EXPECT_TRUE(op_.Events().empty());
  EXPECT_TRUE(Has(log_.Text(), ":Cannot load tarball fsguard 1.1-1602\n"));
  EXPECT_TRUE(Has(log_.Text(), ":Cannot open " + dir_.File("dkms/fsguard/1.1-1602/") + "\n"));
}

TEST_F(WeakModules, ALinkWithoutATargetIsNoLink) {
  const std::string link = dir_.File("link");
  EXPECT_FALSE(ResolveWeakModuleLink(link, "k"));
  test_support::WriteFileText(link, "a file");
  EXPECT_FALSE(ResolveWeakModuleLink(link, "k"));
  // The plain file has to go first, because create_symlink fails on a name that is taken.
  fs::remove(link);
  // The target is never created, and the link still resolves: its text is read, not followed. The
  // log therefore shows the relative path just as it is stored in the link.
  fs::create_symlink("../target.ko", link);
  EXPECT_TRUE(ResolveWeakModuleLink(link, "k"));
  EXPECT_TRUE(
      Has(log_.Text(), ":Weak-Modules of '../target.ko' for kernel 'k' is here '" + link + "'\n"));
}

}  // namespace
