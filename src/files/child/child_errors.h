// Error codes of the child-process launcher (facility 0x25D) and the "cmdline" text its
// errors carry, with the values of secret options masked.
#pragma once

#include <cstdint>
#include <vector>

#include "core/error/error.h"
#include "core/text/common_string.h"

namespace ChildProcess {

inline constexpr std::uint32_t kBadHandleMode = 0x25D0001;         // no text
inline constexpr std::uint32_t kPlatformApiError = 0x25D0002;      // a system call failed
inline constexpr std::uint32_t kEmptyCallback = 0x25D0003;         // a pipe without sink
inline constexpr std::uint32_t kCommunicationAborted = 0x25D0004;  // report or pipe I/O failed
inline constexpr std::uint32_t kCommandLineSplit = 0x25D0005;      // no argument list

// "[" + the arguments joined by "," + "]", secret option values masked.
Common::String CmdlineParameter(const std::vector<Common::String>& arguments);
// A command line with secret option values masked.
Common::String MaskedCommandLine(const Common::String& commandLine);

// 0x25D0002 with "cmdline", "libcCall" and, when `file` is given, "file"; errno (when not
// 0) as the reason.
Common::Error MakePlatformError(const Common::ErrorSite& site,
                                const std::vector<Common::String>& arguments, const char* libcCall,
                                const Common::String* file, int errnoValue);
// 0x25D0004, errno (when not 0) or `reason` as the reason.
Common::Error MakeCommunicationError(const Common::ErrorSite& site, int errnoValue,
                                     const Common::Error& reason = Common::Error());

}  // namespace ChildProcess
