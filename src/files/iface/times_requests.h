// The control requests that set the times of an entry: on an open file ("SFTM") or on a
// named entry of a directory ("STME"). They belong to the interfaces, not to one kind, so
// that code over any kind (the restore of an entry) can send them; the POSIX file and
// directory answer them, a kind without times stores 0x4000E. Times are milliseconds
// since 1970-01-01 UTC.
//
//   SetTimesRequest request;
//   request.modificationTime = 1500000000000;
//   request.accessTime = request.modificationTime;
//   file.IOCTL(&request);
//   Common::Error e = file.TakeLastError();
#pragma once

#include <cstdint>

#include "files/iface/file.h"

struct SetTimesRequest {  // "SFTM": times of the open file
  std::uint32_t code = FourCC("SFTM");
  std::int64_t modificationTime = 0;
  std::int64_t unusedTime = 0;
  std::int64_t accessTime = 0;
};

struct DirSetTimesRequest {  // "STME": times of the named entry (a link itself is refused)
  std::uint32_t code = FourCC("STME");
  const char16_t* name = nullptr;
  std::int64_t modificationTime = 0;
  std::int64_t unusedTime = 0;
  std::int64_t accessTime = 0;
};
