// The certificate's enrolment: whether the firmware knows it, and its import request with
// the root password or with the built-in enrolment password, each decided once per run.
#include <optional>
#include <string>

#include "core/base/run_value.h"
#include "core/error/error.h"
#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"
#include "kmod/commands/kmod_commands.h"
#include "kmod/secureboot/enrolment_password.h"
#include "kmod/secureboot/secure_boot_impl.h"
#include "kmod/secureboot/secure_boot_utils.h"
#include "run/log/trace_log.h"

namespace {

// Answers whether the firmware already holds the certificate and, if not, queues it with mokutil
// under one of two passwords. Each of the three answers sits in an optional that stays empty until
// its first call and is emptied by the function given to RunValue, so later modules of a run reuse
// the first answer, a failed one included. The check has to come before the imports, because it
// can revoke a pending request. The steps look up mokutil afresh, and an empty path makes them
// answer false.
constexpr const char* kSource = "kmod/secureboot/secure_boot_enrolment";
constexpr std::uint32_t kKeyError = 0x2E40003;
// Has to equal the CN in the subject that the openssl command of the key generation writes, since
// the enrolled list is searched for this text.
constexpr char kCommonName[] = "Kernel Modules' MOK key";
constexpr char kHashFile[] = "f.hh";

using SecureBootUtils::Impl::Contains;
using SecureBootUtils::Impl::KeyDir;
using SecureBootUtils::Impl::KeyFile;
using SecureBootUtils::Impl::LogKeyError;
using SecureBootUtils::Impl::Mokutil;

// An empty optional means not asked yet; a stored false is an answer and stops a second attempt.
std::optional<bool> g_imported;
std::optional<bool> g_rootImport;
std::optional<bool> g_builtinImport;
const Common::RunValue kAnswers([] {
  g_imported.reset();
  g_rootImport.reset();
  g_builtinImport.reset();
});

const char* Said(bool value) { return value ? "true" : "false"; }

// The certificate is in the firmware's enrolled list; when it is only in a pending
// request, that request is revoked so that it can be made again.
bool FoundInEnrolledList(const std::string& mokutil) {
  const std::string command = "LANG=C " + ShellQuote(mokutil) + " --list-enrolled 2>&1";
  TraceLog::Info("Check for Secure Boot key in enrolled list.\nTry to run command: %s",
                 command.c_str());
  std::string output;
  const int status = SecureBootUtils::Impl::RunCaptured(command, output);
  TraceLog::Info("ret: %d\nOutput:\n%s", status, output.c_str());
  // The exit code is only logged; the text alone decides.
  if (Contains(output, kCommonName)) {
    TraceLog::Info("Secure Boot key have been found in UEFI");
    return true;
  }
  TraceLog::Info(
      "Secure Boot key have not been found in enrolled list. So, %s/MOK.2 is in the enrollment "
      "request.",
      KeyDir().c_str());
  // This drops every pending import request of the machine, other tools' ones too.
  if (Common::CommandRunner::Current().Run(ShellQuote(mokutil) + " --revoke-import", {}, nullptr) ==
      0) {
    TraceLog::Info("Request revoked.");
  }
  // False whether or not the revocation worked, so the caller goes on to an import in both cases.
  return false;
}

// Works in two stages: mokutil must first know the certificate at all, and only then is the
// enrolled list read to tell an enrolled one from a pending one. A certificate that mokutil does
// not know gives false before the revocation is reached, so pending requests stay untouched then.
bool Imported() {
  if (!SecureBootUtils::IsSbKeyEnrolled()) {
    TraceLog::Info("%s/MOK.2 is not enrolled at UEFI", KeyDir().c_str());
    return false;
  }
  const std::string mokutil = Mokutil();
  return !mokutil.empty() && FoundInEnrolledList(mokutil);
}

// With -P mokutil takes the root password for the request, so none is passed here. A true result
// means that the request is queued; the certificate is enrolled only once the request is confirmed
// in the MOK manager at boot.
bool ImportWithRootPassword() {
  const std::string mokutil = Mokutil();
  if (mokutil.empty()) {
    LogKeyError("Cannot import Secure Boot keys: mokutil missed",
                MV_SITE("do_import_sb_keys_root_pass"));
    return false;
  }
  const std::string command =
      ShellQuote(mokutil) + " --import " + ShellQuote(KeyFile("MOK.2")) + " -P 2>&1";
  if (RunLoggedCommand(command.c_str(), "Import public key using root password.") != 0) {
    LogKeyError("Cannot import Secure Boot keys: mokutil failed",
                MV_SITE("do_import_sb_keys_root_pass"));
    return false;
  }
  return true;
}

// Brings both kinds of failure into one returned error: a missing directory comes back as an empty
// descriptor, while a refused one is thrown. The directory is not created here, because the import
// needs the MOK.2 that should already be in it.
Common::Error WriteHashFile() {
  try {
    const Common::UniqueFd dir = SecureBootUtils::Impl::OpenKeyDir(false);
    if (!dir) {
      return Common::Error(kKeyError,
                           ("Secure Boot key directory " + KeyDir() + " is missing").c_str(),
                           MV_SITE("WriteHashFile"));
    }
    return WritePasswordHash(dir.get(), kHashFile, SecureBootEnrolmentPassword());
  } catch (const Common::Error& error) {
    return error;
  }
}

// The hash of the built-in password is made here rather than by "mokutil --generate-hash",
// which would show the password in the process list.
bool do_import_sb_keys_builtin_pass() {
  const std::string mokutil = Mokutil();
  if (mokutil.empty()) {
    LogKeyError("Cannot import Secure Boot keys: mokutil missed",
                MV_SITE("do_import_sb_keys_builtin_pass"));
    return false;
  }
  // The same file is reached in two ways: WriteHashFile writes it through the directory's
  // descriptor, and mokutil gets its full path. It has to be written before the import command
  // runs.
  const std::string hashFile = KeyFile(kHashFile);
  TraceLog::Info("Generate password for importing key.");
  if (const Common::Error error = WriteHashFile()) {
    Common::Error failed(kKeyError, "Cannot generate password: mokutil failed",
                         MV_SITE("do_import_sb_keys_builtin_pass"));
    // The cause is attached because the outer text alone does not tell a missing directory from a
    // failed write.
    failed.SetReason(error);
    TraceLog::ErrorDump(failed);
    return false;
  }
  const std::string command = ShellQuote(mokutil) + " --import " + ShellQuote(KeyFile("MOK.2")) +
                              " --hash-file " + ShellQuote(hashFile) + " 2>&1";
  if (RunLoggedCommand(command.c_str(), "Import public key using generated password.") != 0) {
    LogKeyError("Cannot import Secure Boot keys: mokutil failed",
                MV_SITE("do_import_sb_keys_builtin_pass"));
    return false;
  }
  return true;
}

}  // namespace

