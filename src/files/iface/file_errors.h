// The file layer's error codes (facility 0x4) and the makers of their error values.
// Every file, directory and iterator failure is one of these codes with its catalogue
// text, optionally carrying the system-code-page path(s) the operation used:
//
//   SetLastError(MakeFileError(FileError::kOpen, MV_ERROR_SITE_IN("core/file/dir", "Open"),
//                              path.c_str()));
#pragma once

#include <cstdint>

#include "core/error/error.h"

namespace FileError {
inline constexpr std::uint32_t kRead = 0x40001;            // "Error occurred while reading the file."
inline constexpr std::uint32_t kEndOfFile = 0x40002;       // "The end of the file has been reached."
inline constexpr std::uint32_t kWrite = 0x40003;           // "Error occurred while writing to the file."
inline constexpr std::uint32_t kDiskFull = 0x40004;        // "The disk is full."
inline constexpr std::uint32_t kSeek = 0x40005;            // "Error occurred while searching in the file."
inline constexpr std::uint32_t kNoMemory = 0x40006;        // "Not enough memory to complete the operation."
inline constexpr std::uint32_t kOpen = 0x40007;            // "Error occurred while opening the file."
inline constexpr std::uint32_t kDelete = 0x40008;          // "Error occurred while deleting the file."
inline constexpr std::uint32_t kRename = 0x40009;          // "Error occurred while renaming the file."
inline constexpr std::uint32_t kCreate = 0x4000A;          // "Error occurred while creating the file."
inline constexpr std::uint32_t kNotReady = 0x4000B;        // "The drive is not ready."
inline constexpr std::uint32_t kReadOnly = 0x4000C;        // "The file is read-only."
inline constexpr std::uint32_t kCorrupted = 0x4000D;       // "The file is corrupted."
inline constexpr std::uint32_t kNotSupported = 0x4000E;    // "The operation is not supported."
inline constexpr std::uint32_t kCanceled = 0x4000F;        // "Canceled."
inline constexpr std::uint32_t kNotFound = 0x40011;        // "The specified file does not exist."
inline constexpr std::uint32_t kExists = 0x40013;          // "The file (folder) already exists."
inline constexpr std::uint32_t kAccessDenied = 0x40014;    // "Access to the file is denied."
inline constexpr std::uint32_t kNetworkDisconnected = 0x40015;  // "Network disconnected."
inline constexpr std::uint32_t kLockFailed = 0x40017;      // "Failed to lock the file."
inline constexpr std::uint32_t kBackup = 0x40019;          // "Error occurred while backing up."
inline constexpr std::uint32_t kRecover = 0x4001A;         // "Error occurred while recovering."
inline constexpr std::uint32_t kSecurityWrite = 0x40023;   // "Security error occurred while opening the file for writing."
inline constexpr std::uint32_t kPipeClosed = 0x40027;      // "The reading end of a pipe is closed."

// The two other texts of kNotSupported, for the link operations.
enum class AltText { kNone, kHardLinksNotSupported, kSymLinksNotSupported };
}  // namespace FileError

// The catalogue text of a file-layer code (null for a code outside the table above, or when
// no catalogue is active).
const char16_t* FileErrorText(std::uint32_t code);
const char16_t* FileErrorText(FileError::AltText alt);

// A file-layer error with the code's catalogue text. No path: a plain record; path1 only:
// parameter "path"; both: parameters "path1" and "path2" (narrow, system code page).
Common::Error MakeFileError(std::uint32_t code, const Common::ErrorSite& site,
                            const char* path1 = nullptr, const char* path2 = nullptr);
// The same with an explicit text (null: a record without text).
Common::Error MakeFileErrorWithText(std::uint32_t code, const char16_t* text,
                                    const Common::ErrorSite& site, const char* path1 = nullptr,
                                    const char* path2 = nullptr);
