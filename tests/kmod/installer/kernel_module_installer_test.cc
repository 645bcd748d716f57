// The kernel-module installer over the packages of a transaction: its holders, the way
// each holder's modules take, the run's two shared answers and the report lines, on
// fixture machines with a recording command runner and a scripted operator.
#include "kmod/installer/kernel_module_installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/transaction/install_transaction.h"
#include "kmod/commands/secure_boot_status.h"
#include "kmod/installer/kernel_module_installer_impl.h"
#include "kmod/kmod_test_util.h"
#include "run/detect/system_detect.h"
#include "run/options/setup_options.h"
#include "support/fake_package.h"
#include "support/recording_runner.h"
#include "support/run_reset.h"
#include "support/scripted_operator.h"
#include "support/thrown.h"
#include "support/zip_builder.h"

namespace {

namespace fs = std::filesystem;
using KmodTest::Has;
using Lines = std::vector<std::string>;
using test_support::RecordingRunner;

// Follows the installer from the making of its holders to the final error report. Init builds one
// holder per kernel-module package from the transaction, the options and the bundle's kernel
// lists; InstallModules then updates the holders' flags, and GetErrorReport turns those flags into
// text. Commands go to a recording runner and questions to a scripted operator, so tests can
// compare exact sequences. Lists, options and the detection record have to be set before Init. The
// installer is one object per run, so what one call leaves in it is seen by the next.
constexpr char kRelease[] = "6.1.0-18-amd64";
// The two spaces before the redirection belong to the expected text, because command lines are
// compared character by character.
constexpr char kBlkshotInstall[] = "LANG=C /usr/sbin/dkms install -m 'blkshot26' -v '0.8.78'  2>&1";

class ModuleInstaller : public KmodTest::Machine {
 protected:
  // The base fixture comes first, and its default release is then replaced. The defaults set here
  // describe a machine with no precompiled modules, where every command succeeds with empty
  // output; each test changes only what it is about.
  void SetUp() override {
    Machine::SetUp();
    Release(kRelease);
    Detected("x", 0, kRelease);
    ModuleTable("ext4 1024 1 - Live 0x0\n");
    PointAt(Common::SystemPath::kDkmsTree, "dkms");
    PointAt(Common::SystemPath::kDefaultTempDir, "tmp");
    PointAt(Common::SystemPath::kWeakModulesTool, "sbin/weak-modules");
    blkshot_.version = "0.8.78";
    fsguard_.version = "1.1";
    fsguard_.release = "1602";
    options_.fsguard.force = true;
    Lists("", "");
    runner_.SetDefault(0, "");
  }
  // The kernel lists of the package bundle (a bundle is never smaller than a header block).
  void Lists(const std::string& blkshot, const std::string& fsguard) {
    // A list holds one kernel release per line. A package counts as precompiled when its list
    // names the running kernel: with 6.1.0-18-amd64 listed for the snapshot package and only
    // 5.14.0-1 for the other, just the first holder is binary.
    test_support::WriteFileText(dir_.File("bundle.zip"),
                                test_support::BuildZip({{"blkshot26_modules.lst", blkshot, 0},
                                                        {"fsguard.lst", fsguard, 0},
                                                        {"Vers.ion", std::string(8192, '#'), 0}})
                                    .bytes);
    Options().packagesBundle = dir_.File("bundle.zip");
  }
  // Instance() returns the interface; the cast reaches Holders(), which the tests need. It is
  // unchecked and relies on the run's installer being this implementation.
  KernelModuleInstallerImpl& Installer() {
    return static_cast<KernelModuleInstallerImpl&>(KernelModuleInstaller::Instance());
  }
  // Init over a transaction with the packages named.
  KernelModuleInstallerImpl& Init(bool blkshot = true, bool fsguard = true) {
    // The transaction lives only until Init returns, whereas the packages are fixture members and
    // outlive it.
    InstallTransaction transaction(nullptr, nullptr, 0);
    if (blkshot) transaction.AddPackage(&blkshot_);
    if (fsguard) transaction.AddPackage(&fsguard_);
    Installer().Init(transaction, options_);
    return Installer();
  }
  // The report is appended to text the caller already has. The five characters of "kept\n" are cut
  // off again, so a report that replaced the text instead of extending it would fail the
  // comparisons.
  std::string Report() {
    std::string text = "kept\n";
    Installer().GetErrorReport(text);
    return text.substr(5);
  }
  void WeakModulesScript() {
    test_support::WriteFileText(dir_.File("sbin/weak-modules"), "#!/bin/sh\n");
    // The script needs its execute permission as well as its contents to pass for a runnable tool.
    fs::permissions(dir_.File("sbin/weak-modules"), fs::perms::owner_all);
  }

