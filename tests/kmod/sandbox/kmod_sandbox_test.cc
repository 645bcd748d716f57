// The kernel-module steps at their real places inside the overlay sandbox. Module signing
// with the real tools: a one-file module built with kbuild against the installed kernel
// headers, a key pair made by openssl, the kernel's sign-file found through
// /lib/modules/<release>/build, and xz, gzip and zstd. Module commands through the real
// launcher with fake depmod, modprobe, rmmod, lsof, rpm, apt and gcc at their real paths.
// Each parent test lays out the tree in the sandbox's upper directory, runs its child half
// there (this binary, which acts and checks) and looks at what it left.
#include "kmod/sandbox/kmod_sandbox.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files/process/command_runner.h"
#include "kmod/modules/kernel_modules.h"
#include "kmod/prereq/build_prerequisites.h"
#include "kmod/secureboot/secure_boot_utils.h"
#include "kmod/signing/module_signing.h"
#include "run/detect/system_detect.h"
#include "run/detect/system_detect_override.h"
#include "support/captured_log.h"
#include "support/has_text.h"
#include "support/run_reset.h"
#include "support/sandbox.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/thrown.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using test_support::ReadFileText;
using test_support::WriteFileText;

// The text that the kernel's sign-file puts at the very end of a signed module. The array also
// holds the closing NUL, so sizeof is 29 where the text has 28 bytes; the checks therefore cut
// sizeof - 1 bytes from the end.
constexpr char kMarker[] = "~Module signature appended~\n";
// Must stay equal to the CN in the openssl request of Prepared(): modinfo reports the signer under
// that name, and the child tests compare the two.
constexpr char kSigner[] = "mvtest signing key";

using KmodTest::Count;
using KmodTest::InChild;
using KmodTest::Listing;
using KmodTest::ModulesDir;
using KmodTest::Output;

using test_support::Has;

// What every test starts from, made once: the module in its four forms and the key pair.
struct Fixtures {
  std::string headers;
  std::string failure;  // why the fixtures could not be made
  // Whole file contents, not paths: the temporary state they are built in goes out of scope before
  // any test uses them.
  std::string plain, xz, gz, zst, key, certificate;
};

// Builds the fixtures on the first call and hands out the same object afterwards, so one kernel
// build serves all the parent tests of the process. A failure is kept as text, not raised, so that
// SetUp can skip with the reason. The child tests never call this and so cost no second build.
const Fixtures& Prepared() {
  static const Fixtures fixtures = [] {
    Fixtures f;
    f.headers = test_support::InstalledKernelHeaders();
    if (f.headers.empty()) {
      f.failure = "no /usr/src/linux-headers-*-amd64";
      return f;
    }
    test_support::TempDir state;
    // What is written below the upper directory shows up inside the sandbox without that prefix:
    // upper + "/mvtest/mod" is /mvtest/mod to the script. What the script makes there is read back
    // through the same prefix.
    const std::string upper = test_support::SandboxUpper(state.path());
    WriteFileText(upper + "/mvtest/mod/mvtest.c",
                  "#include <linux/module.h>\nMODULE_LICENSE(\"GPL\");\n");
    WriteFileText(upper + "/mvtest/mod/Kbuild", "obj-m := mvtest.o\n");
    // With set -e the first tool that fails ends the script. The build log is printed only on
    // failure, which brings it into run.out and so into the skip reason. The -k of xz and gzip
    // keeps mvtest.ko in place for the tool that comes next.
    const std::string script =
        "set -e; cd /mvtest/mod; make -s -C '" + f.headers +
        "' M=/mvtest/mod modules > build.log 2>&1 || { cat build.log; exit 1; }\n"
        "xz -z --check=crc32 -k mvtest.ko; gzip -k mvtest.ko; zstd -q mvtest.ko -o mvtest.ko.zst\n"
        "openssl req -new -x509 -newkey rsa:2048 -keyout MOK.1 -out MOK.2 -outform DER -nodes "
        "-days 2 -subj \"/CN=mvtest signing key/\" 2>/dev/null\n";
    const auto run = test_support::RunInSandbox(state.path(), {"/bin/bash", "-c", script});
    if (run.status != 0) {
      f.failure = "module build: " + run.out + run.err;
      return f;
    }
    const std::string dir = upper + "/mvtest/mod/";
    f.plain = ReadFileText(dir + "mvtest.ko");
    f.xz = ReadFileText(dir + "mvtest.ko.xz");
    f.gz = ReadFileText(dir + "mvtest.ko.gz");
    f.zst = ReadFileText(dir + "mvtest.ko.zst");
    f.key = ReadFileText(dir + "MOK.1");
    f.certificate = ReadFileText(dir + "MOK.2");
    return f;
  }();
  return fixtures;
}

