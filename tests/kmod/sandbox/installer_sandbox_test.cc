// The kernel-module installer of a run, from Instance to its report, at the real places
// inside the overlay sandbox: real dkms builds the test package set's tiny modules against
// the installed kernel headers, or installs them from a tarball made by dkms mktarball;
// real openssl makes the machine-owner key and the kernel's sign-file signs with it. Fakes
// at their real paths stand in for what must not touch the machine or cannot work here:
// modprobe, rmmod, mokutil, weak-modules and chcon.
#include <crypt.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/transaction/install_transaction.h"
#include "kmod/commands/secure_boot_status.h"
#include "kmod/installer/kernel_module_installer.h"
#include "kmod/sandbox/kmod_sandbox.h"
#include "kmod/secureboot/enrolment_password.h"
#include "kmod/weak/file_system_magic.h"
#include "run/detect/system_detect.h"
#include "run/detect/system_detect_override.h"
#include "run/options/setup_options.h"
#include "support/fake_package.h"
#include "support/has_text.h"
#include "support/scoped_env.h"
#include "support/zip_builder.h"

namespace {

namespace fs = std::filesystem;
using KmodTest::InChild;
using KmodTest::KernelRelease;
using KmodTest::Listing;
using KmodTest::ModulesDir;
using KmodTest::Output;
using Lines = std::vector<std::string>;
using test_support::ReadFileText;

using test_support::Has;

// Module and version together name the source directory, the dkms tree entry and the tarball, so
// both strings have to match what dkms is told.
struct ModuleSource {
  const char* module;
  const char* version;
};
// These versions must agree with the packages the child fixture declares. For fsguard the
// package's version 1.1 and release 1602 are joined to 1.1-1602, and that joined form is the dkms
// version.
constexpr ModuleSource kSources[] = {{"blkshot26", "0.8.78"}, {"fsguard", "1.1-1602"}};
constexpr char kCommonName[] = "Kernel Modules' MOK key";
// The weak-install tests report this as the running kernel. It shares 4.18.0-305 with the build
// they place in the dkms tree, which makes that build a candidate. The fake weak-modules scripts
// spell the release out again, so the texts have to change together.
constexpr char kWeakRelease[] = "4.18.0-305.12.1.el8_4.x86_64";

std::string SourceDir(const ModuleSource& source) {
  return std::string(MV_SOURCE_DIR) + "/tests/kmod/module_sources/" + source.module + "-" +
         source.version;
}

std::string TarballName(const ModuleSource& source) {
  return std::string(source.module) + "-" + source.version + "-all.tar.gz";
}

// The precompiled tarballs of the two packages for the running kernel, made once by real
// dkms in a sandbox of their own; empty when they cannot be made (the reason in `failure`).
struct Tarballs {
  std::string failure;
  // The entries follow the order of kSources, because the test that installs them pairs the two by
  // index.
  std::vector<std::string> bytes;
};

const Tarballs& Precompiled() {
  // Building takes real compiles, so the result is kept in a static for the process. The contents
  // are held in memory because the temporary directory goes away when this function object
  // returns. A failure is kept as well, and the test that needs the tarballs then skips with the
  // reason.
  static const Tarballs tarballs = [] {
    Tarballs t;
    test_support::TempDir state;
    if (!test_support::LinkKernelBuildTree(state.path())) {
      t.failure = "no /usr/src/linux-headers-*-amd64";
      return t;
    }
    const std::string upper = test_support::SandboxUpper(state.path());
    std::string script = "set -e\n";
    fs::create_directories(upper + "/usr/src");
    for (const ModuleSource& source : kSources) {
      fs::copy(SourceDir(source), upper + "/usr/src/" + source.module + "-" + source.version,
               fs::copy_options::recursive);
      const std::string where = std::string(" -m ") + source.module + " -v " + source.version;
      script += "dkms build" + where + " >/dev/null && dkms mktarball" + where + " --archive " +
                TarballName(source) + " >/dev/null\n";
    }
    const auto run = test_support::RunInSandbox(state.path(), {"/bin/bash", "-c", script});
    if (run.status != 0) {
      t.failure = "dkms: " + run.out + run.err;
      return t;
    }
    for (const ModuleSource& source : kSources) {
      // What the sandbox writes to /var/lib/dkms lands under the upper directory, so the tarballs
      // can be read from outside once the run has ended.
      t.bytes.push_back(ReadFileText(upper + "/var/lib/dkms/" + source.module + "/" +
                                     source.version + "/tarball/" + TarballName(source)));
    }
    return t;
  }();
  return tarballs;
}

// A mokutil that answers as firmware with Secure Boot on, knowing no key; the import with
// the root password ends with `rootImport`.
std::string Mokutil(int rootImport) {
  // The early exit applies just to an import whose third argument is -P. An import by hash file
  // does not take it, so with rootImport 1 the first import is refused and the second can still
  // succeed.
  return "case \"$1\" in\n"
         "  --sb-state) echo 'SecureBoot enabled' ;;\n"
         "  --test-key) echo \"$2 is not enrolled\"; exit 1 ;;\n"
         "  --import) [ \"$3\" = -P ] && exit " +
         std::to_string(rootImport) +
         " ;;\n"
         "esac";
}

// weak-modules as the distribution's script links modules: each file named on its input
// into the running kernel's weak-updates directory.
constexpr char kWeakModules[] =
    "cat > /mvtest/weak-input\n"
    "mkdir -p /lib/modules/4.18.0-305.12.1.el8_4.x86_64/weak-updates\n"
    "while read -r m; do ln -sf \"$m\" "
    "/lib/modules/4.18.0-305.12.1.el8_4.x86_64/weak-updates/; done < /mvtest/weak-input";

// weak-modules as it fails where it cannot serve the running kernel: it says why on standard
// error and links nothing.
constexpr char kFailingWeakModules[] =
    "cat > /dev/null\n"
    "echo 'weak-modules: /boot/symvers-4.18.0-305.12.1.el8_4.x86_64.gz not found' >&2\n"
    "exit 2";

// Tests come in pairs. One on this fixture fills the sandbox's files and fakes from outside, then
// starts the test of the given name on the child fixture inside it and checks the exit status and
// the recorded fake calls. The string passed to the base must therefore stay equal to the child
// fixture's class name.
class ModuleInstallerSandbox : public KmodTest::Sandbox {
 protected:
  ModuleInstallerSandbox() : Sandbox("ModuleInstallerSandboxChild") {}
  void SetUp() override {
    Sandbox::SetUp();
    // A skip in the base set-up returns only from the base function, so it has to be asked for
    // here before files are placed.
    if (IsSkipped()) return;
    // The child reads these two files in place of the kernel's own lists, so modules loaded or
    // file systems mounted on the host cannot change the outcome. None of the modules under test
    // is listed as loaded.
    Put("/mvtest/modules", "ext4 1015808 1 - Live 0x0000000000000000\n");
    Put("/mvtest/mounts", "proc /proc proc rw 0 0\n");
    // Empty lists mean no precompiled module for any kernel, so the installer builds from source.
    // A test that wants the tarballs calls Lists again with the running release, which replaces
    // the bundle.
    Lists({});
    Fake("/usr/sbin/modprobe", "");
    Fake("/usr/sbin/rmmod", "");
  }
  void Fake(const std::string& path, const std::string& script, int status = 0) {
    test_support::InstallFake(state_.path(), {path, status, "", script});
  }
  // The package bundle's kernel lists: both name the releases.
  void Lists(const Lines& releases) {
    // Each release goes on a line of its own, and both packages get the same text.
    std::string text;
    for (const std::string& release : releases) text += release + "\n";
    Put("/mvtest/bundle.zip", test_support::BuildZip({{"blkshot26_modules.lst", text, 0},
                                                      {"fsguard.lst", text, 0},
                                                      {"Vers.ion", std::string(8192, '#'), 0}})
                                  .bytes);
  }
  // The modules' dkms sources and the running kernel's headers.
  void Sources() {
    fs::create_directories(Upper("/usr/src"));
    for (const ModuleSource& source : kSources) {
      fs::copy(SourceDir(source),
               Upper("/usr/src/" + std::string(source.module) + "-" + source.version),
               fs::copy_options::recursive);
    }
    // The assertion can be used because this helper returns void; when it fails it leaves the
    // helper and not the calling test.
    ASSERT_TRUE(test_support::LinkKernelBuildTree(state_.path()));
  }
  // Runs the child with the host's mokutil out of sight.
  test_support::SandboxResult Run(const std::string& child) {
    // The host's key directory is hidden along with mokutil. Otherwise a key already on the
    // machine could be found, and the checks for a new key, or for no key directory at all, would
    // depend on the host.
    return RunChild(child, {"/usr/bin/mokutil", "/var/lib/sb"});
  }
};

// These tests run inside the sandbox, where the installer works on its real paths. The installer
// is one object for the process, so a test calls Install once, and a second installation is tested
// by starting another child.
class ModuleInstallerSandboxChild : public KmodTest::SandboxChild {
 protected:
  void SetUp() override {
    SandboxChild::SetUp();
    if (IsSkipped()) return;
    SystemInfo info;
    info.systemId = "debian12";
    // The detected system is fixed, so that the same path is taken on whatever distribution the
    // tests run.
    SetDetectedSystemForTesting(info);
    Options().packagesBundle = std::string("/mvtest/bundle.zip");
    // Forcing fsguard settles the build decision in advance; without it the package could be left
    // out and its flags would stay 0.
    options_.fsguard.force = true;
    blkshot_.version = "0.8.78";
    fsguard_.version = "1.1";
    fsguard_.release = "1602";
  }
  // Instance, Init over both packages, InstallModules; the report.
  std::string Install(bool blkshot = true) {
    // The packages are added before Init, which takes them from the transaction. They are members
    // of the fixture and so outlive it. Passing false leaves fsguard alone in the transaction. An
    // empty report means that no error was recorded.
    InstallTransaction transaction(nullptr, nullptr, 0);
    if (blkshot) transaction.AddPackage(&blkshot_);
    transaction.AddPackage(&fsguard_);
    KernelModuleInstaller& installer = KernelModuleInstaller::Instance();
    installer.Init(transaction, options_);
    installer.InstallModules();
    std::string report;
    installer.GetErrorReport(report);
    return report;
  }
  // The flags of a package as "installed checked signed", 1 or 0 each.
  std::string Flags(const std::string& key) {
    const KernelModuleInstaller& installer = KernelModuleInstaller::Instance();
    // The digits have a fixed order, so "110" reads as installed, checked and not signed, and
    // "111" adds the signature.
    return std::to_string(installer.IsInstalled(key)) + std::to_string(installer.IsChecked(key)) +
           std::to_string(installer.IsSigned(key));
  }
  std::string Signer(const std::string& module) {
    // modinfo prints the signer with a line end, which is why the exact comparison adds a newline.
    return Output("modinfo -F signer " + ModulesDir() + "/updates/dkms/" + module + ".ko");
  }

