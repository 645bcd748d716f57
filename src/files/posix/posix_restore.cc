// The restore half of the POSIX entry. The regular file is opened without following a
// link at the name and only when it is a regular file; a new one is made with O_EXCL and
// kept private to its owner until the entry's mode is applied. Extended attributes
// (stream 7) are set on the open file.
#include <fcntl.h>
#include <linux/limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/linux/system_paths.h"
#include "files/backup/plain_streams.h"
#include "files/backup/restore_processor.h"
#include "files/iface/file_errors.h"
#include "files/linux/safe_open.h"
#include "files/posix/file_name.h"
#include "files/posix/posix_backup.h"
#include "files/posix/posix_file.h"

namespace {

constexpr const char* kSource = "core/file/unix/posix_backup";

using RestoreHelpers::CommonRestoreChunkProcessor;
using RestoreHelpers::RestoreTarget;

// The umask of the process without changing it (umask(2) would, for every thread); -1 when
// it cannot be read.
int CurrentUmask() {
  std::string status;
  if (ReadSmallRegularFile(Common::GetSystemPath(Common::SystemPath::kProcSelfStatus), 1 << 16,
                           status) != 0) {
    return -1;
  }
  const std::size_t at = status.find("\nUmask:");
  if (at == std::string::npos) return -1;
  char* end = nullptr;
  const long value = std::strtol(status.c_str() + at + 7, &end, 8);
  return end != status.c_str() + at + 7 && value >= 0 && value <= 0777 ? static_cast<int>(value)
                                                                       : -1;
}

// The open or creation failure of the restored file, as the directory's Create reports it.
void StoreCreateError(file_object& errors, const std::string& path, Common::Error cause) {
  if (cause.Code() != FileError::kOpen && cause.Failed()) {
    errors.SetLastError(std::move(cause));
    return;
  }
  Common::Error e = MakeFileError(FileError::kCreate, MV_SITE("Create"), path.c_str());
  e.SetReason(cause);
  errors.SetLastError(e);
}

class PosixRestoreTarget final : public RestoreTarget {
 public:
  PosixRestoreTarget(o_dir& dir, std::string path, Common::String name)
      : RestoreTarget(dir, std::move(name)), path_(std::move(path)) {}

  const std::string& Path() const { return path_; }

 protected:
  ro_file* CreateOutputFile() override;
  void FinishMode(bool modeApplied) override;

 private:
  posix_file* OpenExisting();
  posix_file* OpenNew();

  std::string path_;
  bool createdNew_ = false;
};

// O_NONBLOCK: a FIFO or a device planted at the name must not hold the restore; such an
// entry is refused below. On a regular file the flag changes nothing.
constexpr int kOpenFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK;

posix_file* PosixRestoreTarget::OpenExisting() {
  posix_file* file = OpenPosixFile(Dir(), path_.c_str(), kOpenFlags, false, 0);
  if (file == nullptr) return nullptr;
  struct stat st {};
  if (fstat(file->Descriptor(), &st) != 0 || !S_ISREG(st.st_mode)) {
    delete file;
    Common::Error e = MakeFileError(FileError::kCreate, MV_SITE("Create"), path_.c_str());
    Common::AddPosixError(e, EINVAL);
    Dir().SetLastError(e);
    return nullptr;
  }
  // An existing regular file is truncated, as the directory's Create would.
  file->Truncate(0);
  if (file->Failed()) {
    Dir().SetLastError(file->TakeLastError());
    delete file;
    return nullptr;
  }
  return file;
}

posix_file* PosixRestoreTarget::OpenNew() {
  posix_file* file =
      OpenPosixFile(Dir(), path_.c_str(), kOpenFlags | O_CREAT | O_EXCL, false, 0600);
  createdNew_ = file != nullptr;
  return file;
}

ro_file* PosixRestoreTarget::CreateOutputFile() {
  posix_file* file = OpenExisting();
  if (file == nullptr && Dir().LastError().Code() == FileError::kNotFound) file = OpenNew();
  if (file == nullptr) StoreCreateError(Dir(), path_, Dir().TakeLastError());
  return file;
}

// A new file without a mode of its own gets the directory's default one (0644 under the
// umask), which it was kept from while it was written.
void PosixRestoreTarget::FinishMode(bool modeApplied) {
  auto* file = dynamic_cast<posix_file*>(Output());
  if (modeApplied || !createdNew_ || file == nullptr) return;
  const int mask = CurrentUmask();
  if (mask < 0) return;
  if (fchmod(file->Descriptor(), static_cast<mode_t>(0644 & ~mask)) != 0) {
    Fail(MakePosixFileError(FileError::kAccessDenied, path_.c_str(), nullptr,
                            MV_SITE("SetUnixPermissions")));
  }
}

class PosixRestoreChunkProcessor final : public CommonRestoreChunkProcessor {
 public:
  PosixRestoreChunkProcessor(o_dir& dir, const char16_t* dirPath, const char16_t* name)
      : CommonRestoreChunkProcessor(std::make_unique<PosixRestoreTarget>(
            dir, SystemPath(dirPath, name), Common::String(name != nullptr ? name : u""))),
        dirPath_(dirPath != nullptr ? dirPath : u"") {}

