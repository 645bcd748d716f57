/*
 * Builds zip archives and ELF files in memory, field by field, and serves bytes through the file
 * interface. BuildZip writes each member's local header and data while it gathers the central
 * directory in a second string, then appends that directory, an optional zip64 part and the end
 * record. The positions it notes in the image count from the first byte, prefix included, and suit
 * Put16 and Put32; the offsets written into the archive count from the end of the prefix.
 * WrapInElf puts such an archive in a section of its own.
 */
#include "support/zip_builder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "files/iface/file_errors.h"

namespace test_support {

// ---- ByteFile ----

std::unique_ptr<ri_file> ByteFile::Make(std::string bytes, std::uint64_t failFrom) {
  auto file = std::make_unique<ByteFile>(std::move(bytes));
  file->failFrom = failFrom;
  return file;
}

void ByteFile::Read(void* buffer, std::uint64_t size, std::uint64_t& done) {
  done = 0;
  if (Failed() || size == 0) return;
  // The requested range counts, not the bytes left. With failFrom 100, a read of 50 bytes at 50
  // succeeds and one of 60 fails, delivering nothing even if the file ends earlier.
  if (pos_ + size > failFrom) {
    SetLastError(MakeFileError(FileError::kRead, MV_ERROR_SITE("ByteFile::Read")));
    return;
  }
  // At or past the end nothing is read and no error is set, which is how a caller tells the end
  // from a failure.
  if (pos_ >= bytes_.size()) return;
  done = std::min<std::uint64_t>(size, bytes_.size() - pos_);
  std::memcpy(buffer, bytes_.data() + pos_, done);
  pos_ += done;
}

// Positions are not clamped to the size; a read from beyond the end yields 0 bytes.
std::uint64_t ByteFile::Seek(std::uint64_t offset) { return pos_ = offset; }

std::uint64_t ByteFile::SeekCur(std::int64_t delta) {
  return pos_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(pos_) + delta);
}

std::uint64_t ByteFile::SeekEnd(std::int64_t delta) {
  return pos_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(bytes_.size()) + delta);
}

// ---- reading helpers ----

std::string ReadAll(i_file& file, std::size_t chunk) {
  std::string out;
  std::string buffer(chunk, '\0');
  for (;;) {
    std::uint64_t done = 0;
    file.Read(buffer.data(), chunk, done);
    out.append(buffer.data(), done);
    if (done == 0 || file.Failed()) return out;
  }
}

std::vector<std::string> ListNames(i_dir& dir, std::uint32_t* end) {
  std::vector<std::string> names;
  std::unique_ptr<i_dir::iterator> it(dir.GetIterator());
  if (!it) {
    if (end) *end = dir.LastError().Code();
    return names;
  }
  // The iterator starts on the first entry and reports the end of the listing as a failure as
  // well, so `end` receives the code that tells a normal end from an error.
  for (; !it->Failed(); it->Next()) names.push_back(Narrow(it->GetName()));
  if (end) *end = it->LastError().Code();
  return names;
}

// Keeps the low byte of each unit, so only ASCII names come through unchanged; null gives an empty
// text.
std::string Narrow(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text) out.push_back(static_cast<char>(*text));
  return out;
}

// ---- byte helpers ----

void Put16(std::string& s, std::size_t pos, std::uint16_t v) {
  s[pos] = static_cast<char>(v & 0xFF);
  s[pos + 1] = static_cast<char>(v >> 8);
}