  // As members these redirections are in force before SetUp runs and are undone after the test.
  // The EFI variables point to a path the parent does not create, so the Secure Boot state has to
  // come from the mokutil fake, and without that fake it is off.
  test_support::ScopedSystemPath modules_{Common::SystemPath::kProcModules, "/mvtest/modules"};
  test_support::ScopedSystemPath mounts_{Common::SystemPath::kProcMounts, "/mvtest/mounts"};
  test_support::ScopedSystemPath vars_{Common::SystemPath::kEfiSysfsVars, "/mvtest/no-vars"};
  test_support::FakePackage blkshot_{"blkshot26_modules"};
  test_support::FakePackage fsguard_{"fsguard"};
  KernelModuleOptions options_;  // what Init is handed
};

TEST_F(ModuleInstallerSandboxChild, Precompiled) {
  EXPECT_EQ(Install(), "") << log_.Text();
  EXPECT_EQ(Flags("blkshot26_modules"), "110");
  EXPECT_EQ(Flags("fsguard"), "110");
  EXPECT_EQ(GetSecureBootStatus(), SecureBootStatus::SecureBootOff);
  // Two packages lead to three modules: tvblk26 is delivered with blkshot26.
  for (const char* module : {"blkshot26", "tvblk26", "fsguard"}) {
    EXPECT_TRUE(fs::exists(ModulesDir() + "/updates/dkms/" + module + ".ko")) << module;
    // Only dkms's own key signed it, when the tarball was made.
    EXPECT_FALSE(Has(Signer(module), kCommonName)) << module;
  }
  EXPECT_TRUE(Has(log_.Text(), "Precompiled binary module 'blkshot26' for kernel '" +
                                   KernelRelease() + "' found"));
  EXPECT_FALSE(Has(log_.Text(), "Checking required packages")) << "no build tools test";
  // With Secure Boot off no key is needed, so not even the directory for it may appear.
  EXPECT_FALSE(fs::exists("/var/lib/sb"));
}

TEST_F(ModuleInstallerSandbox, PrecompiledModulesWithSecureBootOffAreInstalledCheckedAndNotSigned) {
  if (!Precompiled().failure.empty()) GTEST_SKIP() << Precompiled().failure;
  // The running kernel's release in the lists makes the installer look for a tarball. No sources
  // are laid out in this test, so a fall back to building could not succeed.
  Lists({KernelRelease()});
  for (std::size_t i = 0; i < std::size(kSources); ++i) {
    Put("/usr/lib/Tolvane/kernel_modules/" + TarballName(kSources[i]), Precompiled().bytes[i]);
  }
  // Without the Sources helper nothing has prepared the running kernel's module directory in the
  // upper layer, so it is made here.
  fs::create_directories(Upper(ModulesDir()));
  const auto run = Run("Precompiled");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // All three calls carry -n, modprobe's dry run: the modules are tested for loading but not
  // loaded. fsguard comes first although its package was added second.
  EXPECT_EQ(test_support::FakeCalls(run, "modprobe"),
            (Lines{"-n fsguard", "-n blkshot26", "-n tvblk26"}));
}

TEST_F(ModuleInstallerSandboxChild, FromSource) {
  EXPECT_EQ(Install(), "") << log_.Text();
  EXPECT_EQ(Flags("blkshot26_modules"), "110");
  EXPECT_EQ(Flags("fsguard"), "110");
  EXPECT_TRUE(Has(log_.Text(), "All required packages checked"));
  EXPECT_TRUE(Has(log_.Text(), "Successfully installed kernel module fsguard 1.1-1602"));
  EXPECT_TRUE(fs::exists(ModulesDir() + "/updates/dkms/tvblk26.ko"));
}

// This cannot pass by itself: it expects the modules that FromSource left behind, and so has to
// run second in the same sandbox.
TEST_F(ModuleInstallerSandboxChild, FromSourceAgain) {
  EXPECT_EQ(Install(), "") << log_.Text();
  EXPECT_TRUE(Has(log_.Text(), "Module blkshot26/0.8.78 already installed on kernel " +
                                   KernelRelease() + " (x86_64), skip."))
      << log_.Text();
  EXPECT_EQ(Flags("blkshot26_modules"), "110");
}

TEST_F(ModuleInstallerSandbox, FromSourceDkmsBuildsAndASecondRunFindsThemInstalled) {
  Sources();
  const auto first = Run("FromSource");
  // The second run depends on what the first one installed, so a failure has to end the test here.
  // Both share the sandbox's files but not the process, so the installer starts anew and finds the
  // modules only through dkms.
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  const auto second = Run("FromSourceAgain");
  EXPECT_EQ(second.status, 0) << second.out << second.err;
}

TEST_F(ModuleInstallerSandboxChild, SecureBootRootImport) {
  EXPECT_EQ(Install(), "") << log_.Text();
  EXPECT_EQ(GetSecureBootStatus(), SecureBootStatus::ImportedWithRootPassword);
  EXPECT_EQ(Flags("blkshot26_modules"), "111");
  EXPECT_EQ(Flags("fsguard"), "111");
  for (const char* module : {"blkshot26", "tvblk26", "fsguard"}) {
    EXPECT_EQ(Signer(module), std::string(kCommonName) + "\n") << module;
  }
  struct stat info {};
  ASSERT_EQ(stat("/var/lib/sb", &info), 0);
  // The mask keeps the set-id and sticky bits as well, so the mode must be exactly 0700: the
  // directory holds the private key and is closed to others.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  // The full listing also shows what must not be there: f.hh, the password hash, is missing
  // because the root password was accepted.
  EXPECT_EQ(Listing("/var/lib/sb"), (Lines{"MOK.2", "MOK.secdata", "MOK.seclock", "MOK.secmeta"}));
  // The modules are signed one after another, and the single log line proves that the later ones
  // reuse the first one's key.
  EXPECT_EQ(KmodTest::Count(log_.Text(), "Generate keys."), 1u);
  EXPECT_EQ(Output("openssl x509 -inform DER -noout -subject -in /var/lib/sb/MOK.2"),
            "subject=O = Tolvane, CN = Kernel Modules' MOK key\n");
}

TEST_F(ModuleInstallerSandbox,
       UnderSecureBootTheModulesAreSignedWithANewKeyQueuedWithTheRootPassword) {
  Sources();
  Fake("/usr/bin/mokutil", Mokutil(0));
  const auto run = Run("SecureBootRootImport");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // The order matters: the state is asked first, then whether the key is already enrolled, and
  // only an unknown key is imported.
  EXPECT_EQ(test_support::FakeCalls(run, "mokutil"),
            (Lines{"--sb-state", "--test-key /var/lib/sb/MOK.2", "--import /var/lib/sb/MOK.2 -P"}))
      << "one key and one import for the three modules";
}

TEST_F(ModuleInstallerSandboxChild, SecureBootBuiltinImport) {
  EXPECT_EQ(Install(false), "") << log_.Text();
  EXPECT_EQ(GetSecureBootStatus(), SecureBootStatus::ImportedWithBuiltinPassword);
  struct stat info {};
  ASSERT_EQ(stat("/var/lib/sb/f.hh", &info), 0);
  // The file holds a password hash, so just its owner may read or write it.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  std::string hash = ReadFileText("/var/lib/sb/f.hh");
  ASSERT_FALSE(hash.empty());
  // The line end is not part of the hash and would spoil the comparison. pop_back is undefined on
  // an empty string, hence the assertion in front.
  hash.pop_back();
  // crypt_data is large, so it goes on the heap, and make_unique zeroes it, which crypt_r requires
  // before its first use.
  auto data = std::make_unique<crypt_data>();
  // A stored hash carries its own method and salt, so hashing the password with the hash as the
  // setting gives the same text just when the password matches. No fixed value could be compared,
  // as a new salt changes the hash.
  EXPECT_EQ(crypt_r(SecureBootEnrolmentPassword().c_str(), hash.c_str(), data.get()), hash);
  EXPECT_FALSE(Has(log_.Text(), SecureBootEnrolmentPassword()));
}

TEST_F(ModuleInstallerSandbox, ARefusedRootImportQueuesTheKeyWithTheBuiltInPasswordsHash) {
  Sources();
  Fake("/usr/bin/mokutil", Mokutil(1));
  const auto run = Run("SecureBootBuiltinImport");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  const Lines calls = test_support::FakeCalls(run, "mokutil");
  EXPECT_EQ(calls.back(), "--import /var/lib/sb/MOK.2 --hash-file /var/lib/sb/f.hh");
  // The hash is expected without mokutil's help, so none of the recorded calls may ask for one.
  for (const std::string& call : calls) EXPECT_FALSE(Has(call, "--generate-hash")) << call;
}

// SELinux on, whatever the machine says.
class SelinuxOn final : public FileSystemMagic {
 public:
  // Install returns the reader that was active before, and the destructor puts it back, so the
  // replacement lasts as long as this object. It has to be alive while the installer runs.
  SelinuxOn() : previous_(FileSystemMagic::Install(this)) {}
  ~SelinuxOn() override { FileSystemMagic::Install(previous_); }
  // The path is ignored, so the same answer is given for whatever file system is asked about.
  bool Read(const std::string&, std::uint64_t& magic) override {
    magic = 0xF97CFF8C;
    return true;
  }

