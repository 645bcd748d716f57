/*
 * Copies an ELF file section by section and drops the sections marked for exclusion. Open reads
 * the file header and the tables into memory and checks their bounds; WriteStripped then edits
 * these tables, copies the section contents and writes the header tables last. outEnd_, raised by
 * WriteAt, is the end of the output so far and decides where movable sections and the section
 * table go. WriteStripped changes header_ and sectionHeaders_ for good, so another copy needs a
 * freshly opened object.
 */
#include "engine/custom/elf_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "core/linux/safe_close.h"

namespace {

// Bytes moved per read and write; a larger piece than a page saves most of the seeks.
constexpr std::size_t kChunk = 65536;
constexpr std::uint64_t kExcludedFlags = 0x80000000;

// An alignment of 0 or 1 means no constraint, and returning early also avoids a division by zero.
// RoundUp(4097, 16) is 4112 / 16 * 16 = 4112.
std::uint64_t RoundUp(std::uint64_t value, std::uint64_t alignment) {
  if (alignment <= 1) return value;
  return (value + alignment - 1) / alignment * alignment;
}

// Whether [offset, offset + length) lies inside a file of `size` bytes.
bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  // Subtracting after the first test cannot wrap, whereas offset + length could for huge header
  // values and make a bad range look valid.
  return offset <= size && length <= size - offset;
}

// Entry sizes may be larger than the structs but not smaller, since Section and InsideSegment copy
// a whole struct out of an entry.
bool IsUsableHeader(const Elf64_Ehdr& h) {
  static constexpr unsigned char kIdent[] = {ELFMAG0,    ELFMAG1,     ELFMAG2,   ELFMAG3,
                                             ELFCLASS64, ELFDATA2LSB, EV_CURRENT};
  return std::memcmp(h.e_ident, kIdent, sizeof kIdent) == 0 && h.e_version == EV_CURRENT &&
         h.e_ehsize == sizeof(Elf64_Ehdr) && h.e_shentsize >= sizeof(Elf64_Shdr) &&
         h.e_shnum != 0 && h.e_shstrndx < h.e_shnum &&
         (h.e_phnum == 0 || h.e_phentsize >= sizeof(Elf64_Phdr));
}

}  // namespace

std::unique_ptr<ElfFile> ElfFile::Open(const char* path) {
  std::FILE* in = path != nullptr ? std::fopen(path, "rb") : nullptr;
  if (in == nullptr) return nullptr;
  std::unique_ptr<ElfFile> elf(new ElfFile(in));
  if (!elf->ReadTables()) return nullptr;
  return elf;
}

ElfFile::~ElfFile() {
  if (out_ != nullptr) SafeFClose(out_);
  SafeFClose(in_);
}