  Common::Error ProcessChunk(std::uint32_t streamId, i_file& chunk,
                             const BackupParameters& parameters) override;

 private:
  static std::string SystemPath(const char16_t* dirPath, const char16_t* name) {
    Common::String full(dirPath != nullptr ? dirPath : u"");
    if (name != nullptr) full += name;
    return ToSystemFileName(full);
  }
  Common::Error RestoreXattrs(i_file& chunk, posix_file& file);
  Common::Error RestoreXattr(i_file& chunk, posix_file& file, std::uint16_t nameLength,
                             std::uint64_t valueLength);

  Common::String dirPath_;
};

Common::Error PosixRestoreChunkProcessor::ProcessChunk(std::uint32_t streamId, i_file& chunk,
                                                       const BackupParameters& parameters) {
  if (dirPath_.empty()) return MakeFileError(FileError::kRead, MV_SITE("ProcessChunk"));
  if (Common::Error e = CommonRestoreChunkProcessor::ProcessChunk(streamId, chunk, parameters)) {
    return e;
  }
  if (streamId != BackupStream::kXattrs) return {};
  // Only a regular file takes the attributes; other entries ignore the stream.
  auto* file = dynamic_cast<posix_file*>(Target().Output());
  if (file == nullptr) return {};
  return RestoreXattrs(chunk, *file);
}

Common::Error PosixRestoreChunkProcessor::RestoreXattrs(i_file& chunk, posix_file& file) {
  for (;;) {
    std::uint8_t header[BackupStream::kXattrHeader];
    std::uint64_t done = 0;
    chunk.Read(header, sizeof header, done);
    if (chunk.Failed()) return chunk.TakeLastError();
    if (done == 0) return {};
    if (done != sizeof header) return MakeFileError(FileError::kEndOfFile, MV_SITE("ProcessChunk"));
    const auto nameLength = BackupBytes::Load<std::uint16_t>(header);
    const auto valueLength = BackupBytes::Load<std::uint64_t>(header + 2);
    if (Common::Error e = RestoreXattr(chunk, file, nameLength, valueLength)) return e;
  }
}

// One attribute. The system takes no value longer than XATTR_SIZE_MAX: a longer one is a
// damaged stream, refused before anything of it is read.
Common::Error PosixRestoreChunkProcessor::RestoreXattr(i_file& chunk, posix_file& file,
                                                       std::uint16_t nameLength,
                                                       std::uint64_t valueLength) {
  if (valueLength > XATTR_SIZE_MAX)
    return MakeFileError(FileError::kCorrupted, MV_SITE("ProcessChunk"));
  std::vector<std::uint8_t> name;
  if (Common::Error e = ReadChunkBytes(chunk, nameLength, name)) return e;
  name.push_back(0);
  std::vector<std::uint8_t> value;
  if (Common::Error e = ReadChunkBytes(chunk, valueLength, value)) return e;
  const char* text = reinterpret_cast<const char*>(name.data());
  if (fsetxattr(file.Descriptor(), text, value.data(), value.size(), 0) == 0) return {};
  const auto& target = static_cast<const PosixRestoreTarget&>(Target());
  Common::Error e =
      MakePosixFileError(FileError::kWrite, target.Path().c_str(), text, MV_SITE("SetXattr"));
  const bool optional =
      std::strcmp(text, "security.selinux") == 0 || std::strcmp(text, "trusted.pfcache") == 0;
  if (optional && e.Code() == FileError::kNotSupported) return {};
  return e;
}

}  // namespace

Common::Error PosixRestoreFile(o_dir& dir, const char16_t* dirPath, const char16_t* name,
                               const BackupParameters& parameters) {
  Common::Error result;
  {
    PosixRestoreChunkProcessor processor(dir, dirPath, name);
    result = processor.DoRestore(parameters);
  }  // a failed entry is removed here
  if (!result.Failed() || result.Code() == FileError::kRecover) return result;
  Common::Error e = MakeFileError(FileError::kRecover, MV_SITE("PosixRestoreFile"));
  e.SetReason(result);
  return e;
}
