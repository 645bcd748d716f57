// Signing under Secure Boot: the run's decisions, the key pair made by the real openssl in
// a fixture key directory and kept in its protected set, mokutil's enrolment requests and
// the statuses they give, with a recording command runner for mokutil, rpm, find and
// sign-file.
#include <crypt.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kmod/commands/secure_boot_status.h"
#include "kmod/kmod_test_util.h"
#include "kmod/secureboot/enrolment_password.h"
#include "kmod/secureboot/secure_boot_utils.h"
#include "run/detect/system_detect.h"
#include "run/errors/installer_error.h"
#include "support/raised_message.h"
#include "support/recording_runner.h"
#include "support/scripted_operator.h"
#include "support/thrown.h"

namespace {

namespace fs = std::filesystem;
using KmodTest::Has;
using Lines = std::vector<std::string>;
using test_support::RecordingRunner;

// Names the modules directory in which the fixture puts sign-file and the module files.
constexpr char kRelease[] = "6.1.0-18-amd64";

// Gives 0 when the path cannot be read, so a missing file fails a comparison with 0700 or 0600.
// stat follows links, so for a link the mode is that of its target.
unsigned Mode(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Counts the lines that hold the part, not the hits: a command that holds it twice still counts
// once.
std::size_t Count(const Lines& lines, const std::string& part) {
  std::size_t n = 0;
  for (const std::string& line : lines) n += Has(line, part) ? 1 : 0;
  return n;
}

// A machine with its key directory, modules and tools below a temporary directory. Commands go to
// the recording runner, which answers from a script and runs only "openssl req" for real, so real
// key files exist for the steps after it. Tests first call Mokutil() and Module() to set the
// scene, then sign, then read the recorded commands, the log and the status.
class SecureBootSigning : public KmodTest::Machine {
 protected:
  void SetUp() override {
    Machine::SetUp();
    Release(kRelease);
    // Only the path is set; the directory is not created, so a test can tell whether the code
    // under test made it.
    PointAt(Common::SystemPath::kSecureBootKeyDir, "sb");
    PointAt(Common::SystemPath::kCentosEfiDir, "efi/centos");
    fs::create_directories(dir_.File("tools"));
    // A link to the real program, which a test can remove or replace without touching the system's
    // own.
    fs::create_symlink("/usr/bin/openssl", dir_.File("tools/openssl"));
    const std::string build = dir_.File(std::string("lib/modules/") + kRelease + "/build");
    signFile_ = build + "/scripts/sign-file";
    // The script does nothing because it is never run: the file only has to exist, and the runner
    // answers in its place.
    test_support::WriteFileText(signFile_, "#!/bin/sh\n");
    fs::permissions(signFile_, fs::perms::owner_all);
    // A search from the end that may start only at position 0 is a test for a prefix, so just
    // commands that begin with the quoted openssl path and "req" are run.
    runner_.RunRealIf([this](const std::string& line) {
      return line.rfind("'" + dir_.File("tools/openssl") + "' req ", 0) == 0;
    });
    // Commands without an answer of their own succeed silently; this is how sign-file and the
    // imports succeed in tests that say nothing about them.
    runner_.SetDefault(0, "");
  }
  // mokutil installed; Secure Boot as it says, the certificate unknown to it.
  void Mokutil(bool secureBoot = true) {
    // The helpers below build their expected commands from this quoted path, so Mokutil() has to
    // come before TestKeySays(), RootImport() and HashImport().
    mokutil_ = "'" + Tool("mokutil") + "'";
    runner_.Answer("LANG=C " + mokutil_ + " --sb-state 2>&1", 0,
                   secureBoot ? "SecureBoot enabled\n" : "SecureBoot disabled\n");
    runner_.AnswerContaining("--test-key", 1, KeyFile("MOK.2") + " is not enrolled\n");
  }
  // An installed module file and find's answer for it.
  void Module(const std::string& name) {
    const std::string file =
        dir_.File(std::string("lib/modules/") + kRelease + "/updates/" + name + ".ko");
    test_support::WriteFileText(file, "module");
    // The pattern ends in .ko*, so the search the code makes also covers compressed modules.
    runner_.AnswerContaining("-name '" + name + ".ko*'", 0, file + "\n");
  }
  // What "mokutil --test-key" says of the certificate.
  void TestKeySays(int status, const std::string& output) {
    runner_.Answer("LANG=C " + mokutil_ + " --test-key '" + KeyFile("MOK.2") + "' 2>&1", status,
                   output);
  }
  std::string KeyFile(const std::string& name) { return dir_.File("sb/" + name); }
  // The first way to import: -P has mokutil take root's password for the enrolment. HashImport()
  // is the second way, with a password hash read from a file.
  std::string RootImport() { return mokutil_ + " --import '" + KeyFile("MOK.2") + "' -P 2>&1"; }
  std::string HashImport() {
    return mokutil_ + " --import '" + KeyFile("MOK.2") + "' --hash-file '" + KeyFile("f.hh") +
           "' 2>&1";
  }
  Lines SignFileRuns() const {
    Lines runs;
    for (const std::string& line : runner_.Lines()) {
      // The closing quote is part of the match, so only lines that call sign-file with its
      // arguments count, not others that merely name it.
      if (Has(line, "sign-file' sha256")) runs.push_back(line);
    }
    return runs;
  }
  std::vector<std::string> KeyDirListing() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.File("sb"))) {
      names.push_back(entry.path().filename());
    }
    // Directory order is not fixed, so the names are sorted by bytes: capitals come before small
    // letters, which puts f.hh after the MOK names.
    std::sort(names.begin(), names.end());
    return names;
  }

  test_support::ScriptedOperator op_;
  RecordingRunner runner_;
  std::string mokutil_;
  std::string signFile_;
};