  // The package name is the key of the holder and the argument of the flag queries; the module
  // name in commands and reports is "blkshot26", without the suffix.
  test_support::FakePackage blkshot_{"blkshot26_modules"};
  test_support::FakePackage fsguard_{"fsguard"};
  test_support::ScriptedOperator op_;
  RecordingRunner runner_;
  KernelModuleOptions options_;  // what Init is handed
};

TEST_F(ModuleInstaller, HoldsOneHolderPerKernelModulePackageAndTracesIt) {
  // Only the first list names the running kernel, so the two forced options below can be seen to
  // act on one holder and not on the other.
  Lists(std::string(kRelease) + "\n", "5.14.0-1\n");
  options_.forceWeakBlkshot = true;  // a precompiled holder is never a forced weak install
  options_.forceWeakFsGuard = true;
  const auto& holders = Init().Holders();
  ASSERT_EQ(holders.size(), 2u);
  const KernelModuleHolder& blkshot = holders.at("blkshot26_modules");
  EXPECT_EQ(blkshot.Name, "blkshot26");
  EXPECT_EQ(blkshot.Version, "0.8.78");
  EXPECT_EQ(blkshot.modules, (Lines{"blkshot26", "tvblk26"}));
  EXPECT_TRUE(blkshot.IsBinary);
  EXPECT_FALSE(blkshot.IsForceWeakInstall);
  const KernelModuleHolder& fsguard = holders.at("fsguard");
  // Version and release are joined by a hyphen, 1.1 and 1602 giving 1.1-1602. The snapshot
  // package, which is given no release here, keeps its plain version.
  EXPECT_EQ(fsguard.Version, "1.1-1602");
  EXPECT_EQ(fsguard.modules, Lines{"fsguard"});
  EXPECT_FALSE(fsguard.IsBinary);
  EXPECT_TRUE(fsguard.IsForceWeakInstall);
  EXPECT_TRUE(Has(log_.Text(),
                  ":KernelModuleHolder: Name=<blkshot26> Version=<0.8.78> IsForceWeakInstall=0 "
                  "IsBinary=1 IsInstalled=0 IsChecked=0 IsSigned=0\n"));
  EXPECT_TRUE(Has(log_.Text(), ":KernelModuleHolder: blkshot26 modules[1]=<tvblk26>\n"));
  EXPECT_TRUE(Has(log_.Text(), ":After set_sbin_path:Trace PATH"));
}

TEST_F(ModuleInstaller, WithoutTheirPackagesThereIsNothingToDo) {
  Init(false, false);
  std::vector<std::string> packages = {"kept"};
  Installer().GetRequiredPackages(packages);
  // Required packages are appended to the caller's list, and without holders nothing is added.
  // "kept" would vanish if the list were rebuilt.
  EXPECT_EQ(packages, Lines{"kept"});
  Installer().InstallModules();
  EXPECT_EQ(Report(), "");
  EXPECT_TRUE(runner_.Lines().empty());
  // A second Init on the same installer takes effect: the empty set of holders is replaced, and
  // building both modules now calls for the three tools.
  Init(true, true);
  Installer().GetRequiredPackages(packages);
  EXPECT_EQ(packages, (Lines{"kept", "gcc", "make", "bzip2"}));
}

TEST_F(ModuleInstaller, TheFileProtectionModuleStaysOutWhenItsBuildIsDisabled) {
  options_.fsguard.force = false;
  options_.fsguard.disable = true;
  EXPECT_EQ(Init().Holders().count("fsguard"), 0u);
  // InstallModules has not run, so the snapshot holder still has its initial flags and is reported
  // as not installed. The disabled module has no holder and therefore no line.
  EXPECT_EQ(Report(),
            "- failed to install the 'blkshot26' kernel module.\nOperations with "
            "disk-level backups are not available.\nRefer to "
            "https://kb.tolvane.example/kernel/disk-level-backups for more details.\n");
}

TEST_F(ModuleInstaller, TheFlagsOfAPackageItDoesNotHoldAreAnError) {
  Init(true, false);
  // A package that is held but not yet installed answers false. The error is kept for names
  // without a holder.
  EXPECT_FALSE(Installer().IsInstalled("blkshot26_modules"));
  struct Case {
    // A pointer to a member function lets one loop put the same question to all three queries.
    bool (KernelModuleInstaller::*query)(const std::string&) const;
    const char* text;
  } const cases[] = {
      {&KernelModuleInstaller::IsInstalled,
       "Failed to check is kernel module installed: 'fsguard' not found"},
      {&KernelModuleInstaller::IsChecked,
       "Failed to check is kernel module started: 'fsguard' not found"},
      {&KernelModuleInstaller::IsSigned,
       "Failed to check is kernel module signed: 'fsguard' not found"},
  };
  for (const Case& c : cases) {
    const Common::Error error = test_support::Thrown([&] { (Installer().*c.query)("fsguard"); });
    EXPECT_EQ(error.Code(), 0x2E40002u);
    EXPECT_EQ(error.Message(),
              Common::String(std::u16string(c.text, c.text + std::strlen(c.text))));
  }
}

TEST_F(ModuleInstaller, PrecompiledModulesWithSecureBootOffAreInstalledCheckedAndNotSigned) {
  Lists(std::string(kRelease) + "\n", "");
  // The recorded dkms command builds nothing, so the directory for this kernel is put in place
  // beforehand.
  fs::create_directories(dir_.File(std::string("dkms/blkshot26/0.8.78/") + kRelease));
  Init(true, false).InstallModules();
  EXPECT_TRUE(Installer().IsInstalled("blkshot26_modules"));
  EXPECT_TRUE(Installer().IsChecked("blkshot26_modules"));
  EXPECT_FALSE(Installer().IsSigned("blkshot26_modules"));
  EXPECT_EQ(Report(), "");
  // The order matters: dkms first, then depmod once, then a dry-run modprobe for each module of
  // the holder in its listed order.
  EXPECT_EQ(runner_.Lines(), (Lines{kBlkshotInstall, "depmod -a > /dev/null 2>&1",
                                    "modprobe -n 'blkshot26' 2>&1", "modprobe -n 'tvblk26' 2>&1"}))
      << "no build tools test";
  EXPECT_EQ(GetSecureBootStatus(), SecureBootStatus::SecureBootOff);
}

TEST_F(ModuleInstaller, TheBuildToolsTestAndTheWeakModulesQuestionComeOncePerRun) {
  // The script must exist for the question to come up at all; the test after this one leaves it
  // out.
  WeakModulesScript();
  op_.AnswerContaining("weak-modules script", "Skip");
  Init().InstallModules();
  // No build tree for the compile test: the tools test fails for the first holder, and its
  // window closes as a failed step's.
  EXPECT_EQ(op_.Events(),
            (Lines{"status Please wait while checking whether GCC is installed...", "failed",
                   "tell " + op_.Notices()[0].text,
                   "ask Automatic installation of the kernel modules has failed. The installer "
                   "will try to install the required modules via the weak-modules script.\n\n"
                   "Are you sure that you want to continue?",
                   "answer Skip"}));
  EXPECT_EQ(op_.Questions()[0].title, "Installing Kernel Modules via Weak-Modules");
  EXPECT_EQ(op_.Questions()[0].buttons, (Lines{"Next >", "Skip"}));
  EXPECT_TRUE(runner_.Lines().empty());
  // The report has its own order: the fsguard line comes first, although its package was added to
  // the transaction second.
  EXPECT_EQ(Report(),
            "- failed to install the 'fsguard' kernel module.\n"
            "- failed to install the 'blkshot26' kernel module.\nOperations with disk-level "
            "backups are not available.\nRefer to "
            "https://kb.tolvane.example/kernel/disk-level-backups for more details.\n");
}

TEST_F(ModuleInstaller, WithoutTheWeakModulesScriptNothingIsAsked) {
  Init(false, true).InstallModules();
  EXPECT_TRUE(op_.Questions().empty());
  EXPECT_FALSE(Installer().IsInstalled("fsguard"));
}

TEST_F(ModuleInstaller, AForcedWeakInstallNeverBuildsAndAFailureEndsTheHolder) {
  options_.forceWeakFsGuard = true;
  // Status 2 makes the only expected command fail. The holder must stop there instead of falling
  // back to a build, which the single recorded line confirms.
  runner_.AnswerContaining("ldtarball", 2, "Error! Could not find tarball.\n");
  Init(false, true).InstallModules();
  EXPECT_FALSE(Installer().IsInstalled("fsguard"));
  // The archive name is made of the module name and the joined version, fsguard and 1.1-1602.
  EXPECT_EQ(runner_.Lines(),
            Lines{"LANG=C /usr/sbin/dkms ldtarball --force --archive "
                  "'/usr/lib/Tolvane/kernel_modules/fsguard-1.1-1602-all.tar.gz' 2>&1"});
  EXPECT_TRUE(op_.Events().empty()) << "no tools test, no question";
}

TEST_F(ModuleInstaller, ModulesTheSystemProvidesAreStillLoadTestedAndTheFirstFailureStops) {
  // This flag marks the snapshot module as installed by the system, so no dkms command appears
  // below, only the load test.
  Detected("x", LV_VIRTUOZZO, kRelease);
  runner_.Answer("modprobe -n 'blkshot26' 2>&1", 1,
                 "modprobe: FATAL: Module blkshot26 not found\n");
  Init(true, false).InstallModules();
  EXPECT_TRUE(Installer().IsInstalled("blkshot26_modules"));
  EXPECT_FALSE(Installer().IsChecked("blkshot26_modules"));
  // After the failed test of blkshot26, tvblk26 is not tried, and one failure leaves the whole
  // holder unchecked.
  EXPECT_EQ(runner_.Lines(), (Lines{"depmod -a > /dev/null 2>&1", "modprobe -n 'blkshot26' 2>&1"}));
  // An installed module that doesn't load gets the loading line alone, without the explanation
  // that follows a failed installation.
  EXPECT_EQ(Report(), "- failed to load the 'blkshot26' kernel module.\n");
}

TEST_F(ModuleInstaller, VirtuozzoLinuxProvidesNothing) {
  // The second flag cancels the effect of the first. The holder and the free function have to
  // agree on this.
  Detected("x", LV_VIRTUOZZO | LV_VIRTUOZZO_LINUX, kRelease);
  EXPECT_FALSE(Init(true, false).Holders().at("blkshot26_modules").IsInstalled);
  EXPECT_FALSE(IsBlkshotProvidedBySystem());
}

TEST_F(ModuleInstaller, AFailedSnapshotBuildIsExplainedByTheCompilerThatBuiltTheKernel) {
  const std::string log = dir_.File("dkms/blkshot26/0.8.78/build/make.log");
  test_support::WriteFileText(log, "x\n");
  // The three answers form a chain: the first grep finds the mismatch, the second names the
  // kernel's compiler (12.2.0) and the third the one on the system (10.2.1).
  runner_.Answer("LANG=C grep 'the compiler differs from the one used to build the kernel' '" +
                     log + "' 2>/dev/null",
                 0, "warning: the compiler differs from the one used to build the kernel\n");
  runner_.Answer("LANG=C grep 'The kernel was built by:' '" + log + "' 2>/dev/null", 0,
                 "  The kernel was built by: gcc-12 (Debian 12.2.0-14) 12.2.0\n");
  runner_.Answer("LANG=C gcc --version | grep gcc 2>/dev/null", 0,
                 "gcc (Debian 10.2.1-6) 10.2.1\n");
  Detected("rhel7", 0, kRelease);  // a non-standard kernel too, which the compiler text wins over
  Init(true, false);
  // The advice repeats the text after "The kernel was built by: " without the line's leading
  // spaces or its newline. Init is followed directly by the report, so the build log is read while
  // reporting.
  EXPECT_EQ(Report(),
            "- failed to install the 'blkshot26' kernel module.\nOperations with disk-level "
            "backups are not available.\nRefer to "
            "https://kb.tolvane.example/kernel/disk-level-backups for more details.\nThe "
            "compiler on the system differs from the compiler that built the kernel. To resolve "
            "the issue, update the compiler on the system to gcc-12 (Debian 12.2.0-14) 12.2.0, "
            "and then repeat the installation.\n");
}

TEST_F(ModuleInstaller, WithoutABuildLogANonStandardKernelIsNamed) {
  // The same kernel release under the id "x" gets no such paragraph in the other tests; the
  // detected system makes the difference. No make.log is written, so the compiler explanation
  // can't apply.
  Detected("rhel7", 0, kRelease);
  Init(true, false);
  EXPECT_TRUE(Has(Report(),
                  "for more details.\nFailed to compile the Blkshot kernel module. You might be "
                  "using a non-standard kernel.\n For more information on how to resolve this "
                  "issue, see https://kb.tolvane.example/kernel/non-standard.\n"));
}

TEST_F(ModuleInstaller, AnUnsignedModuleIsReportedOnlyUnderSecureBoot) {
  Detected("x", LV_VIRTUOZZO, kRelease);
  auto& installer = Init(true, false);
  installer.InstallModules();
  // The module has to be loaded and merely unsigned; a failed load test would produce a different
  // line and hide what is checked below.
  ASSERT_TRUE(installer.IsChecked("blkshot26_modules"));
  EXPECT_EQ(Report(), "");
  // The status belongs to the run and is read when the report is made, so one unchanged holder
  // yields three different reports. A failed signing adds one line, a signature left to the user
  // adds instructions too.
  SetSecureBootStatus(SecureBootStatus::SigningFailed);
  EXPECT_EQ(Report(), "- failed to sign the 'blkshot26' kernel module.\n");
  SetSecureBootStatus(SecureBootStatus::UserMustSign);
  EXPECT_EQ(Report(),
            "- failed to sign the 'blkshot26' kernel module.\nThe secure boot mode has been "
            "detected on the system.\nTo complete the installation, sign the kernel modules with "
            "your certificates. Refer to  https://kb.tolvane.example/kernel/secure-boot-signing "
            "for more details.\n");
}

TEST_F(ModuleInstaller, TheInstallerOfTheRunIsMadeOnceAndANewRunHasANewOne) {
  KernelModuleInstaller& first = KernelModuleInstaller::Instance();
  EXPECT_EQ(&first, &KernelModuleInstaller::Instance());
  Init(true, false);
  // After the reset, `first` is left alone and Installer() asks for the instance again. The holder
  // made by Init being gone shows that no state crosses into the new run.
  test_support::ResetRun();
  EXPECT_TRUE(Installer().Holders().empty());
}

}  // namespace
