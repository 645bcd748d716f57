// The copy loops of the contents streams: a file into stream 4, stream 4 back into a file,
// and a Windows stream sequence (stream 2) into a file, whose sparse blocks become holes.
// Each asks the callback for cancellation before every block and again before writing it
// (0x4000F "Canceled.") and returns the first error met, leaving the output as far as it got.
//
//   Common::Error e = RestorePlainStream(chunk, output, INT64_MAX, callback);
#pragma once

#include <cstdint>
#include <vector>

#include "core/error/error.h"
#include "files/backup/backup_stream.h"
#include "files/backup/restore_processor.h"

// Copies `source` from its position to its end into `writer`, reporting the running total.
Common::Error BackupPlainStream(i_file& source, BackupStreamWriter& writer,
                                const BackupParameters& parameters);

// Copies at most `size` bytes of `chunk` (all of it for the largest int64) into `output`,
// reporting each block.
Common::Error RestorePlainStream(i_file& chunk, o_file& output, std::int64_t size,
                                 BackupCallback* callback);

// Replays a Windows stream sequence: data (id 1) first, then sparse blocks (id 9) at
// increasing offsets; other streams are skipped. Each header is first offered to
// `processor`. A trailing hole is closed by one zero byte at the last position.
Common::Error RestoreWindowsStream(RestoreHelpers::RestoreChunkProcessor& processor, i_file& chunk,
                                   ro_file& output, BackupCallback* callback);

// Reads exactly `size` bytes of `chunk` into `bytes`, growing it block by block so that no
// more is held than the chunk delivered; a short chunk is its error (0x40002).
Common::Error ReadChunkBytes(i_file& chunk, std::uint64_t size, std::vector<std::uint8_t>& bytes);