// With Secure Boot off the answer is false, and the state query is the only command: no search for
// the module, no key. The second call finds the state already known.
TEST_F(SecureBootSigning, OffNothingIsSignedAndTheStateIsAskedOnce) {
  Mokutil(false);
  Module("fsguard");
  EXPECT_FALSE(SecureBootUtils::sign_kernel_module("fsguard"));
  EXPECT_FALSE(SecureBootUtils::sign_kernel_module("blkshot26"));
  EXPECT_EQ(GetSecureBootStatus(), SecureBootStatus::SecureBootOff);
  EXPECT_EQ(runner_.Lines(), Lines{"LANG=C " + mokutil_ + " --sb-state 2>&1"});
  EXPECT_FALSE(fs::exists(dir_.File("sb")));
}

// No mokutil is set up here, so the firmware's own setting is read. Turning it on after the first
// call changes nothing, because the decision holds for the run.
TEST_F(SecureBootSigning, WithoutMokutilTheFirmwareDecides) {
  SecureBoot(false);
  EXPECT_FALSE(SecureBootUtils::sign_kernel_module("fsguard"));
  EXPECT_EQ(GetSecureBootStatus(), SecureBootStatus::SecureBootOff);
  EXPECT_FALSE(Has(log_.Text(), "mokutil is not found"));
  SecureBoot(true);
  EXPECT_FALSE(SecureBootUtils::sign_kernel_module("fsguard")) << "decided once for the run";
}

// Only a finished decision is kept. Here the evaluation raises, so the second call evaluates and
// raises again, and the status stays at SecureBootOff.
TEST_F(SecureBootSigning, OnInTheFirmwareWithoutMokutilEndsTheRun) {
  SecureBoot(true);
  for (int call = 0; call < 2; ++call) {
    EXPECT_EQ(test_support::RaisedMessage<FatalError>(
                  [] { SecureBootUtils::sign_kernel_module("fsguard"); }),
              "Secure Boot mode detected but mokutil program is not found, please, install "
              "mokutil.")
        << "an evaluation that raised is made again";
  }
  EXPECT_TRUE(Has(log_.Text(), "mokutil is not found, it is required for kernel modules sign"));
  EXPECT_TRUE(Has(log_.Text(), "do_sb_state"));
  EXPECT_EQ(GetSecureBootStatus(), SecureBootStatus::SecureBootOff);
}

