// The built-in enrolment password of the modules' key: the named string
// "secure_boot_enrolment_password", typed in the firmware's key manager after the reboot;
// the final summary shows it, and the key's import request carries only its hash.
//
//   WritePasswordHash(keyDir.get(), "f.hh", SecureBootEnrolmentPassword());
#pragma once

#include <string>

#include "core/error/error.h"

std::string SecureBootEnrolmentPassword();

// Writes the SHA-512 crypt line of the password ("$6$<salt>$<hash>" and a line feed, the
// form of "mokutil --generate-hash") as the file `name` of the opened key directory `dir`,
// readable by its owner only. Returns the error 0x2E40003 when no hash could be made or
// written.
Common::Error WritePasswordHash(int dir, const char* name, const std::string& password);
