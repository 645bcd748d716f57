// CopyFile: the whole content of an open input file written to an open output
// file in blocks of 100 KiB, from both files' current positions. The setup
// driver extracts the data files of its resource archive with it.
//
//   if (!Processor::CopyFile(*out, *in)) return in->Failed() ? in->LastError() : out->LastError();
#pragma once

#include <cstdint>

#include "files/iface/file.h"

namespace Processor {

inline constexpr std::uint64_t kCopyBlockSize = 102400;

// True when everything up to the input's end was written; false at the first
// failed read or write. Neither file is closed, flushed or truncated; the
// reason stays as the failing file's last error (a short write without an
// error, as on a full disk, leaves none).
bool CopyFile(o_file& output, i_file& input);

}  // namespace Processor