// Follows the whole path twice. The first module finds no keys, has them made, asks mokutil about
// the certificate, requests the import and is signed. The second finds the stored keys, decrypts
// them and is signed with no further question to mokutil.
TEST_F(SecureBootSigning, TheFirstModuleMakesTheKeysTheSecondReusesThemAndTheEnrolment) {
  Mokutil();
  Module("blkshot26");
  Module("tvblk26");
  ASSERT_TRUE(SecureBootUtils::sign_kernel_module("blkshot26")) << log_.Text();
  EXPECT_EQ(GetSecureBootStatus(), SecureBootStatus::ImportedWithRootPassword);
  EXPECT_EQ(Mode(dir_.File("sb")), 0700u);
  // The private key MOK.1 is missing on purpose: between signings it exists only inside the
  // protected set, while the certificate MOK.2 stays readable.
  EXPECT_EQ(KeyDirListing(), (Lines{"MOK.2", "MOK.secdata", "MOK.seclock", "MOK.secmeta"}));
  ASSERT_TRUE(SecureBootUtils::sign_kernel_module("tvblk26")) << log_.Text();
  EXPECT_EQ(GetSecureBootStatus(), SecureBootStatus::ImportedWithRootPassword);
  EXPECT_EQ(KeyDirListing(), (Lines{"MOK.2", "MOK.secdata", "MOK.seclock", "MOK.secmeta"}));
  const Lines lines = runner_.Lines();
  // Two signings but one key pair, one enrolment check and one import: a second key would need an
  // enrolment of its own.
  EXPECT_EQ(Count(lines, " req -new -x509 -newkey rsa:2048"), 1u);
  EXPECT_EQ(Count(lines, "--test-key"), 1u);
  EXPECT_EQ(Count(lines, RootImport()), 1u);
  EXPECT_EQ(SignFileRuns().size(), 2u);
  // sign-file gets the plain MOK.1, so the key must be unpacked for the signing and be gone again
  // afterwards, as the listings above show.
  EXPECT_TRUE(
      Has(SignFileRuns()[0], "sha256 '" + KeyFile("MOK.1") + "' '" + KeyFile("MOK.2") + "'"));
  EXPECT_TRUE(
      Has(log_.Text(), ":Secure Boot keys have not been found in " + dir_.File("sb") + "\n"));
  EXPECT_TRUE(Has(log_.Text(), ":Secure Boot keys have been found in " + dir_.File("sb") + "\n"));
  EXPECT_TRUE(Has(log_.Text(), ":Secure Boot keys decrypted\n"));
  EXPECT_TRUE(Has(log_.Text(), ":Secure Boot keys encrypted\n"));
  EXPECT_TRUE(Has(log_.Text(), ":import_sb_keys_root_pass: ret = 'true'\n"));
}

// The two rounds differ only in the flag: with 0 the command has no -addext part, with
// LV_CERT_EXTENDED_KEY it has one. The subject stands in double quotes because it holds an
// apostrophe.
TEST_F(SecureBootSigning, TheCertificateCarriesTheCodeSigningUseWhereTheDistributionWantsIt) {
  for (const std::uint32_t flags : {0u, LV_CERT_EXTENDED_KEY}) {
    Detected("x", flags, kRelease);
    EXPECT_TRUE(SecureBootUtils::generate_sb_keys());
    // The openssl call has to be the last command that key making runs, or this picks up another
    // line.
    const std::string command = runner_.Lines().back();
    EXPECT_EQ(command, "'" + dir_.File("tools/openssl") +
                           "' req -new -x509 -newkey rsa:2048 -keyout '" + KeyFile("MOK.1") +
                           "' -out '" + KeyFile("MOK.2") + "' -outform DER -nodes -days 3650" +
                           (flags != 0 ? " -addext \"extendedKeyUsage=codeSigning\"" : "") +
                           " -subj \"/O=Tolvane/CN=Kernel Modules' MOK key/\" 2>&1");
  }
  // Called directly, key making leaves MOK.1 in place, readable by its owner alone; moving it into
  // the protected set is a separate step.
  EXPECT_EQ(Mode(KeyFile("MOK.1")), 0600u);
}