using KmodSandbox = KmodTest::Sandbox;
using KmodSandboxChild = KmodTest::SandboxChild;

// The suite name given to the base picks the child half: RunChild("PlainModule") runs this binary
// with the filter SigningSandboxChild.PlainModule. Renaming either class without the other leaves
// the filter without a test, and RunChild then reports a status other than 0.
class SigningSandbox : public KmodSandbox {
 protected:
  SigningSandbox() : KmodSandbox("SigningSandboxChild") {}
  void SetUp() override {
    KmodSandbox::SetUp();
    // A skip in the base SetUp only leaves that function, so it must be looked at here. Going on
    // would use an empty upper_, and Upper("/var/lib/sb/MOK.1") would then name the host's own
    // path.
    if (IsSkipped()) return;
    if (!Prepared().failure.empty()) GTEST_SKIP() << Prepared().failure;
    // The key pair is in place before the child starts, so the child signs with a key whose signer
    // name is known and can be compared with kSigner.
    WriteFileText(Upper("/var/lib/sb/MOK.1"), Prepared().key);
    WriteFileText(Upper("/var/lib/sb/MOK.2"), Prepared().certificate);
    test_support::LinkKernelBuildTree(state_.path());
  }
};

// Adds nothing but a suite name of its own, which the filter built by RunChild needs.
class SigningSandboxChild : public KmodSandboxChild {};

// Signs by module name alone and then reads the file back at its real path. Parent and child work
// out the same modules directory, because both ask uname and run on the same kernel.
TEST_F(SigningSandboxChild, PlainModule) {
  ASSERT_TRUE(do_sign_kernel_module("mvtest")) << log_.Text();
  const std::string signedModule = ReadFileText(ModulesDir() + "/extra/mvtest.ko");
  // Keeps the subtraction in the next line from wrapping below zero when the file is empty or
  // short.
  ASSERT_GT(signedModule.size(), sizeof kMarker);
  EXPECT_EQ(signedModule.substr(signedModule.size() - (sizeof kMarker - 1)), kMarker);
  EXPECT_EQ(Count(signedModule, kMarker), 1u) << "the weak-updates link is not signed again";
  // Shows that a standard tool can parse the signature, which the closing marker alone would not
  // prove.
  EXPECT_EQ(Output("modinfo -F signer " + ModulesDir() + "/extra/mvtest.ko"),
            std::string(kSigner) + "\n");
  EXPECT_FALSE(Has(log_.Text(), "weak-updates")) << log_.Text();
}

TEST_F(SigningSandbox, APlainModuleIsSignedWithTheKeyAndItsLinksAreSkipped) {
  Put(ModulesDir() + "/extra/mvtest.ko", Prepared().plain);
  fs::create_directories(Upper(ModulesDir()) + "/weak-updates");
  // The link is relative, so it leads to extra/mvtest.ko both in the upper directory and inside
  // the sandbox. A second signing through it would append a second marker to the same file, which
  // the child's count of 1 rules out.
  fs::create_symlink("../extra/mvtest.ko", Upper(ModulesDir()) + "/weak-updates/mvtest.ko");
  const auto run = RunChild("PlainModule");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
}

// Decompresses `path` with the tool and returns the plain bytes.
std::string Plain(const std::string& tool, const std::string& path) {
  // With -c the tool writes to standard output, so the file under test stays as it is. The path
  // stands in single quotes for the shell and must hold none itself.
  return Output(tool + " -dc '" + path + "'");
}

