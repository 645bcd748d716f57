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
// The English texts are the catalogue's "File layer" rows (resources/messages.tsv).
inline constexpr std::uint32_t kRead = 0x40001;
inline constexpr std::uint32_t kEndOfFile = 0x40002;  // also the normal end of a listing
inline constexpr std::uint32_t kWrite = 0x40003;
inline constexpr std::uint32_t kDiskFull = 0x40004;
inline constexpr std::uint32_t kSeek = 0x40005;
inline constexpr std::uint32_t kNoMemory = 0x40006;
inline constexpr std::uint32_t kOpen = 0x40007;
inline constexpr std::uint32_t kDelete = 0x40008;
inline constexpr std::uint32_t kRename = 0x40009;
inline constexpr std::uint32_t kCreate = 0x4000A;
inline constexpr std::uint32_t kNotReady = 0x4000B;
inline constexpr std::uint32_t kReadOnly = 0x4000C;
inline constexpr std::uint32_t kCorrupted = 0x4000D;
inline constexpr std::uint32_t kNotSupported = 0x4000E;
inline constexpr std::uint32_t kCanceled = 0x4000F;
inline constexpr std::uint32_t kNotFound = 0x40011;
inline constexpr std::uint32_t kExists = 0x40013;
inline constexpr std::uint32_t kAccessDenied = 0x40014;
inline constexpr std::uint32_t kNetworkDisconnected = 0x40015;
inline constexpr std::uint32_t kLockFailed = 0x40017;
inline constexpr std::uint32_t kBackup = 0x40019;
inline constexpr std::uint32_t kRecover = 0x4001A;
inline constexpr std::uint32_t kSecurityWrite = 0x40023;
inline constexpr std::uint32_t kPipeClosed = 0x40027;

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
