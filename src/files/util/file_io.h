// Whole-file reading and writing, existence tests and a directory walk over the
// file and directory objects. Unlike those objects these functions throw
// Common::Error (facility 0x25E, parameter "path", the file layer's error as
// reason). Relative paths start from the process's working directory.
//
//   FileUtils::BinaryData key = FileUtils::ReadBinaryFile(u"/var/lib/sb/key.der");
//   FileUtils::EnumerateFilesInDirectory(u"/etc/ssl/certs", onFile, false, true);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/error/error.h"
#include "core/text/common_string.h"
#include "files/iface/dir.h"

namespace FileUtils {

inline constexpr std::uint32_t kCannotStatFile = 0x25E0002;
inline constexpr std::uint32_t kCannotStatDirectory = 0x25E0003;
inline constexpr std::uint32_t kCannotEnumerateDirectory = 0x25E0005;
inline constexpr std::uint32_t kCannotCreateFile = 0x25E000A;
inline constexpr std::uint32_t kCannotOpenFile = 0x25E000B;
inline constexpr std::uint32_t kCannotEvaluateSize = 0x25E0010;
inline constexpr std::uint32_t kFileTooLarge = 0x25E0011;
inline constexpr std::uint32_t kCannotReadFile = 0x25E0012;
inline constexpr std::uint32_t kCannotWriteFile = 0x25E0013;

// Largest file ReadBinaryFile takes into memory (2 GiB less one byte).
inline constexpr std::uint64_t kMaxInMemoryFile = 0x7FFFFFFF;

// A shared byte array and its size; copies share the bytes. No bytes when empty.
struct BinaryData {
  std::shared_ptr<std::uint8_t[]> bytes;
  std::uint64_t size = 0;
  const std::uint8_t* Data() const { return bytes.get(); }
};

// What StatFile finds: full path (directory path + name), the directory's path
// (absolute, ending in '/') and the entry's name as the listing gives it.
struct FileEntry {
  Common::String fullPath;
  Common::String directory;
  Common::String name;
};

// One error record with the parameter "path", the reason chained behind it;
// code 0 gives the reason itself.
Common::Error MakeFileIoError(const Common::ErrorSite& site, const Common::String& path,
                              std::uint32_t code, const char16_t* message,
                              const Common::Error& reason);

// Creates (or truncates) the file, permissions 0644 before the umask, and
// writes the bytes in one write. The file is written in place: on a failure a
// created or truncated file stays behind. Callers storing data that must
// survive a crash write to a temporary name in the same directory and rename
// it over the target.
void WriteBinaryFile(const Common::String& path, const void* data, std::uint64_t size);
void WriteBinaryFileData(const Common::String& path, const BinaryData& data);

// Writes a file that only its owner may read (mode 0600 whatever the umask), so that a
// crash, a kill or a full disk leaves the old file or the new one whole (FileReplacement,
// files/util/replace_file.h): the caller must be the file's only writer. Throws
// 0x25E000A when the temporary file cannot be made, 0x25E0013 when it cannot be written,
// synced or renamed; no temporary file is left behind.
void WritePrivateFile(const Common::String& path, const void* data, std::uint64_t size);
void WritePrivateFileData(const Common::String& path, const BinaryData& data);

// Opens the file read-only (flags: the open's manual-lock flag); fullPath
// receives the directory's path and the last component.
std::unique_ptr<ri_file> OpenFileI(const Common::String& path, Common::String& fullPath,
                                   std::uint32_t flags);
// The whole file (at most kMaxInMemoryFile bytes).
BinaryData ReadBinaryFile(const Common::String& path);
// The same for a file that must be a regular file and is not reached through a link at
// its last component (OpenRegularPosixFile): a FIFO, a device or a link there fails with
// 0x25E000B instead of blocking the read or reading another file.
BinaryData ReadRegularBinaryFile(const Common::String& path);

FileEntry StatFile(const Common::String& path);
// True for an existing directory (or a link that leads to one); false when the
// path or a component does not exist, or names something else.
bool DirectoryExist(const Common::String& path);
// True for an existing entry of any kind.
bool FileExist(const Common::String& path);

// callback(name, fullPath) returns true to stop the walk. Regular files are
// reported; subdirectories are entered when recursive (links to directories
// never); with followLinks a symbolic link that leads to a regular file is
// reported under the name and path of that file. A relative link target is
// taken from the link's own directory. True when the callback stopped the walk.
using FileCallback =
    std::function<bool(const Common::String& name, const Common::String& fullPath)>;
bool EnumerateFilesInDirectory(const Common::String& path, const FileCallback& callback,
                               bool recursive, bool followLinks);

}  // namespace FileUtils
