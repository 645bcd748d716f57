// Inside the Secure Boot steps: the key directory and its files, the logged errors
// 0x2E40003 and the tools they run.
#pragma once

#include <string>

namespace Common {
struct ErrorSite;
}

namespace SecureBootUtils::Impl {

// The key directory (/var/lib/sb) and a file in it.
const std::string& KeyDir();
std::string KeyFile(const char* name);

// Writes the error 0x2E40003 with the text, raised at `site`, to the trace log.
void LogKeyError(const char* text, const Common::ErrorSite& site);

// The full path of mokutil, empty when it is not installed.
std::string Mokutil();

// Runs the command line with its output captured: the exit code.
int RunCaptured(const std::string& command, std::string& output);

bool Contains(const std::string& text, const char* part);

// The decisions of the run, each made on its first call: Secure Boot on (FatalError when
// the firmware says so and mokutil is missing), the shim workaround done, and the running
// kernel an Oracle Linux 8 UEK kernel of 5.0 or later, whose modules the user signs.
bool do_sb_state();
bool do_fix_centos7_bug();
bool IsUserSignedUekKernel();

}  // namespace SecureBootUtils::Impl
