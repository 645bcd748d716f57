// Names of file-system types by their statfs(2) magic number, in lower-case ASCII
// ("ext2" for ext2/3/4, "xfs", "nfs", "cifs", ...). The directory layer's file-system
// query upper-cases them for display.
//
//   struct statfs s; statfs(path, &s); const char* name = GetFileSystemTypeName(s.f_type);
#pragma once

// The name of a known type; "unknown" for a number the table does not hold. Only the low
// 32 bits of the number are compared. The text is a constant.
const char* GetFileSystemTypeName(unsigned long magic);