// Only the import with root's password is refused. The import by hash file has no answer of its
// own and so succeeds by the runner's default.
TEST_F(SecureBootSigning, ARefusedRootImportFallsBackToTheBuiltInPasswordsHash) {
  Mokutil();
  Module("blkshot26");
  Module("tvblk26");
  runner_.Answer(RootImport(), 1, "Failed to import\n");
  ASSERT_TRUE(SecureBootUtils::sign_kernel_module("blkshot26")) << log_.Text();
  EXPECT_EQ(GetSecureBootStatus(), SecureBootStatus::ImportedWithBuiltinPassword);
  EXPECT_EQ(Mode(KeyFile("f.hh")), 0600u);
  const std::string line = test_support::ReadFileText(KeyFile("f.hh"));
  // The prefix of a SHA-512 crypt hash. The line break after the hash is cut off below, as it is
  // not part of it.
  ASSERT_EQ(line.substr(0, 3), "$6$");
  ASSERT_EQ(line.back(), '\n');
  const std::string hash = line.substr(0, line.size() - 1);
  // The structure is large, so it goes on the heap, and make_unique also clears it, as crypt_r
  // needs before its first use.
  auto data = std::make_unique<crypt_data>();
  // A stored hash serves as its own setting: the right password gives back the very same string,
  // so the random salt need not be known.
  EXPECT_EQ(crypt_r(SecureBootEnrolmentPassword().c_str(), hash.c_str(), data.get()), hash);
  EXPECT_EQ(Count(runner_.Lines(), HashImport()), 1u);
  // A later module's failure keeps the pending enrolment; no import is asked for again.
  runner_.AnswerContaining("sign-file' sha256", 1, "");
  EXPECT_FALSE(SecureBootUtils::sign_kernel_module("tvblk26"));
  EXPECT_EQ(GetSecureBootStatus(), SecureBootStatus::ImportedWithBuiltinPassword);
  // Both come from the first module: the refused request and the one by hash file.
  EXPECT_EQ(Count(runner_.Lines(), "--import"), 2u);
  const std::string password = SecureBootEnrolmentPassword();
  ASSERT_FALSE(password.empty());
  // The password may reach mokutil only as a hash in a file, since command lines can be seen by
  // other users and the log is kept; neither may hold it.
  for (const std::string& run : runner_.Lines()) EXPECT_FALSE(Has(run, password)) << run;
  EXPECT_FALSE(Has(log_.Text(), password));
  EXPECT_TRUE(Has(log_.Text(), ":Generate password for importing key.\n"));
  EXPECT_TRUE(Has(log_.Text(), ":import_sb_keys_builtin_pass: ret = 'true'\n"));
}

// The answer matches --import alone and so refuses both ways. Without a requested enrolment
// nothing is signed, since the firmware would not know the key.
TEST_F(SecureBootSigning, NeitherImportLeavesTheModuleUnsigned) {
  Mokutil();
  Module("fsguard");
  runner_.AnswerContaining("--import", 1, "Failed to import\n");
  EXPECT_FALSE(SecureBootUtils::sign_kernel_module("fsguard"));
  EXPECT_EQ(GetSecureBootStatus(), SecureBootStatus::KeyImportFailed);
  EXPECT_TRUE(SignFileRuns().empty());
  EXPECT_TRUE(Has(log_.Text(), "Cannot import Secure Boot keys: mokutil failed"));
  EXPECT_EQ(KeyDirListing(), (Lines{"MOK.2", "MOK.secdata", "MOK.seclock", "MOK.secmeta", "f.hh"}))
      << "the key is stored however the call ends";
}

// Status 0 from --test-key does not settle the matter, as the next test shows with the same
// answer. The list of enrolled keys has to hold the certificate's subject too; then signing goes
// ahead without an import.
TEST_F(SecureBootSigning, AnEnrolledCertificateIsNotImportedAgain) {
  Mokutil();
  Module("fsguard");
  TestKeySays(0, KeyFile("MOK.2") + " is already enrolled\n");
  runner_.Answer("LANG=C " + mokutil_ + " --list-enrolled 2>&1", 0,
                 "[key 1]\nSubject: O=Tolvane, CN=Kernel Modules' MOK key\n");
  EXPECT_TRUE(SecureBootUtils::sign_kernel_module("fsguard"));
  EXPECT_EQ(GetSecureBootStatus(), SecureBootStatus::KeyEnrolled);
  EXPECT_EQ(Count(runner_.Lines(), "--import"), 0u);
  EXPECT_TRUE(Has(log_.Text(), ":Secure Boot key have been found in UEFI\n"));
}

