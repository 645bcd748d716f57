// Tree and copy utilities over the file and directory interfaces, so that they serve any
// implementation: a directory with all its missing parents, removal of a directory tree,
// block copies, MD5 of a file, and four small control requests. Each returns the error
// (empty on success) and never throws; objects whose error was taken are left clean.
//
//   std::unique_ptr<rio_dir> dir(cwd->OpenDir(u"/var/lib/app/cache"));
//   if (Common::Error e = CreateDirRecursive(*dir, nullptr)) return e;
//   std::uint8_t digest[16];
//   Common::Error e = CalcMD5File(file.get(), digest, 128 * 1024);
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/error/error.h"
#include "files/iface/dir.h"

// Creates the directory and every missing parent (rights null: the default permissions).
// An existing directory, or a link to one, is success; an existing entry of another kind
// is an error. Losing a race to another creator is success.
Common::Error CreateDirRecursive(rio_dir& dir, const AccessRights* rights);

// Removes the tree depth first, going on after failures; the first failure is returned.
// Symbolic links are removed, never followed (a link given as the top included). With
// keepTop only the contents go. The caller's object is not destroyed.
Common::Error RemoveDirRecursive(rio_dir& top, bool keepTop);

// Copies blocks of `blockSize` bytes until the source reports no more data.
Common::Error SimpleCopyFile(i_file* source, o_file* destination, std::uint64_t& copied,
                             std::size_t blockSize);
Common::Error CopyFileData(i_file* source, o_file* destination, std::size_t blockSize);

// MD5 of everything the file gives from its current position on.
Common::Error CalcMD5File(i_file* file, std::uint8_t digest[16], std::size_t blockSize);

// The entry's inode flags ("GUFL" sent to the entry opened for reading).
Common::Error GetFileFlags(i_dir& dir, const char16_t* name, std::uint32_t& flags);
// A 32-bit value kept for a name of a directory ("GMFN") and its setter ("SMFN").
Common::Error GetDirValueByName(o_dir& dir, const char16_t* name, std::uint32_t& value);
Common::Error SetDirValueByName(o_dir& dir, const char16_t* name, std::uint32_t value);
// A 32-bit value of the directory itself ("SMUF").
Common::Error SetDirValue(file_object& dir, std::uint32_t value);

// The records of the directory-value requests (code first, FourCC).
struct DirValueByNameRequest {  // "GMFN" / "SMFN"
  std::uint32_t code = FourCC("GMFN");
  const char16_t* name = nullptr;
  std::uint32_t value = 0;
};
struct DirValueRequest {  // "SMUF"
  std::uint32_t code = FourCC("SMUF");
  std::uint32_t value = 0;
};
