// The reader and writer of 64-bit little-endian ELF files that copies the uninstaller out
// of the running setup program: the copy keeps every loaded segment byte for byte and
// leaves out the sections marked for exclusion (SHF_EXCLUDE or any higher flag bit);
// sections outside every segment are laid out again after the image.
//
//   std::unique_ptr<ElfFile> elf = ElfFile::Open("/proc/self/exe");   // null: not usable
//   if (elf && !elf->WriteStripped(target)) ...;                        // mode 0755
#pragma once

#include <elf.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

class ElfFile {
 public:
  // Null when the file cannot be opened, is no 64-bit little-endian ELF file of version 1,
  // or its header tables (section headers, their names, program headers) do not lie
  // whole inside the file.
  static std::unique_ptr<ElfFile> Open(const char* path);
  ~ElfFile();
  ElfFile(const ElfFile&) = delete;
  ElfFile& operator=(const ElfFile&) = delete;

  // Writes the copy to `path` (created or truncated, mode 0755); true when every part was
  // written whole. A copy that fails is left as far as it got.
  bool WriteStripped(const char* path);

 private:
  explicit ElfFile(std::FILE* in) : in_(in) {}
  bool ReadTables();
  // Bytes read; 0 when the seek fails.
  std::size_t ReadAt(void* buffer, std::uint64_t offset, std::size_t length);
  // Bytes written; 0 without an output or when the seek fails. Raises outEnd_.
  std::size_t WriteAt(const void* buffer, std::uint64_t offset, std::size_t length);
  std::uint64_t CopyRange(std::uint64_t from, std::uint64_t to, std::uint64_t length);
  Elf64_Shdr Section(std::size_t index) const;
  void SetSection(std::size_t index, const Elf64_Shdr& section);
  void DropExcludedSections();
  bool CopySections();
  bool InsideSegment(std::uint64_t offset) const;

  std::FILE* in_;
  std::FILE* out_ = nullptr;
  std::uint64_t outEnd_ = 0;
  Elf64_Ehdr header_{};
  std::vector<std::uint8_t> sectionHeaders_;
  std::vector<std::uint8_t> sectionNames_;
  std::vector<std::uint8_t> programHeaders_;
};