TEST_F(SecureBootSigning, APendingRequestIsRevokedAndMadeAgain) {
  Mokutil();
  Module("fsguard");
  TestKeySays(0, KeyFile("MOK.2") + " is already enrolled\n");
  // The list holds only another subject, so the "already enrolled" answer can only mean a request
  // still waiting for a reboot.
  runner_.Answer("LANG=C " + mokutil_ + " --list-enrolled 2>&1", 0, "[key 1]\nSubject: CN=Other\n");
  EXPECT_TRUE(SecureBootUtils::sign_kernel_module("fsguard"));
  EXPECT_EQ(GetSecureBootStatus(), SecureBootStatus::ImportedWithRootPassword);
  const Lines lines = runner_.Lines();
  const auto revoke = std::find(lines.begin(), lines.end(), mokutil_ + " --revoke-import");
  ASSERT_NE(revoke, lines.end());
  // Positions in the recorded list give the order: the old request has to be withdrawn before the
  // new one is made.
  EXPECT_LT(revoke - lines.begin(),
            std::find(lines.begin(), lines.end(), RootImport()) - lines.begin());
  EXPECT_TRUE(Has(log_.Text(), ":Request revoked.\n"));
  EXPECT_TRUE(Has(log_.Text(), ":are_sb_keys_imported: ret = 'false'\n"));
}

// Here the key is already enrolled and there is no pending request to report, so the failure
// becomes the status. After an import the same failure leaves the status alone, as the fallback
// test shows.
TEST_F(SecureBootSigning, ASigningFailureAfterAnEnrolledKeyIsRecorded) {
  Mokutil();
  Module("fsguard");
  TestKeySays(0, KeyFile("MOK.2") + " is already enrolled\n");
  runner_.AnswerContaining("--list-enrolled", 0, "CN=Kernel Modules' MOK key\n");
  runner_.AnswerContaining("sign-file' sha256", 1, "");
  EXPECT_FALSE(SecureBootUtils::sign_kernel_module("fsguard"));
  EXPECT_EQ(GetSecureBootStatus(), SecureBootStatus::SigningFailed);
}

// One kernel and system and whether signing is left to the user there. The name becomes part of
// the test's name, so it must be unique and hold only letters, digits or underscores.
struct UekCase {
  const char* name;
  const char* system;  // "" none detected
  const char* release;
  bool userSigns;
};

class UekKernels : public SecureBootSigning, public ::testing::WithParamInterface<UekCase> {};

// The call is false in every case, since no module file is set up, so the status and the key
// directory tell the cases apart: the directory appears only where the run goes on to sign by
// itself.
TEST_P(UekKernels, From5OnAreSignedByTheUser) {
  const UekCase& c = GetParam();
  Release(c.release);
  Detected(c.system, 0, c.release);
  Mokutil();
  EXPECT_FALSE(SecureBootUtils::sign_kernel_module("fsguard"));
  EXPECT_EQ(GetSecureBootStatus() == SecureBootStatus::UserMustSign, c.userSigns);
  EXPECT_EQ(fs::exists(dir_.File("sb")), !c.userSigns);
}

