// Zip archives made by tests: an in-memory random-access file over a byte string that can
// be told to fail (ByteFile, named apart from Common::ByteFile), a zip writer that makes exactly
// the archive a test needs (methods, flags, comment, bytes in front, Zip64 markers) and a wrapper
// that puts an archive into the ".zip" section of a minimal ELF32 or ELF64 file.
//
//   ZipImage zip = BuildZip({{"a.txt", "alpha", 8}}, Options("a comment"));
//   std::unique_ptr<si_dir> dir = OpenZipDir(ByteFile::Make(zip.bytes));
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/iface/dir.h"
#include "files/iface/file.h"

namespace test_support {

// An ri_file over a byte string. Reads that touch [failFrom, end) fail with 0x40001.
class ByteFile : public ri_file {
 public:
  explicit ByteFile(std::string bytes) : bytes_(std::move(bytes)) {}
  static std::unique_ptr<ri_file> Make(std::string bytes, std::uint64_t failFrom = ~0ull);

  void Read(void* buffer, std::uint64_t size, std::uint64_t& done) override;
  std::uint64_t Seek(std::uint64_t offset) override;
  std::uint64_t SeekCur(std::int64_t delta) override;
  std::uint64_t SeekEnd(std::int64_t delta) override;

  std::uint64_t failFrom = ~0ull;

 private:
  std::string bytes_;
  std::uint64_t pos_ = 0;
};

struct ZipMember {
  std::string name;
  std::string data;
  std::uint16_t method = 8;  // 0 stored, 8 deflated, anything else written as given
  // Bit 3: sizes and CRC in a data descriptor; the local header then holds zeros.
  std::uint16_t flags = 0;
};

struct ZipOptions {
  std::string comment;
  std::string prefix;         // bytes in front of the archive (offsets stay relative)
  bool zip64Locator = false;  // a Zip64 end record and locator before the end record
};

inline ZipOptions Options(std::string comment, std::string prefix = "", bool zip64Locator = false) {
  ZipOptions o;
  o.comment = std::move(comment);
  o.prefix = std::move(prefix);
  o.zip64Locator = zip64Locator;
  return o;
}

struct ZipImage {
  std::string bytes;
  std::vector<std::size_t> localHeader;  // positions in `bytes`
  std::vector<std::size_t> data;         // positions of each member's data in `bytes`
  std::size_t central = 0;               // position of the central directory
  std::size_t end = 0;                   // position of the end record
};

ZipImage BuildZip(const std::vector<ZipMember>& members, const ZipOptions& options = {});

// Raw deflate of `data`.
std::string Deflate(const std::string& data);

// A little-endian ELF file whose section ".zip" holds `zip`, followed by `trailing` bytes of
// another section and then the string table and the section-header table.
std::string WrapInElf(bool is64, const std::string& zip, std::size_t trailing);

// Little-endian stores into a byte string.
void Put16(std::string& s, std::size_t pos, std::uint16_t v);
void Put32(std::string& s, std::size_t pos, std::uint32_t v);

// A deterministic, partly compressible byte string of `size` bytes.
std::string TestBytes(std::size_t size, unsigned seed);

// Reads `file` in steps of `chunk` bytes until a read delivers nothing or fails.
std::string ReadAll(i_file& file, std::size_t chunk = 65536);

// The names of a listing, narrowed unit by unit; the listing's final error goes to `end`.
std::vector<std::string> ListNames(i_dir& dir, std::uint32_t* end = nullptr);

std::string Narrow(const char16_t* text);

}  // namespace test_support
