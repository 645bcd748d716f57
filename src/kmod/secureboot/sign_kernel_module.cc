// Signing one installed module under Secure Boot: the run's decisions, the headers package
// with the kernel's sign-file, the key pair restored and stored around the signing, the
// enrolment, and the status the report and the summary read.
#include <exception>
#include <string>

#include "core/error/error.h"
#include "kmod/commands/secure_boot_status.h"
#include "kmod/headers/kernel_headers.h"
#include "kmod/secureboot/secure_boot_impl.h"
#include "kmod/secureboot/secure_boot_utils.h"
#include "kmod/signing/module_signing.h"
#include "run/log/trace_log.h"

namespace {

using SecureBootUtils::Impl::KeyDir;

// A queued enrolment stays recorded: the summary must ask for it whatever follows.
void Record(SecureBootStatus status) {
  const SecureBootStatus current = GetSecureBootStatus();
  if (current == SecureBootStatus::ImportedWithRootPassword ||
      current == SecureBootStatus::ImportedWithBuiltinPassword) {
    return;
  }
  SetSecureBootStatus(status);
}

bool Fail(SecureBootStatus status) {
  Record(status);
  return false;
}

// Stores the private key into the protected set when the signing step ends, however it
// ends; a failure to store it is only logged, so it changes neither the outcome nor the
// status.
class KeyStore {
 public:
  KeyStore() = default;
  KeyStore(const KeyStore&) = delete;
  KeyStore& operator=(const KeyStore&) = delete;
  ~KeyStore() {
    try {
      SecureBootUtils::encrypt_sb_keys();
    } catch (const Common::Error& error) {
      TraceLog::ErrorDump(error);
    } catch (const std::exception& error) {
      TraceLog::Error("Cannot encrypt Secure Boot keys: %s", error.what());
    }
  }
};

// The status the enrolment gives; KeyImportFailed when the certificate could be queued
// with neither password.
SecureBootStatus Enrol() {
  if (SecureBootUtils::are_sb_keys_imported()) return SecureBootStatus::KeyEnrolled;
  if (SecureBootUtils::import_sb_keys_root_pass())
    return SecureBootStatus::ImportedWithRootPassword;
  const bool builtin = SecureBootUtils::import_sb_keys_builtin_pass();
  TraceLog::Info("import_sb_keys_builtin_pass: ret = '%s'", builtin ? "true" : "false");
  return builtin ? SecureBootStatus::ImportedWithBuiltinPassword
                 : SecureBootStatus::KeyImportFailed;
}

bool SignWithKeys(const char* module) {
  TraceLog::Info("Check for Secure Boot keys in %s", KeyDir().c_str());
  const bool present = SecureBootUtils::AreSbKeysPresent();
  TraceLog::Info("Secure Boot keys %s in %s", present ? "have been found" : "have not been found",
                 KeyDir().c_str());
  if (!present && !SecureBootUtils::generate_sb_keys()) {
    return Fail(SecureBootStatus::KeyGenerationFailed);
  }
  const SecureBootStatus enrolment = Enrol();
  if (enrolment == SecureBootStatus::KeyImportFailed) return Fail(enrolment);
  Record(enrolment);
  if (!do_sign_kernel_module(module)) return Fail(SecureBootStatus::SigningFailed);
  return true;
}

}  // namespace

namespace SecureBootUtils {

bool sign_kernel_module(const char* module) {
  if (!Impl::do_sb_state()) return Fail(SecureBootStatus::SecureBootOff);
  if (!Impl::do_fix_centos7_bug()) return Fail(SecureBootStatus::ShimFixFailed);
  if (Impl::IsUserSignedUekKernel()) return Fail(SecureBootStatus::UserMustSign);
  if (!install_kernel_headers()) return Fail(SecureBootStatus::NoKernelHeaders);
  // A key directory another user could reach or redirect holds no key worth signing with.
  if (!Impl::KeyDirAccepted()) return Fail(SecureBootStatus::KeyGenerationFailed);
  decrypt_sb_keys();
  const KeyStore store;
  return SignWithKeys(module);
}

}  // namespace SecureBootUtils
