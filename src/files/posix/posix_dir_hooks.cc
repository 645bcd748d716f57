// The "BKUP" and "RSTR" control requests of posix_dir: the backup and restore of one entry
// (posix_backup.h). Change notification is in dir_notification.cc.
#include "files/backup/backup_stream.h"
#include "files/iface/file_errors.h"
#include "files/posix/posix_backup.h"
#include "files/posix/posix_dir.h"

void posix_dir::IoctlBackup(void* request) {
  const auto* r = static_cast<const DirBackupRequest*>(request);
  SetLastError(PosixBackupFile(*this, r->item, r->parameters));
}

void posix_dir::IoctlRestore(void* request) {
  const auto* r = static_cast<const DirRestoreRequest*>(request);
  const char16_t* dirPath = GetDirPath();
  SetLastError(PosixRestoreFile(*this, dirPath, r->name, r->parameters));
}