void Put32(std::string& s, std::size_t pos, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[pos + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

namespace {

void Append16(std::string& s, std::uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}

void Append32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void Append64(std::string& s, std::uint64_t v) {
  Append32(s, static_cast<std::uint32_t>(v));
  Append32(s, static_cast<std::uint32_t>(v >> 32));
}

std::uint32_t Crc(const std::string& data) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

}  // namespace

std::string Deflate(const std::string& data) {
  z_stream z{};
  // The negative window size asks for a raw deflate stream without zlib's header and checksum, the
  // form zip members hold.
  if (deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // The output has room for the worst case, so a single finishing call must reach the end of the
  // stream; any other result is an error.
  const int rc = deflate(&z, Z_FINISH);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  return out;
}

// The same size and seed give the same bytes. Of every 64 bytes the first 40 come from the phrase,
// 26 characters long, and the other 24 from the top byte of a generator that wraps at 32 bits.
std::string TestBytes(std::size_t size, unsigned seed) {
  std::string s(size, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    // Runs of text with some noise: deflate shrinks it, but not to nothing.
    s[i] = (i % 64 < 40) ? "the quick brown fox jumps "[i % 26] : static_cast<char>(x >> 24);
  }
  return s;
}

// ---- BuildZip ----

ZipImage BuildZip(const std::vector<ZipMember>& members, const ZipOptions& options) {
  ZipImage image;
  std::string& out = image.bytes;
  out = options.prefix;
  const std::size_t start = out.size();
  std::string central;
  for (const ZipMember& m : members) {
    // Only method 8 is compressed. Any other number goes into the headers as given, over data
    // stored unchanged.
    const std::string stored = m.method == 8 ? Deflate(m.data) : m.data;
    const std::uint32_t crc = Crc(m.data);
    // Flag bit 3 moves the checksum and sizes behind the data: the local header then holds zeros,
    // while the central directory has the real values in both cases.
    const bool descriptor = (m.flags & 0x0008) != 0;
    // With a prefix of 100 bytes the first member's offset is 0, but its noted position is 100.
    const auto offset = static_cast<std::uint32_t>(out.size() - start);
    image.localHeader.push_back(out.size());
    Append32(out, 0x04034B50);
    Append16(out, 20);
    Append16(out, m.flags);
    Append16(out, m.method);
    Append32(out, 0);  // time, date
    Append32(out, descriptor ? 0 : crc);
    Append32(out, descriptor ? 0 : static_cast<std::uint32_t>(stored.size()));
    Append32(out, descriptor ? 0 : static_cast<std::uint32_t>(m.data.size()));
    Append16(out, static_cast<std::uint16_t>(m.name.size()));
    Append16(out, 4);  // a small extra field, skipped by the reader
    out += m.name;
    // The length is given because the field contains zero bytes; its 4 bytes must match the length
    // written before the name.
    out += std::string("\xFE\xCA\x00\x00", 4);
    image.data.push_back(out.size());
    out += stored;
    if (descriptor) {
      Append32(out, 0x08074B50);
      Append32(out, crc);
      Append32(out, static_cast<std::uint32_t>(stored.size()));
      Append32(out, static_cast<std::uint32_t>(m.data.size()));
    }
    Append32(central, 0x02014B50);
    Append16(central, 0x0314);
    Append16(central, 20);
    Append16(central, m.flags);
    Append16(central, m.method);
    Append32(central, 0);
    Append32(central, crc);
    Append32(central, static_cast<std::uint32_t>(stored.size()));
    Append32(central, static_cast<std::uint32_t>(m.data.size()));
    Append16(central, static_cast<std::uint16_t>(m.name.size()));
    Append16(central, 0);  // extra
    // The length of the "c/m" added below, which a reader must step over to find the next entry.
    Append16(central, 3);  // comment
    Append16(central, 0);
    Append16(central, 0);
    Append32(central, 0);
    Append32(central, offset);
    central += m.name;
    central += "c/m";
  }
  image.central = out.size();
  const auto centralOffset = static_cast<std::uint32_t>(out.size() - start);
  out += central;
  if (options.zip64Locator) {
    const std::size_t record = out.size() - start;
    Append32(out, 0x06064B50);
    // The size of the record after this field: 2 + 2 + 4 + 4 bytes and four values of 8 make 44.
    Append64(out, 44);
    Append16(out, 45);
    Append16(out, 45);
    Append32(out, 0);
    Append32(out, 0);
    Append64(out, members.size());
    Append64(out, members.size());
    Append64(out, central.size());
    Append64(out, centralOffset);
    Append32(out, 0x07064B50);
    Append32(out, 0);
    Append64(out, record);
    Append32(out, 1);
  }
  image.end = out.size();
  Append32(out, 0x06054B50);
  Append16(out, 0);
  Append16(out, 0);
  Append16(out, static_cast<std::uint16_t>(members.size()));
  Append16(out, static_cast<std::uint16_t>(members.size()));
  Append32(out, static_cast<std::uint32_t>(central.size()));
  Append32(out, centralOffset);
  Append16(out, static_cast<std::uint16_t>(options.comment.size()));
  out += options.comment;
  return image;
}

// ---- WrapInElf ----

std::string WrapInElf(bool is64, const std::string& zip, std::size_t trailing) {
  const std::size_t ehsize = is64 ? 64 : 52;
  const std::size_t shsize = is64 ? 64 : 40;
  // The explicit length keeps the embedded zeros. In this table .shstrtab starts at 1, .zip at 11
  // and .filler at 16, the numbers used as names in the section list below.
  const std::string names("\0.shstrtab\0.zip\0.filler\0", 24);
  std::string out(ehsize, '\0');
  const std::size_t zipAt = out.size();
  out += zip;
  const std::size_t fillerAt = out.size();
  out += std::string(trailing, '\x5A');
  const std::size_t namesAt = out.size();
  out += names;
  const std::size_t shoff = out.size();
  struct Sec {
    std::uint32_t name;
    std::size_t offset, size;
  };
  const Sec sections[] = {
      {0, 0, 0}, {11, zipAt, zip.size()}, {16, fillerAt, trailing}, {1, namesAt, names.size()}};
  for (const Sec& s : sections) {
    std::string h(shsize, '\0');
    Put32(h, 0, s.name);
    // The first header stays the null section, the name table is recognised by its name offset 1,
    // and the rest are plain data.
    Put32(h, 4, s.name == 0 ? 0 : (s.name == 1 ? 3 : 1));  // SHT_STRTAB / SHT_PROGBITS
    // The 64-bit fields are 8 bytes wide; only the low half is written, and the zero fill supplies
    // the high half.
    if (is64) {
      Put32(h, 0x18, static_cast<std::uint32_t>(s.offset));
      Put32(h, 0x20, static_cast<std::uint32_t>(s.size));
    } else {
      Put32(h, 0x10, static_cast<std::uint32_t>(s.offset));
      Put32(h, 0x14, static_cast<std::uint32_t>(s.size));
    }
    out += h;
  }
  // The file header was reserved as zeros and is filled in last, since the section table's place
  // is known only now.
  out[0] = 0x7F;
  out[1] = 'E';
  out[2] = 'L';
  out[3] = 'F';
  out[4] = is64 ? 2 : 1;
  out[5] = 1;  // little-endian
  out[6] = 1;
  Put16(out, 0x10, 2);              // ET_EXEC
  Put16(out, 0x12, is64 ? 62 : 3);  // x86-64 / i386
  Put32(out, 0x14, 1);              // e_version
  // Where e_ehsize stands; from there on both classes lay out the fields alike, so the same steps
  // of 6, 8 and 10 serve both.
  const std::size_t e = is64 ? 0x34 : 0x28;
  if (is64) {
    Put32(out, 0x28, static_cast<std::uint32_t>(shoff));
  } else {
    Put32(out, 0x20, static_cast<std::uint32_t>(shoff));
  }
  Put16(out, e, static_cast<std::uint16_t>(ehsize));
  Put16(out, e + 6, static_cast<std::uint16_t>(shsize));
  Put16(out, e + 8, 4);   // e_shnum
  // The name table is the last of the four sections, so a change to the list must change both this
  // index and the count.
  Put16(out, e + 10, 3);  // e_shstrndx
  return out;
}

}  // namespace test_support