// One call has to sign all three compressed forms. Each lies in a directory of its own, so a
// listing with exactly one name proves that neither an unpacked module nor a working file stays
// behind.
TEST_F(SigningSandboxChild, CompressedModules) {
  ASSERT_TRUE(do_sign_kernel_module("mvtest")) << log_.Text();
  struct Form {
    const char* dir;
    const char* name;
    const char* tool;
    // The bytes the file must start with, to show that it was packed again in its first form. The
    // xz value is split into two literals because \x takes every hex digit after it and would
    // swallow the 7.
    std::string magic;
  } const forms[] = {{"extra", "mvtest.ko.xz", "xz",
                      "\xFD"
                      "7zXZ"},
                     {"updates", "mvtest.ko.gz", "gzip", "\x1F\x8B"},
                     {"kernel", "mvtest.ko.zst", "zstd", "\x28\xB5\x2F\xFD"}};
  for (const Form& form : forms) {
    const std::string dir = ModulesDir() + "/" + form.dir;
    const std::string path = dir + "/" + form.name;
    EXPECT_EQ(Listing(dir), Lines{form.name}) << "nothing else is left in " << dir;
    EXPECT_EQ(ReadFileText(path).substr(0, form.magic.size()), form.magic) << path;
    const std::string plain = Plain(form.tool, path);
    ASSERT_GT(plain.size(), sizeof kMarker) << path;
    // The marker must end the unpacked bytes: the signature belongs to the module inside, not to
    // the compressed file around it.
    EXPECT_EQ(plain.substr(plain.size() - (sizeof kMarker - 1)), kMarker) << path;
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Put() gave the file mode 0644, and replacing it with a newly packed one must not change
    // that. The mask drops the file type and keeps the permission and special bits.
    EXPECT_EQ(info.st_mode & 07777, 0644u) << path;
  }
  EXPECT_EQ(Output("modinfo -F signer " + ModulesDir() + "/extra/mvtest.ko.xz"),
            std::string(kSigner) + "\n");
  // gzip keeps the plain file's name in its header: the module's own, not a working name.
  const std::string gz = ReadFileText(ModulesDir() + "/updates/mvtest.ko.gz");
  // The fixed gzip header takes 10 bytes and "mvtest.ko" with its NUL another 10, so the name
  // fills offsets 10 to 19 and the reads below stay inside the string.
  ASSERT_GT(gz.size(), 20u);
  // Byte 3 of a gzip header holds the flags, and bit 0x08 says that a file name follows. With no
  // other optional field before it, the name starts at offset 10 and ends at its NUL.
  EXPECT_TRUE(gz[3] & 0x08) << "a name is stored";
  EXPECT_EQ(std::string(gz.c_str() + 10), "mvtest.ko");
}

TEST_F(SigningSandbox, CompressedModulesKeepTheirNameAndFormAndAreSigned) {
  Put(ModulesDir() + "/extra/mvtest.ko.xz", Prepared().xz);
  Put(ModulesDir() + "/updates/mvtest.ko.gz", Prepared().gz);
  Put(ModulesDir() + "/kernel/mvtest.ko.zst", Prepared().zst);
  const auto run = RunChild("CompressedModules");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
}

// Compares each module with an untouched copy under /mvtest, which the parent put there because
// the fixtures live in the parent's process only.
TEST_F(SigningSandboxChild, FailingTools) {
  // One file that cannot be signed makes the whole call false, yet the others are still worked on:
  // the plain module in kernel/ ends up with its signature.
  EXPECT_FALSE(do_sign_kernel_module("mvtest"));
  EXPECT_EQ(ReadFileText(ModulesDir() + "/extra/mvtest.ko.xz"),
            ReadFileText("/mvtest/mvtest.ko.xz"));
  EXPECT_EQ(ReadFileText(ModulesDir() + "/updates/mvtest.ko.gz"),
            ReadFileText("/mvtest/mvtest.ko.gz"));
  // The single name shows that no unpacked or half-made file is left beside the original.
  EXPECT_EQ(Listing(ModulesDir() + "/extra"), Lines{"mvtest.ko.xz"});
  EXPECT_EQ(Listing(ModulesDir() + "/updates"), Lines{"mvtest.ko.gz"});
  const std::string signedModule = ReadFileText(ModulesDir() + "/kernel/mvtest.ko");
  EXPECT_EQ(Count(signedModule, kMarker), 1u) << "the plain file is still signed";
  EXPECT_TRUE(
      Has(log_.Text(), "Cannot sign the " + ModulesDir() + "/extra/mvtest.ko.xz kernel module"));
  EXPECT_TRUE(Has(log_.Text(), "run_sign_file"));
}

TEST_F(SigningSandbox, AFailingCompressorLeavesTheOriginalAsItWasAndTheCallFails) {
  Put(ModulesDir() + "/extra/mvtest.ko.xz", Prepared().xz);
  Put(ModulesDir() + "/updates/mvtest.ko.gz", Prepared().gz);
  Put(ModulesDir() + "/kernel/mvtest.ko", Prepared().plain);
  Put("/mvtest/mvtest.ko.xz", Prepared().xz);
  Put("/mvtest/mvtest.ko.gz", Prepared().gz);
  // xz decompresses with the real tool but fails to compress; gzip fails at once.
  fs::copy_file("/usr/bin/xz", Upper("/mvtest/xz-real"));
  // The fake takes the place of /usr/bin/xz in the sandbox, so the real tool has to be reachable
  // under another name. For "xz -d ..." the exec hands over to it; any other call ends with status
  // 1. This lets the failure come late, after unpacking and signing have worked.
  test_support::InstallFake(
      state_.path(), {"/usr/bin/xz", 1, "", "[ \"$1\" = -d ] && exec /mvtest/xz-real \"$@\""});
  test_support::InstallFake(state_.path(), {"/usr/bin/gzip", 1, "", ""});
  const auto run = RunChild("FailingTools");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // When unpacking fails, gzip is not called again to pack.
  EXPECT_EQ(test_support::FakeCalls(run, "gzip").size(), 1u);
}

