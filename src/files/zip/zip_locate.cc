// Finding the end record: first as the last 22 bytes of the ".zip" section of an ELF
// program, then by scanning backwards over the file's last 64 KiB.
#include <algorithm>
#include <cstring>
#include <vector>

#include "files/zip/zip_impl.h"

using namespace ZipFormat;

namespace {

// The layout of the ELF fields read, by class.
struct ElfLayout {
  std::uint32_t shoff;  // position of e_shoff
  bool shoff64;
  std::uint32_t ehsize;  // position of e_ehsize
  std::uint32_t minEhsize;
  std::uint32_t sectionHeader;  // standard section-header size
};
constexpr ElfLayout kElf32{0x20, false, 0x28, 52, 40};
constexpr ElfLayout kElf64{0x28, true, 0x34, 64, 64};

struct Section {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// Reads `size` bytes at `pos`: a failure of the file stores 0x40001 (its error as cause),
// fewer bytes than asked 0x4000D; either way false.
bool ReadAt(ri_file& file, std::uint64_t pos, void* buffer, std::uint64_t size,
            Common::Error& error, const char* function) {
  std::uint64_t done = 0;
  file.Seek(pos);
  if (!file.Failed()) file.Read(buffer, size, done);
  if (file.Failed()) {
    error = TakeReadError(file, function, __LINE__);
    return false;
  }
  if (done != size) {
    error = MakeFileError(FileError::kCorrupted, MV_SITE(function));
    return false;
  }
  return true;
}

Section ReadSection(const std::uint8_t* header, bool is64) {
  if (is64) return {U64(header + 0x18), U64(header + 0x20)};
  return {U32(header + 0x10), U32(header + 0x14)};
}

// A range [offset, offset + size) that lies inside a file of `fileSize` bytes.
bool InsideFile(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
  return offset <= fileSize && size <= fileSize - offset;
}

// The header fields that lead to the section table.
struct ElfHeader {
  const ElfLayout* layout = nullptr;
  std::uint64_t shoff = 0;
  std::uint32_t shentsize = 0;
  std::uint32_t shnum = 0;
  std::uint32_t shstrndx = 0;
};

bool ParseElfHeader(const std::uint8_t* ident, ElfHeader& elf) {
  const std::uint8_t elfClass = ident[4];
  const bool classOk = (elfClass == 1 && ident[5] == 1) || elfClass == 2;
  const ElfLayout& layout = elfClass == 2 ? kElf64 : kElf32;
  if (!classOk || ident[6] != 1 || U32(ident + 0x14) != 1 ||
      U16(ident + layout.ehsize) < layout.minEhsize) {
    return false;
  }
  elf.layout = &layout;
  elf.shoff = layout.shoff64 ? U64(ident + layout.shoff) : U32(ident + layout.shoff);
  elf.shentsize = U16(ident + layout.ehsize + 6);
  elf.shnum = U16(ident + layout.ehsize + 8);
  elf.shstrndx = U16(ident + layout.ehsize + 10);
  return elf.shentsize != 0 && elf.shnum != 0;
}

// The header named ".zip" among the standard-size headers of `table`, or null. A name
// position outside the string table ends the walk.
const std::uint8_t* FindZipHeader(const ElfHeader& elf, const std::vector<std::uint8_t>& table,
                                  const std::vector<std::uint8_t>& names) {
  static constexpr char kName[] = ".zip";  // compared with its NUL
  const std::uint64_t step = elf.layout->sectionHeader;
  for (std::uint64_t i = 0; i < elf.shnum && (i + 1) * step <= table.size(); ++i) {
    const std::uint8_t* header = table.data() + i * step;
    const std::uint32_t name = U32(header);
    if (name >= names.size()) return nullptr;
    if (names.size() - name >= sizeof kName &&
        std::memcmp(&names[name], kName, sizeof kName) == 0) {
      return header;
    }
  }
  return nullptr;
}

// The ".zip" section of the ELF program in `file`, from its 64-byte header `ident`.
bool GetElfZipSection(ri_file& file, const std::uint8_t* ident, Section& zip,
                      Common::Error& error) {
  const char* const fn = "GetElfZipSection";
  ElfHeader elf;
  const bool headerOk = ParseElfHeader(ident, elf);
  const std::uint64_t fileSize = file.Size();
  if (file.Failed()) {
    error = TakeReadError(file, fn, __LINE__);
    return false;
  }
  const std::uint64_t tableSize = static_cast<std::uint64_t>(elf.shentsize) * elf.shnum;
  // A table that cannot lie inside the file is not read (nor allocated).
  if (!headerOk || !InsideFile(elf.shoff, tableSize, fileSize) || elf.shstrndx >= elf.shnum ||
      static_cast<std::uint64_t>(elf.shstrndx) * elf.shentsize + elf.layout->sectionHeader >
          tableSize) {
    error = MakeFileError(FileError::kCorrupted, MV_SITE(fn));
    return false;
  }
  std::vector<std::uint8_t> table(tableSize);
  if (!ReadAt(file, elf.shoff, table.data(), tableSize, error, fn)) return false;

  const bool is64 = elf.layout->shoff64;
  const Section strings = ReadSection(table.data() + elf.shstrndx * elf.shentsize, is64);
  if (!InsideFile(strings.offset, strings.size, fileSize)) {
    error = MakeFileError(FileError::kCorrupted, MV_SITE(fn));
    return false;
  }
  std::vector<std::uint8_t> names(strings.size);
  if (!ReadAt(file, strings.offset, names.data(), strings.size, error, fn)) return false;
  const std::uint8_t* header = FindZipHeader(elf, table, names);
  if (header == nullptr) {
    error = MakeFileError(FileError::kCorrupted, MV_SITE(fn));
    return false;
  }
  zip = ReadSection(header, is64);
  return true;
}

// The end record at the very end of the ".zip" section, or 0.
std::uint64_t SearchCentralDirInElf(ri_file& file, Common::Error& error) {
  const char* const fn = "SearchCentralDirInElf";
  std::uint8_t ident[64];
  std::uint64_t done = 0;
  file.Rewind();
  if (!file.Failed()) file.Read(ident, sizeof ident, done);
  if (file.Failed()) {
    error = TakeReadError(file, fn, __LINE__);
    return 0;
  }
  if (done < sizeof ident || U32(ident) != 0x464C457F) {
    error = MakeFileError(FileError::kCorrupted, MV_SITE(fn));
    return 0;
  }
  Section zip;
  if (!GetElfZipSection(file, ident, zip, error)) return 0;
  const std::uint64_t end = zip.offset + zip.size;
  const std::uint64_t fileSize = file.Size();
  if (file.Failed()) {
    error = TakeReadError(file, fn, __LINE__);
    return 0;
  }
  if (end < zip.offset || end < kEndSize || end > fileSize) {
    error = MakeFileError(FileError::kCorrupted, MV_SITE(fn));
    return 0;
  }
  std::uint8_t record[kEndSize];
  if (!ReadAt(file, end - kEndSize, record, kEndSize, error, fn)) return 0;
  if (U32(record) != kEndSignature) {
    error = MakeFileError(FileError::kCorrupted, MV_SITE(fn));
    return 0;
  }
  return end - kEndSize;
}

// The latest end-record signature among the file's last 65535 bytes, or 0. The file's
// first byte is never looked at.
std::uint64_t SearchCentralDirInTail(ri_file& file, Common::Error& error) {
  const char* const fn = "SearchCentralDir";
  const std::uint64_t size = file.Size();
  if (file.Failed()) {
    error = TakeReadError(file, fn, __LINE__);
    return 0;
  }
  if (size <= 18) {
    error = MakeFileError(FileError::kCorrupted, MV_SITE(fn));
    return 0;
  }
  const std::uint64_t end = size - 18;
  const std::uint64_t most = std::min<std::uint64_t>(size - 19, 0xFFED);
  if (most <= 4) {
    error = MakeFileError(FileError::kCorrupted, MV_SITE(fn));
    return 0;
  }
  std::uint8_t block[1024];
  std::uint64_t back = 4;
  do {
    back = std::min<std::uint64_t>(back + 1020, most);
    const std::uint64_t length = std::min<std::uint64_t>(back, sizeof block);
    const std::uint64_t start = end - back;
    file.Seek(start);
    if (!file.Failed()) ReadExact(file, block, length);
    if (file.Failed()) {
      error = TakeReadError(file, fn, __LINE__);
      return 0;
    }
    for (std::uint64_t i = length - 4 + 1; i-- > 0;) {
      if (U32(block + i) == kEndSignature) return start + i;
    }
  } while (back < most);
  error = MakeFileError(FileError::kCorrupted, MV_SITE(fn));
  return 0;
}

}  // namespace

namespace ZipFormat {

Common::Error TakeReadError(ri_file& file, const char* function, std::uint32_t line) {
  Common::Error error = MakeFileError(
      FileError::kRead,
      Common::ErrorSite{Common::SiteFileBase(kSource) + line, kSource, function, line});
  error.SetReason(file.TakeLastError());
  return error;
}

std::uint64_t SearchCentralDir(ri_file& file, Common::Error& error) {
  std::uint64_t found = SearchCentralDirInElf(file, error);
  if (found == 0) found = SearchCentralDirInTail(file, error);
  if (found != 0) error = Common::Error();
  return found;
}

}  // namespace ZipFormat
