// Inside the Secure Boot steps: the key directory and its files, the logged errors
// 0x2E40003 and the tools they run.
#pragma once

#include <cstdint>
#include <string>

#include "core/linux/unique_fd.h"
#include "files/util/file_io.h"

namespace Common {
struct ErrorSite;
}

namespace SecureBootUtils::Impl {

// The key directory (/var/lib/sb) and a file in it.
const std::string& KeyDir();
std::string KeyFile(const char* name);

// The key directory opened without following a link at it, and checked: a directory of the
// run's own user (root) whose mode becomes 0700 on the descriptor. Made first (its parents
// too) when `create`; otherwise a missing one gives an empty descriptor. Throws the error
// 0x2E40003 naming the directory when it is a link, not a directory, another user's, or
// cannot be made, opened or tightened.
Common::UniqueFd OpenKeyDir(bool create);
// Whether the key directory is missing or passes that check; the refusal is logged.
bool KeyDirAccepted();

// The files of the opened key directory, each reached through its descriptor and never
// through a link at the name: whether there is an entry, a new file readable by root only
// put in place whole, and a regular file's bytes. The writer and the reader throw the error
// 0x2E40003 naming the file.
bool HasKeyFile(int dir, const char* name);
void WriteKeyFile(int dir, const char* name, const std::uint8_t* data, std::uint64_t size);
FileUtils::BinaryData ReadKeyFile(int dir, const char* name);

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
