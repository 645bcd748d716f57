// The parts of posix_dir that belong to services built on it: directory change
// notification ("EnableNotification", "RearmNotification") and the backup and restore
// streams (the "BKUP" and "RSTR" control requests). Until those services are part of
// the program, a directory answers them as not supported.
#include "files/iface/file_errors.h"
#include "files/posix/posix_dir.h"

namespace {
constexpr const char* kSource = "core/file/unix/posixsp";
}  // namespace

void posix_dir::EnableNotification(dir_notification_callback* callback) {
  if (callback == nullptr && notification_ == nullptr) {
    ClearLastError();
    return;
  }
  SetLastError(MakeFileError(FileError::kNotSupported, MV_SITE("EnableNotification")));
}

void posix_dir::RearmNotification() {}

void posix_dir::IoctlBackup(void*) {
  SetLastError(MakeFileError(FileError::kNotSupported, MV_SITE("IOCTL")));
}

void posix_dir::IoctlRestore(void*) {
  SetLastError(MakeFileError(FileError::kNotSupported, MV_SITE("IOCTL")));
}
