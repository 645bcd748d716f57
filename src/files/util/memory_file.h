// Common::MemoryFile: a read-write file held in one growable byte buffer, the usual sink
// of captured child-process output and an in-memory buffer for file writers. At most
// 1 GiB can be written into it; a write that does not fit stores an error after the
// bytes that fit.
//
//   std::shared_ptr<Common::MemoryFile> out = Common::MemoryFile::Create();
//   params.stdOut = ChildProcess::MakePipeHandle(out);   // shared with the reader thread
//   ...
//   std::string text(reinterpret_cast<const char*>(out->GetData()), out->Size());
//
// Like every file object it never throws: failures are its stored error.
#pragma once

#include <cstdint>
#include <memory>

#include "files/iface/file.h"

namespace Common {

class MemoryFile : public rio_file {
 public:
  // Largest size of the contents.
  static constexpr std::uint64_t kMaxSize = 0x40000000;

  // A new empty file at position 0, owned by the caller.
  static std::unique_ptr<MemoryFile> Create();

  // The first byte of the contents, or null when the file is empty; valid until the next
  // Write or Truncate.
  virtual const std::uint8_t* GetData() = 0;
};

}  // namespace Common