 private:
  FileSystemMagic* previous_;
};

TEST_F(ModuleInstallerSandboxChild, WeakModules) {
  test_support::ScopedSystemPath release(Common::SystemPath::kUnameRelease, "/mvtest/release");
  test_support::ScopedSystemPath config(Common::SystemPath::kSelinuxConfig, "/mvtest/selinux");
  SelinuxOn selinux;
  // This selects the weak-modules way for fsguard. The blkshot package is left out because the
  // dkms tree holds no build for it.
  options_.forceWeakFsGuard = true;
  EXPECT_EQ(Install(false), "") << log_.Text();
  EXPECT_EQ(Flags("fsguard"), "110");
  utsname system{};
  uname(&system);
  // dkms names a directory after the machine type, so it is taken from uname and not written out.
  // The release in uname plays no part, as the kernel release is read from the redirected file.
  const std::string module = std::string("/var/lib/dkms/fsguard/1.1-1602/4.18.0-305.el8.x86_64/") +
                             system.machine + "/module/fsguard.ko";
  // The link lies in the directory of 4.18.0-305.12.1.el8_4 but points to the module built for
  // 4.18.0-305.el8. This is the point of a weak install: no build for the running kernel is made.
  EXPECT_EQ(
      fs::read_symlink(std::string("/lib/modules/") + kWeakRelease + "/weak-updates/fsguard.ko"),
      module);
  // The fake saved its input, so this shows that the script was given exactly one path, ended by a
  // newline.
  EXPECT_EQ(ReadFileText("/mvtest/weak-input"), module + "\n");
}

TEST_F(ModuleInstallerSandbox, AWeakInstallLinksTheBuildOfTheSameStreamAndSetsItsContext) {
  Put("/mvtest/release", std::string(kWeakRelease) + "\n");
  Put("/mvtest/selinux", "SELINUX=enforcing\n");
  utsname system{};
  uname(&system);
  // The content need not be a real module, since modprobe, weak-modules and chcon are all fakes
  // here and merely pass the path on.
  Put(std::string("/var/lib/dkms/fsguard/1.1-1602/4.18.0-305.el8.x86_64/") + system.machine +
          "/module/fsguard.ko",
      "module");
  Fake("/usr/sbin/weak-modules", kWeakModules);
  // The module load test's depmod needs the running kernel's module tree.
  fs::create_directories(Upper(ModulesDir()));
  Fake("/usr/bin/chcon", "");
  const auto run = Run("WeakModules");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(test_support::FakeCalls(run, "weak-modules"),
            Lines{"--add-modules --verbose --no-initramfs"});
  // The context is set on the file in the dkms tree and not on the link, because the link leads
  // there.
  EXPECT_EQ(test_support::FakeCalls(run, "chcon"),
            Lines{std::string("-t modules_object_t /var/lib/dkms/fsguard/1.1-1602/"
                              "4.18.0-305.el8.x86_64/") +
                  system.machine + "/module/fsguard.ko"});
}

TEST_F(ModuleInstallerSandboxChild, WeakModulesFailing) {
  test_support::ScopedSystemPath release(Common::SystemPath::kUnameRelease, "/mvtest/release");
  options_.forceWeakFsGuard = true;
  Install(false);
  // A failed installation also leaves the module unchecked: the load test has no sense for a
  // module that was not linked.
  EXPECT_EQ(Flags("fsguard"), "000");
  utsname system{};
  uname(&system);
  // The text is compared exactly, including the doubled spaces. The redirection at the end puts
  // the script's standard error into the captured output, where its reason is found. The command
  // names /sbin while the fake lies in /usr/sbin, which are the same place on a merged /usr
  // system.
  const std::string command =
      std::string("ls '/var/lib/dkms/fsguard/1.1-1602/4.18.0-305.el8.x86_64/") + system.machine +
      "/module'/*.ko | /sbin/weak-modules  --add-modules --verbose  "
      "--no-initramfs 2>&1";
  const std::string log = log_.Text();
  EXPECT_TRUE(Has(log, "Running command <" + command + ">")) << log;
  EXPECT_TRUE(Has(log,
                  "Command output:\nweak-modules: /boot/symvers-4.18.0-305.12.1.el8_4.x86_64.gz "
                  "not found\n"));
  EXPECT_TRUE(Has(log, "Command <" + command + "> exited with status 2"));
  EXPECT_TRUE(Has(log, "Failed to install kernel module fsguard 1.1-1602 via Weak-Modules"));
}

TEST_F(ModuleInstallerSandbox, AFailedWeakInstallLogsTheScriptsCommandStatusAndOutput) {
  Put("/mvtest/release", std::string(kWeakRelease) + "\n");
  utsname system{};
  uname(&system);
  Put(std::string("/var/lib/dkms/fsguard/1.1-1602/4.18.0-305.el8.x86_64/") + system.machine +
          "/module/fsguard.ko",
      "module");
  // This fake reads its input to the end before it fails, so the status seen comes from the script
  // and not from a broken pipe.
  Fake("/usr/sbin/weak-modules", kFailingWeakModules);
  fs::create_directories(Upper(ModulesDir()));
  const auto run = Run("WeakModulesFailing");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // One call with the usual arguments: the failure is reported and not tried again.
  EXPECT_EQ(test_support::FakeCalls(run, "weak-modules"),
            Lines{"--add-modules --verbose --no-initramfs"});
  // The wait ends without "Done": the step failed.
  EXPECT_TRUE(Has(run.out,
                  "Please wait while installing the 'fsguard' kernel module via weak-modules...\n"
                  "The kernel module 'fsguard' has not been installed via the weak-modules "
                  "script.\n"))
      << run.out;
  EXPECT_FALSE(Has(run.out, "via weak-modules...Done"));
}

}  // namespace