class CommandsSandbox : public KmodSandbox {
 protected:
  CommandsSandbox() : KmodSandbox("CommandsSandboxChild") {}
};

class CommandsSandboxChild : public KmodSandboxChild {
 protected:
  // Fixes the detected system, so that package names and the choice of package manager do not
  // depend on the host the test runs on.
  void SetUp() override {
    KmodSandboxChild::SetUp();
    if (IsSkipped()) return;
    Detected("debian12", LV_USE_APT_INSTALL, "5.10.0-28-amd64");
  }
  // Replaces the detected system as a whole; a test may call it again to change systems halfway,
  // as ModuleCommands does.
  void Detected(const std::string& id, std::uint32_t flags, const std::string& release) {
    SystemInfo info;
    info.systemId = id;
    info.flags = flags;
    info.kernelRelease = release;
    SetDetectedSystemForTesting(info);
  }
  // Points the lists of loaded modules and mounts at files the parent wrote, so the host's real
  // modules play no part.
  test_support::ScopedSystemPath modules_{Common::SystemPath::kProcModules, "/mvtest/modules"};
  test_support::ScopedSystemPath mounts_{Common::SystemPath::kProcMounts, "/mvtest/mounts"};
};

TEST_F(CommandsSandboxChild, ModuleCommands) {
  // A real process stands in for a user of the device, so that the signal can be seen to arrive.
  // Its 60 seconds also bound the wait below if no signal is sent.
  const pid_t holder = fork();
  if (holder == 0) {
    execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
    // Reached only if execl fails; without it the forked copy would carry on with the test as a
    // second test process.
    _exit(127);
  }
  ASSERT_GT(holder, 0);
  // The process id is known only now, so the child writes the file that the fake lsof prints. The
  // form is that of lsof -Fp: one line per process, a p and then the id.
  WriteFileText("/mvtest/holders", "p" + std::to_string(holder) + "\np1\n");
  EXPECT_TRUE(CheckModuleLoadable("blkshot26"));
  EXPECT_FALSE(CheckModuleLoadable("fsguard"));
  const bool unloaded = DoRmModBlkshot(SIGTERM);
  int status = 0;
  // Reaps the holder and tells how it ended: killed by SIGTERM, or, had no signal come, by a
  // normal exit that fails the check below.
  waitpid(holder, &status, 0);
  EXPECT_TRUE(unloaded) << log_.Text();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_TRUE(RmModModule("tvblk26"));
  EXPECT_EQ(GetRequiredGccToolset("gcc-toolset-12-gcc"), "gcc-toolset-12");
  std::vector<std::string> packages;
  CollectRequiredPackages(packages);
  // The versioned headers package carries the release set in SetUp, and linux-headers-amd64 is the
  // one package that the fake apt lists.
  EXPECT_EQ(packages, (Lines{"gcc", "make", "linux-headers-5.10.0-28-amd64", "linux-headers-amd64",
                             "bzip2"}));
  Detected("oraclelinuxserver8", LV_USE_YUM_INSTALL, "");
  test_support::ScopedSystemPath release(Common::SystemPath::kUnameRelease, "/mvtest/release");
  // The fake rpm names kernel-uek-core as owner of the kernel directory, the query then goes to
  // kernel-uek-devel-<release>, and of its two requirements, /bin/sh and gcc-toolset-12-gcc, the
  // second is the answer.
  EXPECT_EQ(FindRequiredGccToolset(), "gcc-toolset-12-gcc");
}