bool ElfFile::ReadTables() {
  struct stat st {};
  if (fstat(fileno(in_), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (ReadAt(&header_, 0, sizeof header_) != sizeof header_ || !IsUsableHeader(header_)) {
    return false;
  }
  const std::uint64_t sectionBytes = std::uint64_t{header_.e_shentsize} * header_.e_shnum;
  const std::uint64_t programBytes = std::uint64_t{header_.e_phentsize} * header_.e_phnum;
  // Both ranges are checked before the vectors are sized, so a damaged header cannot ask for more
  // memory than the file has bytes.
  if (!Inside(header_.e_shoff, sectionBytes, size) ||
      !Inside(header_.e_phoff, programBytes, size)) {
    return false;
  }
  sectionHeaders_.resize(sectionBytes);
  if (ReadAt(sectionHeaders_.data(), header_.e_shoff, sectionBytes) != sectionBytes) return false;
  const Elf64_Shdr names = Section(header_.e_shstrndx);
  if (!Inside(names.sh_offset, names.sh_size, size)) return false;
  sectionNames_.resize(names.sh_size);
  if (ReadAt(sectionNames_.data(), names.sh_offset, names.sh_size) != names.sh_size) return false;
  programHeaders_.resize(programBytes);
  return ReadAt(programHeaders_.data(), header_.e_phoff, programBytes) == programBytes;
}

bool ElfFile::WriteStripped(const char* path) {
  out_ = std::fopen(path, "wb");
  if (out_ == nullptr) return false;
  outEnd_ = 0;
  // fopen gives no execute permission; fchmod sets the mode whatever the umask is. Its result does
  // not affect the return value.
  fchmod(fileno(out_), 0755);
  DropExcludedSections();
  bool complete = CopySections();
  if (complete) {
    complete = WriteAt(programHeaders_.data(), header_.e_phoff, programHeaders_.size()) ==
               programHeaders_.size();
    // The section table goes behind the last byte written, on a multiple of 8: an end of 4099
    // gives 4104. The file header is written after it because it carries this offset and the
    // reduced section count.
    header_.e_shoff = RoundUp(outEnd_, 8);
    complete = complete && WriteAt(sectionHeaders_.data(), header_.e_shoff,
                                   sectionHeaders_.size()) == sectionHeaders_.size();
    complete = complete && WriteAt(&header_, 0, sizeof header_) == sizeof header_;
  }
  // Buffered bytes may reach the file only on closing, so a failure here counts as a failed copy.
  const bool closed = SafeFClose(out_) == 0;
  out_ = nullptr;
  return complete && closed;
}

void ElfFile::DropExcludedSections() {
  const std::size_t entry = header_.e_shentsize;
  std::size_t index = 0;
  while (index < header_.e_shnum) {
    // The names table stays whatever its flags say: without it no name would resolve.
    if (Section(index).sh_flags < kExcludedFlags || index == header_.e_shstrndx) {
      ++index;
      continue;
    }
    // Erasing moves the next entry into this slot, so index stays. A names index of 30 becomes 29
    // when entry 5 goes.
    auto at = sectionHeaders_.begin() + static_cast<std::ptrdiff_t>(index * entry);
    sectionHeaders_.erase(at, at + static_cast<std::ptrdiff_t>(entry));
    if (index < header_.e_shstrndx) --header_.e_shstrndx;
    --header_.e_shnum;
  }
}

bool ElfFile::CopySections() {
  for (std::size_t index = 0; index < header_.e_shnum; ++index) {
    Elf64_Shdr section = Section(index);
    // Such a section, like .bss, has a size but no bytes in the file.
    if (section.sh_type == SHT_NOBITS) continue;
    const std::uint64_t from = section.sh_offset;
    // With outEnd_ at 5000 and alignment 16, next is 5008, and a section from 9000 outside every
    // segment moves there. One that starts before next keeps its offset.
    const std::uint64_t next = RoundUp(outEnd_, section.sh_addralign);
    // Sections of the image keep their place; the others close up behind it.
    if (from >= next && !InsideSegment(from)) {
      section.sh_offset = next;
      SetSection(index, section);
    }
    if (CopyRange(from, section.sh_offset, section.sh_size) < section.sh_size) return false;
  }
  return true;
}

bool ElfFile::InsideSegment(std::uint64_t offset) const {
  for (std::size_t index = 0; index < header_.e_phnum; ++index) {
    Elf64_Phdr segment;
    // Copied out with memcpy because an entry in a byte vector need not be aligned for the struct.
    std::memcpy(&segment, programHeaders_.data() + index * header_.e_phentsize, sizeof segment);
    // The end is exclusive: for 512 bytes at 4096, offset 4607 is inside and 4608 is not.
    if (segment.p_offset <= offset && offset - segment.p_offset < segment.p_filesz) return true;
  }
  return false;
}

Elf64_Shdr ElfFile::Section(std::size_t index) const {
  Elf64_Shdr section;
  std::memcpy(&section, sectionHeaders_.data() + index * header_.e_shentsize, sizeof section);
  return section;
}

void ElfFile::SetSection(std::size_t index, const Elf64_Shdr& section) {
  std::memcpy(sectionHeaders_.data() + index * header_.e_shentsize, &section, sizeof section);
}

std::size_t ElfFile::ReadAt(void* buffer, std::uint64_t offset, std::size_t length) {
  if (fseeko(in_, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
  return std::fread(buffer, 1, length, in_);
}

std::size_t ElfFile::WriteAt(const void* buffer, std::uint64_t offset, std::size_t length) {
  if (out_ == nullptr || fseeko(out_, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
  const std::size_t written = std::fwrite(buffer, 1, length, out_);
  // A write may go back to an earlier offset, as for the program headers, and must not pull the
  // end back before the section table is placed.
  outEnd_ = std::max(outEnd_, offset + length);
  return written;
}

// Stops at the first short read or write and returns the bytes copied until then, which
// CopySections compares with the section size.
std::uint64_t ElfFile::CopyRange(std::uint64_t from, std::uint64_t to, std::uint64_t length) {
  std::vector<std::uint8_t> chunk(kChunk);
  std::uint64_t copied = 0;
  while (copied < length) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, length - copied));
    if (ReadAt(chunk.data(), from + copied, piece) < piece) break;
    const std::size_t written = WriteAt(chunk.data(), to + copied, piece);
    copied += written;
    if (written < piece) break;
  }
  return copied;
}
