// The backup of one directory entry into the streams every file-system kind shares: the
// attribute word (1), the contents of a regular file (4), the times (5) and the Unix record
// (6). A kind adds its own streams after these (POSIX: extended attributes, inode flags).
//
//   BackupParameters parameters;
//   parameters.sink = &mySink;
//   Common::Error e = CommonBackupFile(dir, identifier, parameters);   // 0x40019 on failure
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/error/error.h"
#include "files/backup/backup_stream.h"
#include "files/iface/dir.h"

// Backs up the entry `item` of `dir` (null: the directory itself). A failure is 0x40019
// "Error occurred while backing up." with the parameters "path" and "name" and the
// failure as its reason.
Common::Error CommonBackupFile(i_dir& dir, const file_identifier* item,
                               const BackupParameters& parameters);

// Writes streams 1, 4 (when `contents` is given), 5 and 6 of the entry `entry` stands on,
// as the flags allow.
Common::Error WriteItemChunks(i_dir::iterator& entry, i_file* contents,
                              const BackupParameters& parameters);

// The Unix record (stream 6) of the entry: 20 bytes, 28 for a device, 24 + 2n for a link
// whose target has n units. Empty for a link target too long for its 16-bit count.
std::vector<std::uint8_t> MakeItemHeader(i_dir::iterator& entry);

// A new writer of stream `streamId`, or the sink's reason (0x40003 when it gives none).
Common::Error OpenBackupStream(BackupSink& sink, std::uint32_t streamId,
                               std::unique_ptr<BackupStreamWriter>& writer);
// One stream holding `size` bytes as one block.
Common::Error WriteBackupStream(BackupSink& sink, std::uint32_t streamId, const void* bytes,
                                std::uint32_t size);
