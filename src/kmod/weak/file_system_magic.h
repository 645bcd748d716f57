// The type of the file system mounted at a path, as statfs(2) reports it (f_type): how the
// weak-modules install tells whether SELinux is on. Tests install a table of their own.
//
//   std::uint64_t magic = 0;
//   if (FileSystemMagic::Current().Read("/sys/fs/selinux", magic) && magic == 0xF97CFF8C) ...
#pragma once

#include <cstdint>
#include <string>

class FileSystemMagic {
 public:
  virtual ~FileSystemMagic() = default;
  // False when statfs fails for the path.
  virtual bool Read(const std::string& path, std::uint64_t& magic) = 0;

  // statfs(2) unless another one was installed.
  static FileSystemMagic& Current();
  // Makes `magic` current (null: statfs again); returns the previous one. A new run puts
  // statfs back.
  static FileSystemMagic* Install(FileSystemMagic* magic);
};