namespace SecureBootUtils {

bool IsSbKeyEnrolled() {
  const std::string mokutil = Mokutil();
  if (mokutil.empty()) return false;
  std::string output;
  // The answer is read from mokutil's text and the exit code is dropped, so LANG=C asks for the
  // untranslated wording and 2>&1 catches it on either stream.
  Impl::RunCaptured(
      "LANG=C " + ShellQuote(mokutil) + " --test-key " + ShellQuote(KeyFile("MOK.2")) + " 2>&1",
      output);
  return Contains(output, "is already enrolled");
}

bool are_sb_keys_imported() {
  // Storing the answer is needed for more than speed. With two modules, the first check gives
  // false and the certificate is queued; a fresh check for the second module could find that
  // request pending and revoke it.
  if (!g_imported) g_imported = Imported();
  TraceLog::Info("are_sb_keys_imported: ret = '%s'", Said(*g_imported));
  return *g_imported;
}

bool import_sb_keys_root_pass() {
  if (!g_rootImport) g_rootImport = ImportWithRootPassword();
  TraceLog::Info("import_sb_keys_root_pass: ret = '%s'", Said(*g_rootImport));
  return *g_rootImport;
}

bool import_sb_keys_builtin_pass() {
  // The result is not logged here, unlike in the two functions above; the enrolment step that
  // calls this logs it.
  if (!g_builtinImport) g_builtinImport = do_import_sb_keys_builtin_pass();
  return *g_builtinImport;
}

}  // namespace SecureBootUtils
