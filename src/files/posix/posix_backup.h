// The backup and restore of one entry of a POSIX directory, run by its "BKUP" and "RSTR"
// control requests: the common streams plus the entry's extended attributes (stream 7)
// and, for a file or directory, its inode flags (stream 8). A restore re-creates the entry
// inside the directory only: the name must be a plain name, the entry is made through a
// descriptor of the directory under a temporary name and moved to the name once it is
// complete; a failed restore removes only what it made (posix_restore_target.h).
//
//   DirBackupRequest request;                 // backup/backup_stream.h
//   request.parameters.sink = &sink;
//   request.item = identifier.get();
//   dir->IOCTL(&request);                     // runs PosixBackupFile
#pragma once

#include <cstdint>

#include "core/error/error.h"
#include "files/backup/backup_stream.h"
#include "files/posix/posix_dir.h"

// Backs up the entry `item` of `dir` (null: the directory itself).
Common::Error PosixBackupFile(posix_dir& dir, const file_identifier* item,
                              const BackupParameters& parameters);

// Re-creates the entry `name` of the directory whose UTF-16 path is `dirPath`; a failure
// is 0x4001A "Error occurred while recovering." with the reason.
Common::Error PosixRestoreFile(posix_dir& dir, const char16_t* dirPath, const char16_t* name,
                               const BackupParameters& parameters);

// lgetxattr(2) of the link itself: the value's length in `length` (with a null buffer, the
// size needed). Failure: 0x40001 with the path and the name.
Common::Error GetXattr(const char* path, const char* name, void* buffer, std::uint64_t size,
                       std::uint64_t& length);
