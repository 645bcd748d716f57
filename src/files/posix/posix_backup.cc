// The backup half of the POSIX entry: the common streams, then extended attributes and
// inode flags.
#include "files/posix/posix_backup.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/backup/common_backup.h"
#include "files/iface/file_errors.h"
#include "files/posix/posix_dir_iter.h"
#include "files/posix/posix_file.h"
#include "files/util/file_utils.h"

namespace {

constexpr const char* kSource = "core/file/unix/posix_backup";
using BackupStream::kXattrHeader;

// The names of the entry's extended attributes, each with its zero; empty when they cannot
// be listed, also when the list changed between the size query and the listing.
std::vector<char> ListXattrs(const std::string& path) {
  const ssize_t size = llistxattr(path.c_str(), nullptr, 0);
  if (size <= 0) return {};
  std::vector<char> names(static_cast<std::size_t>(size));
  // The second call fails if the list has grown and returns less if it has shrunk; both give an
  // empty list.
  if (llistxattr(path.c_str(), names.data(), names.size()) != size) return {};
  return names;
}

Common::Error WriteXattr(BackupStreamWriter& writer, const std::string& path, const char* name) {
  std::uint64_t valueSize = 0;
  // An attribute removed since the listing fails here and ends the backup with that error.
  if (Common::Error e = GetXattr(path.c_str(), name, nullptr, 0, valueSize)) return e;
  const std::size_t nameLength = std::strlen(name);
  // The 11 bytes are two for the name's length, eight for the value's length and one for the
  // name's zero. "user.a" with a 3-byte value takes 6 + 11 + 3 = 20.
  BackupBlock block = writer.AllocateBlock(nameLength + 11 + valueSize);
  if (!block) {
    // An empty block has two causes: the writer's own error goes first, otherwise memory ran out.
    if (writer.Failed()) return writer.TakeLastError();
    return MakeFileError(FileError::kNoMemory, MV_SITE("PosixBackupFile"));
  }
  std::uint8_t* at = block.Payload();
  std::uint64_t length = 0;
  // The value is read straight into its final place behind the name. The header follows
  // afterwards, because only this call gives the length really read.
  if (Common::Error e =
          GetXattr(path.c_str(), name, at + kXattrHeader + nameLength + 1, valueSize, length)) {
    return e;
  }
  BackupBytes::Store(at, static_cast<std::uint16_t>(nameLength + 1));
  BackupBytes::Store(at + 2, length);
  std::memcpy(at + kXattrHeader, name, nameLength + 1);
  // A value that shrank since the size query leaves unused room at the end, which is cut off here.
  block.count = kXattrHeader + nameLength + 1 + length;
  writer.WriteBlock(std::move(block));
  return writer.TakeLastError();
}

Common::Error WriteXattrs(BackupSink& sink, const std::string& path) {
  std::unique_ptr<BackupStreamWriter> writer;
  // Opened before the names are listed, so an entry without attributes gets this stream as well.
  if (Common::Error e = OpenBackupStream(sink, BackupStream::kXattrs, writer)) return e;
  const std::vector<char> names = ListXattrs(path);
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.data() + at;
    const std::size_t length = strnlen(name, names.size() - at);
    // Stops at an empty name or one without its zero inside the list, since WriteXattr relies on
    // that zero. For "user.a" and "user.b", `at` goes 0, 7, 14 and the loop ends.
    if (length == 0 || at + length >= names.size()) break;
    if (Common::Error e = WriteXattr(*writer, path, name)) return e;
    at += length + 1;
  }
  return {};
}

// Streams 8 and 10, when the entry has such values; their queries' failures are dropped.
Common::Error WriteFlagsAndDirValue(posix_dir& dir, BackupSink& sink, const char16_t* name) {
  std::uint8_t bytes[4];
  std::uint32_t value = 0;
  // Zero is treated like a failed query: no stream is written.
  if (!GetFileFlags(dir, name, value).Failed() && value != 0) {
    BackupBytes::Store(bytes, value);
    if (Common::Error e = WriteBackupStream(sink, BackupStream::kInodeFlags, bytes, 4)) return e;
  }
  value = 0;
  if (!GetDirValueByName(dir, name, value).Failed() && value != 0) {
    BackupBytes::Store(bytes, value);
    if (Common::Error e = WriteBackupStream(sink, BackupStream::kDirValue, bytes, 4)) return e;
  }
  return {};
}

// The entry's system path, built as the directory builds it for the identifier.
bool EntrySystemPath(posix_dir& dir, const file_identifier* item, std::string& path) {
  path = dir.Path();
  if (item == nullptr) return true;
  const auto* id = dynamic_cast<const the_identifier*>(item);
  // Fails for an identifier of another class or one that carries no system name.
  if (id == nullptr || id->SystemName() == nullptr) return false;
  // The root already ends in a slash: "/" and "etc" give "/etc", "/home" and "x" give "/home/x".
  if (path != "/") path.push_back('/');
  path.append(id->SystemName());
  return true;
}

}  // namespace

Common::Error GetXattr(const char* path, const char* name, void* buffer, std::uint64_t size,
                       std::uint64_t& length) {
  length = 0;
  // A null buffer forces size 0, which asks lgetxattr for the length alone.
  const ssize_t n = lgetxattr(path, name, buffer, buffer != nullptr ? size : 0);
  if (n < 0) return MakePosixFileError(FileError::kRead, path, name, MV_SITE("GetXattr"));
  // An empty buffer is answered with the size: a value that grew meanwhile does not fit.
  if (buffer != nullptr && static_cast<std::uint64_t>(n) > size) {
    // With size 0 the call succeeds even for a non-empty value, so errno has to be set here.
    errno = ERANGE;
    return MakePosixFileError(FileError::kRead, path, name, MV_SITE("GetXattr"));
  }
  length = static_cast<std::uint64_t>(n);
  return {};
}

Common::Error PosixBackupFile(posix_dir& dir, const file_identifier* item,
                              const BackupParameters& parameters) {
  if (Common::Error e = CommonBackupFile(dir, item, parameters)) return e;
  std::unique_ptr<i_dir::iterator> entry(item != nullptr ? dir.GetIterator(item)
                                                         : dir.GetSelfIterator());
  // The iterator reports its failure through the directory's last error.
  if (entry == nullptr) return dir.TakeLastError();
  std::string path;
  if (!EntrySystemPath(dir, item, path)) {
    return MakeFileError(FileError::kOpen, MV_SITE("PosixBackupFile"));
  }
  if (Common::Error e = WriteXattrs(*parameters.sink, path)) return e;
  const std::uint32_t type = entry->GetType();
  // Links, devices and other types end after their attributes.
  if (type != FileType::kRegular && type != FileType::kDirectory) return {};
  // The directory itself is passed on as an empty name.
  const char16_t* name = item != nullptr ? entry->GetName() : u"";
  return WriteFlagsAndDirValue(dir, *parameters.sink, name != nullptr ? name : u"");
}