// Three things decide: 5.4.17 with el8uek counts, 4.14.35 is below 5, and 5.14.0 with plain el8 is
// no uek kernel. A system detected as oraclelinuxserver7 is left out even with 5.4.17, while an
// undetected one is judged by its release.
INSTANTIATE_TEST_SUITE_P(
    Cases, UekKernels,
    ::testing::Values(
        UekCase{"Uek5", "oraclelinuxserver8", "5.4.17-2136.300.7.el8uek.x86_64", true},
        UekCase{"UekUndetected", "", "5.15.0-200.el8uek.x86_64", true},
        UekCase{"Uek4", "oraclelinuxserver8", "4.14.35-2047.el8uek.x86_64", false},
        UekCase{"Rhel8", "oraclelinuxserver8", "5.14.0-70.el8.x86_64", false},
        UekCase{"OtherSystem", "oraclelinuxserver7", "5.4.17-2011.el7uek.x86_64", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The shim package is the 12-1 CentOS one and MokManager.efi is missing, so the copy is tried, and
// it fails. The second module gets the same result from memory: one cp command and one log line
// for two calls.
TEST_F(SecureBootSigning, TheCentos7ShimGetsItsManagerOnceAndAFailureHoldsForTheRun) {
  Mokutil();
  test_support::WriteFileText(dir_.File("efi/centos/mmx64.efi"), "shim");
  const std::string query = "LANG=C rpm -qf '" + dir_.File("efi/centos/mmx64.efi") + "'";
  runner_.Answer(query, 0, "shim-x64-12-1.el7.centos.x86_64\n");
  const std::string copy = "cp '" + dir_.File("efi/centos/mmx64.efi") + "' '" +
                           dir_.File("efi/centos/MokManager.efi") + "'";
  runner_.Answer(copy, 1, "");
  EXPECT_FALSE(SecureBootUtils::sign_kernel_module("blkshot26"));
  EXPECT_FALSE(SecureBootUtils::sign_kernel_module("tvblk26"));
  EXPECT_EQ(GetSecureBootStatus(), SecureBootStatus::ShimFixFailed);
  EXPECT_EQ(Count(runner_.Lines(), copy), 1u);
  EXPECT_EQ(Occurrences(log_.Text(), "Cannot apply CentOS 7 shim bug workaround"), 1u);
}

// Each half removes one of the two conditions. First the manager is missing but the package is
// 15-8; then the package is 12-1 but the manager exists. Both give true without a copy.
TEST_F(SecureBootSigning, TheShimNeedsNoCopyWhenItIsAnotherPackageOrHasItsManager) {
  test_support::WriteFileText(dir_.File("efi/centos/mmx64.efi"), "shim");
  const std::string query = "LANG=C rpm -qf '" + dir_.File("efi/centos/mmx64.efi") + "'";
  runner_.Answer(query, 0, "shim-x64-15-8.el7.x86_64\n");
  EXPECT_TRUE(SecureBootUtils::FixCentos7ShimMokManager());
  runner_.Answer(query, 0, "shim-x64-12-1.el7.centos.x86_64\n");
  test_support::WriteFileText(dir_.File("efi/centos/MokManager.efi"), "manager");
  EXPECT_TRUE(SecureBootUtils::FixCentos7ShimMokManager());
  EXPECT_EQ(Count(runner_.Lines(), "cp "), 0u);
}

// The existence of the directory alone does not count as having keys; without a stored set a new
// pair is made in it.
TEST_F(SecureBootSigning, AKeyDirectoryLeftWithoutASetGetsNewKeys) {
  Mokutil();
  Module("fsguard");
  fs::create_directories(dir_.File("sb"));
  EXPECT_TRUE(SecureBootUtils::sign_kernel_module("fsguard")) << log_.Text();
  EXPECT_EQ(Count(runner_.Lines(), " req -new -x509"), 1u);
  EXPECT_EQ(KeyDirListing(), (Lines{"MOK.2", "MOK.secdata", "MOK.seclock", "MOK.secmeta"}));
}

// With the certificate and the set's files present the keys count as found, so no new ones are
// made over them. The decryption error reaches the caller as an exception, not as a plain false.
TEST_F(SecureBootSigning, ASetThatDoesNotDecryptPassesItsError) {
  Mokutil();
  Module("fsguard");
  test_support::WriteFileText(KeyFile("MOK.2"), "certificate");
  test_support::WriteFileText(KeyFile("MOK.secdata"), "not a set");
  test_support::WriteFileText(KeyFile("MOK.secmeta"), "not a set");
  EXPECT_NE(test_support::Thrown([] { SecureBootUtils::sign_kernel_module("fsguard"); }).Code(),
            0u);
  EXPECT_TRUE(SignFileRuns().empty());
}

TEST_F(SecureBootSigning, KeysThatCannotBeMadeLeaveTheModuleUnsigned) {
  Mokutil();
  Module("fsguard");
  struct Case {
    const char* name;
    bool openssl;
    const char* logged;
  } const cases[] = {
      {"openssl fails", true, "Cannot generate Secure Boot keys: openssl failed"},
      {"no openssl", false, "Cannot generate Secure Boot keys because OpenSSL is not installed"}};
  for (const Case& c : cases) {
    // Each round starts without the link that SetUp made. The first puts a script in its place,
    // which the runner really runs because the command still begins with this path; the second
    // leaves nothing there.
    fs::remove(dir_.File("tools/openssl"));
    if (c.openssl) {
      test_support::WriteFileText(dir_.File("tools/openssl"), "#!/bin/sh\nexit 1\n");
      fs::permissions(dir_.File("tools/openssl"), fs::perms::owner_all);
    }
    EXPECT_FALSE(SecureBootUtils::sign_kernel_module("fsguard")) << c.name;
    // Unlike the shim's failure this one is not kept: the second round tries again and logs a
    // reason of its own.
    EXPECT_EQ(GetSecureBootStatus(), SecureBootStatus::KeyGenerationFailed) << c.name;
    EXPECT_TRUE(Has(log_.Text(), c.logged)) << c.name;
  }
  EXPECT_EQ(op_.Notices().size(), 1u) << "the missing openssl is shown";
  EXPECT_TRUE(SignFileRuns().empty());
}

// The key directory is taken only as a directory of the run's own user reached without a
// link: a planted link or file is refused and named, nothing is followed, read or written
// through it, and the module is not signed.
TEST_F(SecureBootSigning, AKeyDirectoryThatIsALinkOrNoDirectoryIsRefusedAndLeftAsItWas) {
  Mokutil();
  Module("fsguard");
  const std::string elsewhere = dir_.File("elsewhere");
  fs::create_directories(elsewhere);
  test_support::WriteFileText(elsewhere + "/MOK.2", "certificate");
  // A mode other than 0700, so that tightening the key directory through the link would show up in
  // the checks below.
  chmod(elsewhere.c_str(), 0755);
  const std::string sb = dir_.File("sb");
  struct Case {
    const char* name;
    // The lambdas hold references to elsewhere, sb and dir_, all of which outlive the loop that
    // calls them.
    std::function<void()> plant;
    const char* why;
  } const cases[] = {
      {"a link to a directory", [&] { fs::create_symlink(elsewhere, sb); },
       " is a symbolic link: refused"},
      {"a link to nowhere", [&] { fs::create_symlink(dir_.File("nowhere"), sb); },
       " is a symbolic link: refused"},
      {"a regular file", [&] { test_support::WriteFileText(sb, "not a directory"); },
       " is not a directory: refused"},
  };
  for (const Case& c : cases) {
    // Removes a link itself and not what it points to, so elsewhere keeps its content between
    // rounds. In the first round there is nothing to remove, which is no error.
    fs::remove(sb);
    c.plant();
    EXPECT_FALSE(SecureBootUtils::generate_sb_keys()) << c.name;
    // Both ways in are tried: making keys directly and signing a module, which comes to the same
    // refusal through the key step.
    EXPECT_FALSE(SecureBootUtils::sign_kernel_module("fsguard")) << c.name;
    EXPECT_EQ(GetSecureBootStatus(), SecureBootStatus::KeyGenerationFailed) << c.name;
    EXPECT_TRUE(Has(log_.Text(), "Secure Boot key directory " + sb + c.why)) << c.name;
    EXPECT_EQ(Mode(elsewhere), 0755u) << c.name;
    // The two link cases are told apart by the word in their expected message. A link must still
    // be a link afterwards, not replaced by a real directory.
    EXPECT_EQ(fs::is_symlink(sb), std::string(c.why).find("link") != std::string::npos) << c.name;
  }
  EXPECT_EQ(test_support::ReadFileText(sb), "not a directory");
  // Creating the directory through the dangling link would have made its target appear.
  EXPECT_FALSE(fs::exists(dir_.File("nowhere")));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(elsewhere))
    names.push_back(entry.path().filename());
  EXPECT_EQ(names, Lines{"MOK.2"});
  EXPECT_EQ(Count(runner_.Lines(), " req "), 0u) << "no key is made";
  EXPECT_TRUE(SignFileRuns().empty());
}

// The counterpart to another user's directory, which is refused: this one belongs to the run's own
// user, so it is kept, narrowed to 0700 and used.
TEST_F(SecureBootSigning, AKeyDirectoryOfOursThatOthersCouldEnterIsTightened) {
  Mokutil();
  Module("fsguard");
  fs::create_directories(dir_.File("sb"));
  // A separate chmod, because the mode given at creation is cut down by the umask.
  chmod(dir_.File("sb").c_str(), 0777);
  EXPECT_TRUE(SecureBootUtils::sign_kernel_module("fsguard")) << log_.Text();
  EXPECT_EQ(Mode(dir_.File("sb")), 0700u);
  EXPECT_EQ(KeyDirListing(), (Lines{"MOK.2", "MOK.secdata", "MOK.seclock", "MOK.secmeta"}));
}

}  // namespace