TEST_F(CommandsSandbox, ModuleCommandsRunThroughTheShellWithTheirArgumentsIntact) {
  // The lines follow /proc/modules: name, size, use count, users, state, address. blkshot26 is in
  // use once, tvblk26 not at all.
  WriteFileText(Upper("/mvtest/modules"),
                "blkshot26 81920 1 - Live 0x0\ntvblk26 65536 0 - Live 0x0\n");
  WriteFileText(Upper("/mvtest/mounts"), "proc /proc proc rw 0 0\n");
  const std::string release = "5.15.0-200.el8uek.x86_64";
  WriteFileText(Upper("/mvtest/release"), release + "\n");
  fs::create_directories(Upper("/lib/modules/" + release + "/kernel/kernel"));
  test_support::InstallFake(state_.path(), {"/usr/sbin/depmod", 0, "", ""});
  // The second argument decides: "modprobe -n fsguard" exits with 1, the same call for another
  // module with 0.
  test_support::InstallFake(state_.path(),
                            {"/usr/sbin/modprobe", 0, "", "[ \"$2\" = fsguard ] && exit 1"});
  test_support::InstallFake(state_.path(), {"/usr/sbin/rmmod", 0, "", ""});
  test_support::InstallFake(state_.path(), {"/usr/bin/lsof", 0, "", "cat /mvtest/holders"});
  test_support::InstallFake(state_.path(), {"/usr/bin/gcc", 0, "8.5.0\n", ""});
  test_support::InstallFake(
      state_.path(), {"/usr/bin/apt", 0, "Listing... Done\n",
                      "[ \"$3\" = linux-headers-amd64 ] && echo linux-headers-amd64/stable"});
  // A case pattern has to match the whole argument, so -qR does not fall under -q.
  test_support::InstallFake(state_.path(),
                            {"/usr/bin/rpm", 0, "",
                             "case \"$1\" in -qR) printf '/bin/sh\\ngcc-toolset-12-gcc\\n';; -q) "
                             "printf kernel-uek-core;; esac"});
  const auto run = RunChild("ModuleCommands");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // Comparing whole lists also fixes the order and rules out further calls of these tools.
  EXPECT_EQ(test_support::FakeCalls(run, "depmod"), Lines{"-a"});
  // With -n modprobe only tries the load, so the question whether a module can be loaded changes
  // nothing.
  EXPECT_EQ(test_support::FakeCalls(run, "modprobe"), (Lines{"-n blkshot26", "-n fsguard"}));
  EXPECT_EQ(test_support::FakeCalls(run, "lsof"), Lines{"-Fp /dev/blkshotctl"});
  EXPECT_EQ(test_support::FakeCalls(run, "rmmod"), (Lines{"blkshot26", "tvblk26"}));
  EXPECT_EQ(test_support::FakeCalls(run, "gcc"), Lines{"-dumpversion"});
  EXPECT_EQ(test_support::FakeCalls(run, "apt"), Lines{"list -a linux-headers-amd64"});
  // The backslashes before the braces are expected too: the query format has to pass through the
  // shell unchanged.
  EXPECT_EQ(test_support::FakeCalls(run, "rpm"),
            (Lines{"-q --qf %\\{NAME\\} -f /lib/modules/" + release + "/kernel/kernel",
                   "-qR kernel-uek-devel-" + release}));
}

class KeyDirSandbox : public KmodSandbox {
 protected:
  KeyDirSandbox() : KmodSandbox("KeyDirSandboxChild") {}
};

class KeyDirSandboxChild : public KmodSandboxChild {};

// Making keys reports the refusal by returning false, while decrypting and encrypting raise an
// error with a code other than 0.
TEST_F(KeyDirSandboxChild, AnotherUsersKeyDirectory) {
  EXPECT_FALSE(SecureBootUtils::generate_sb_keys());
  EXPECT_TRUE(Has(log_.Text(),
                  "Secure Boot key directory /var/lib/sb belongs to user 65534, not to root: "
                  "refused"))
      << log_.Text();
  EXPECT_NE(test_support::Thrown([] { SecureBootUtils::decrypt_sb_keys(); }).Code(), 0u);
  EXPECT_NE(test_support::Thrown([] { SecureBootUtils::encrypt_sb_keys(); }).Code(), 0u);
}

// A key directory that another user made (and so may change at will) is refused: no key is
// made, read or written in it and its mode stays as that user left it.
TEST_F(KeyDirSandbox, AnotherUsersKeyDirectoryIsRefusedAndLeftAsItWas) {
  const std::string sb = Upper("/var/lib/sb");
  WriteFileText(sb + "/MOK.1", "the user's key");
  // Changing the owner needs root, which the base SetUp has already made sure of. Only the
  // directory changes hands; the file in it does not.
  ASSERT_EQ(chown(sb.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(sb.c_str(), 0777), 0);
  const auto run = RunChild("AnotherUsersKeyDirectory");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  struct stat info {};
  ASSERT_EQ(stat(sb.c_str(), &info), 0);
  // A mode of 0700 here would mean that the run had tightened a directory that is not its own.
  EXPECT_EQ(info.st_mode & 07777, 0777u);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(Listing(sb), Lines{"MOK.1"});
  EXPECT_EQ(ReadFileText(sb + "/MOK.1"), "the user's key");
}

}  // namespace
