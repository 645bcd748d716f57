// Kernel modules under UEFI Secure Boot: each installed module is signed with a
// machine-owner key (MOK) that is made once per machine, kept encrypted at rest in the key
// directory (/var/lib/sb) and queued for enrolment with mokutil, and the outcome is
// recorded as the run's SecureBootStatus (kmod/commands/secure_boot_status.h).
//
//   for (const std::string& module : modules)
//     if (!SecureBootUtils::sign_kernel_module(module.c_str())) break;
//
// The Secure Boot state, the shim workaround, the UEK exception, the enrolment check and
// the two imports are decided once per run. Errors are logged, never thrown, except the
// FatalError for Secure Boot without mokutil and an error of a protected key set that does
// not decrypt.
#pragma once

namespace SecureBootUtils {

// True only when the module's files were signed; the status is recorded before it returns.
bool sign_kernel_module(const char* module);

// "mokutil --sb-state" says "SecureBoot enabled" (false without mokutil).
bool IsSecureBootEnabledByMokutil();
// The CentOS 7 shim 12-1 ships its MOK manager under the wrong name: a copy under the
// right one. True when nothing was to be done or the copy was made.
bool FixCentos7ShimMokManager();

// MOK.2 and a private key (MOK.1, or the protected set) are in the key directory.
bool AreSbKeysPresent();
// The protected set's data and metadata files are in the key directory.
bool AreEncryptedSbKeysPresent();
// Makes MOK.1 and MOK.2 with the openssl command in the key directory (mode 0700).
bool generate_sb_keys();
// MOK.1 from the protected set (when there is one), written readable by root only. Throws
// the set's error when it does not decrypt.
void decrypt_sb_keys();
// MOK.1 into the protected set, then deleted. Throws the set's or the file layer's error.
void encrypt_sb_keys();

// mokutil knows the certificate, enrolled or in a pending request.
bool IsSbKeyEnrolled();
// The certificate is enrolled; a pending request of it is revoked (once per run).
bool are_sb_keys_imported();
// Queues the certificate for enrolment with the root password (once per run).
bool import_sb_keys_root_pass();
// Queues the certificate for enrolment with the built-in enrolment password (once per
// run); the password's hash is made here, never handed to a command.
bool import_sb_keys_builtin_pass();

}  // namespace SecureBootUtils
