// The built-in enrolment password of the modules' key: the named string
// "secure_boot_enrolment_password", typed in the firmware's key manager after the reboot;
// the final summary shows it, and the key's import request carries only its hash.
//
//   WritePasswordHash("/var/lib/sb/f.hh", SecureBootEnrolmentPassword());
#pragma once

#include <string>

#include "core/error/error.h"

std::string SecureBootEnrolmentPassword();

// Writes the SHA-512 crypt line of the password ("$6$<salt>$<hash>" and a line feed, the
// form of "mokutil --generate-hash") to `path`, readable by its owner only. Returns the
// error when no hash could be made (0x2E40003) or written (the file layer's).
Common::Error WritePasswordHash(const std::string& path, const std::string& password);
