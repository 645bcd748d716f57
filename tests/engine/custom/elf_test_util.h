// Reading an ELF file whole in tests of the ELF copier: its program headers and its
// sections by name with their bytes.
#pragma once

#include <elf.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

struct ElfImage {
  std::string bytes;
  Elf64_Ehdr header{};
  std::vector<Elf64_Phdr> segments;
  std::vector<std::pair<std::string, Elf64_Shdr>> sections;  // in table order

  explicit ElfImage(const std::string& path) : bytes(test_support::ReadFileText(path)) {
    std::memcpy(&header, bytes.data(), sizeof header);
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
      Elf64_Phdr segment;
      std::memcpy(&segment, bytes.data() + header.e_phoff + i * header.e_phentsize, sizeof segment);
      segments.push_back(segment);
    }
    std::vector<Elf64_Shdr> table(header.e_shnum);
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
      std::memcpy(&table[i], bytes.data() + header.e_shoff + i * header.e_shentsize,
                  sizeof(Elf64_Shdr));
    }
    const Elf64_Shdr& names = table.at(header.e_shstrndx);
    for (const Elf64_Shdr& section : table) {
      sections.emplace_back(std::string(bytes.data() + names.sh_offset + section.sh_name), section);
    }
  }

  std::string SegmentBytes(const Elf64_Phdr& segment) const {
    return bytes.substr(segment.p_offset, segment.p_filesz);
  }
  // Every section with bytes in the file, by name.
  std::map<std::string, std::string> SectionBytes() const {
    std::map<std::string, std::string> contents;
    for (const auto& [name, section] : sections) {
      if (section.sh_type != SHT_NOBITS) {
        contents[name] = bytes.substr(section.sh_offset, section.sh_size);
      }
    }
    return contents;
  }
  const Elf64_Shdr* Find(const std::string& name) const {
    for (const auto& [n, section] : sections) {
      if (n == name) return &section;
    }
    return nullptr;
  }
};
