// The run-wide outcome of kernel-module signing: module signing records it for every
// module it handles (so it tells the last module's outcome), except that a queued
// enrolment (7 or 8) stays once recorded, so that the summary always asks for the enrolment
// that is pending; the installer's report and the final summary read it, and the summary
// records the reboot choice in it.
//
//   SetSecureBootStatus(SecureBootStatus::ImportedWithRootPassword);
//   if (GetSecureBootStatus() == SecureBootStatus::RebootChosen) ...   // "reboot" at the end
#pragma once

enum class SecureBootStatus : int {
  SecureBootOff = 0,                // nothing signed, nothing reported
  ShimFixFailed = 1,                // the CentOS 7 shim workaround failed
  UserMustSign = 2,                 // Oracle Linux 8 UEK kernel 5.0 or later
  NoKernelHeaders = 3,              // the headers package with sign-file is missing
  KeyGenerationFailed = 4,          // no key pair and none could be made
  KeyImportFailed = 5,              // the certificate could not be queued for enrolment
  SigningFailed = 6,                // signing the module failed
  ImportedWithRootPassword = 7,     // queued with the root password; module signed
  ImportedWithBuiltinPassword = 8,  // queued with the built-in password; module signed
  KeyEnrolled = 9,                  // already enrolled; module signed
  RebootChosen = 10,                // after 7 or 8: the user chose to reboot
  RebootDeclined = 11,              // after 7 or 8: no reboot (or unattended)
};

// SecureBootOff until something is stored.
SecureBootStatus GetSecureBootStatus();
void SetSecureBootStatus(SecureBootStatus status);
