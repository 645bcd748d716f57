// The ELF copier on the setup program itself and on variants made with objcopy: what is
// kept, what is dropped, which files are refused.
#include "engine/custom/elf_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "elf_test_util.h"
#include "support/temp_dir.h"

namespace {

using test_support::ReadFileText;
using test_support::WriteFileText;

// Copies the setup program, or a variant of it, through ElfFile::Open and WriteStripped and
// compares source and copy through ElfImage, which parses both files independently of the copier.
// Variants come from objcopy, which marks sections for exclusion, or from patching bytes in a
// string and writing it out. The refusal tests need only Open and expect null. A failed assertion
// in this helper is recorded but returns from the helper alone, and the calling test goes on.
void ObjCopy(const std::string& arguments) {
  const std::string command = std::string(MV_OBJCOPY) + " " + arguments;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A file that cannot be examined gives 0, so a comparison with 0755 fails for a missing copy as
// well.
mode_t Mode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The bytes of a segment, with the header fields that locate the section table blanked (the
// first segment holds the ELF header, and a copy that drops sections changes them).
std::string Image(const ElfImage& elf, const Elf64_Phdr& segment) {
  std::string bytes = elf.SegmentBytes(segment);
  for (const auto& [offset, size] :
       {std::pair<std::size_t, std::size_t>{offsetof(Elf64_Ehdr, e_shoff), 8},
        {offsetof(Elf64_Ehdr, e_shnum), 2},
        {offsetof(Elf64_Ehdr, e_shstrndx), 2}}) {
    // The field offsets count from the start of the file, so they fit only a segment that begins
    // there. The size test leaves out segments too short to hold the field: e_shstrndx is 2 bytes
    // at offset 62 and needs 64 bytes. On an empty segment replace would throw out_of_range.
    if (segment.p_offset == 0 && bytes.size() >= offset + size)
      bytes.replace(offset, size, size, 0);
  }
  return bytes;
}

// Segments and every kept section have the source's bytes (compared without printing them).
void ExpectSameImage(const ElfImage& source, const ElfImage& copy, const std::string& dropped) {
  // Fatal, because the loop indexes both lists by the source's count.
  ASSERT_EQ(copy.segments.size(), source.segments.size());
  for (std::size_t i = 0; i < source.segments.size(); ++i) {
    EXPECT_TRUE(Image(copy, copy.segments[i]) == Image(source, source.segments[i]))
        << "segment " << i;
    // Equal program headers include equal file offsets, so no segment may move, whatever was
    // dropped.
    EXPECT_EQ(std::memcmp(&copy.segments[i], &source.segments[i], sizeof(Elf64_Phdr)), 0);
  }
  std::map<std::string, std::string> expected = source.SectionBytes();
  if (!dropped.empty()) {
    // erase returns 1 only if the source really had the section, so a misspelt name cannot pass
    // unnoticed.
    ASSERT_EQ(expected.erase(dropped), 1u);
  }
  const std::map<std::string, std::string> kept = copy.SectionBytes();
  ASSERT_EQ(kept.size(), expected.size());
  for (const auto& [name, bytes] : expected) {
    const auto found = kept.find(name);
    ASSERT_NE(found, kept.end()) << name;
    EXPECT_TRUE(found->second == bytes) << "section " << name;
  }
  // The maps hold one entry per name and leave out sections without bytes in the file; this count
  // covers those too.
  EXPECT_EQ(copy.sections.size(), source.sections.size() - (dropped.empty() ? 0 : 1));
  EXPECT_EQ(copy.header.e_entry, source.header.e_entry);
}

TEST(ElfCopy, KeepsTheSetupProgramsImageAndSections) {
  test_support::TempDir dir;
  std::unique_ptr<ElfFile> elf = ElfFile::Open(MV_SETUP_PROGRAM);
  ASSERT_NE(elf, nullptr);
  ASSERT_TRUE(elf->WriteStripped(dir.File("copy").c_str()));
  EXPECT_EQ(Mode(dir.File("copy")), 0755u);
  const ElfImage source(MV_SETUP_PROGRAM);
  const ElfImage copy(dir.File("copy"));
  ExpectSameImage(source, copy, "");
  ASSERT_NE(copy.Find(".zip"), nullptr);
}

TEST(ElfCopy, DropsAnExcludedSectionAndTheNamesStillResolve) {
  test_support::TempDir dir;
  WriteFileText(dir.File("mid.bin"), std::string(100, 'm'));
  // .mid lands before .shstrtab; .comment, marked too, lies before the resource archive.
  ObjCopy(std::string("--add-section .mid=") + dir.File("mid.bin") +
          " --set-section-flags .mid=exclude,readonly " + MV_SETUP_PROGRAM + " " +
          dir.File("marked"));
  const ElfImage marked(dir.File("marked"));
  ASSERT_NE(marked.Find(".mid"), nullptr);
  // The exclude flag is 0x80000000, the top bit of the low 32, so a 32-bit flag value at or above
  // it has the bit set whatever else is set. Without this check an objcopy that ignored the flag
  // would leave the test with nothing to drop.
  ASSERT_GE(marked.Find(".mid")->sh_flags, 0x80000000u);
  std::unique_ptr<ElfFile> elf = ElfFile::Open(dir.File("marked").c_str());
  ASSERT_NE(elf, nullptr);
  ASSERT_TRUE(elf->WriteStripped(dir.File("copy").c_str()));
  const ElfImage copy(dir.File("copy"));
  EXPECT_EQ(copy.Find(".mid"), nullptr);
  ExpectSameImage(marked, copy, ".mid");
  // .mid stood before the names table, so the table's index falls by one in the copy. An index
  // kept from the source would point at another section, and the names would be read from the
  // wrong bytes.
  EXPECT_EQ(copy.sections[copy.header.e_shstrndx].first, ".shstrtab");
}

TEST(ElfCopy, MovesTheSectionsBehindAnExcludedOne) {
  test_support::TempDir dir;
  ObjCopy(std::string("--set-section-flags .comment=exclude,readonly ") + MV_SETUP_PROGRAM + " " +
          dir.File("marked"));
  std::unique_ptr<ElfFile> elf = ElfFile::Open(dir.File("marked").c_str());
  ASSERT_NE(elf, nullptr);
  ASSERT_TRUE(elf->WriteStripped(dir.File("copy").c_str()));
  const ElfImage marked(dir.File("marked"));
  const ElfImage copy(dir.File("copy"));
  ExpectSameImage(marked, copy, ".comment");
  ASSERT_NE(copy.Find(".zip"), nullptr);
  // With .comment gone the bytes behind it move forward, so the archive starts earlier and the
  // file is shorter.
  EXPECT_LT(copy.Find(".zip")->sh_offset, marked.Find(".zip")->sh_offset);
  EXPECT_LT(copy.bytes.size(), marked.bytes.size());
}

TEST(ElfCopy, KeepsTheNamesTableEvenWhenItIsMarked) {
  test_support::TempDir dir;
  std::string bytes = ReadFileText(MV_SETUP_PROGRAM);
  const ElfImage source(MV_SETUP_PROGRAM);
  const std::uint64_t flags = 0x80000000;
  // The entry's position is the table offset plus index times entry size; its 8 flag bytes are
  // overwritten whole, leaving the exclude flag alone.
  bytes.replace(source.header.e_shoff + source.header.e_shstrndx * source.header.e_shentsize +
                    offsetof(Elf64_Shdr, sh_flags),
                8, reinterpret_cast<const char*>(&flags), 8);
  WriteFileText(dir.File("marked"), bytes);
  std::unique_ptr<ElfFile> elf = ElfFile::Open(dir.File("marked").c_str());
  ASSERT_NE(elf, nullptr);
  ASSERT_TRUE(elf->WriteStripped(dir.File("copy").c_str()));
  const ElfImage copy(dir.File("copy"));
  EXPECT_EQ(copy.sections.size(), source.sections.size());
  EXPECT_EQ(copy.sections[copy.header.e_shstrndx].first, ".shstrtab");
}

// Header fields patched into a copy of the program.
struct Patch {
  // The bytes overwrite as many bytes from here on, so the file keeps its length.
  std::size_t offset;
  std::string bytes;
};

struct RefusedCase {
  const char* label;
  std::vector<Patch> patches;
  // The cut is applied after the patches.
  std::size_t keep;  // bytes of the file kept (0: all)
};

class ElfOpenRefuses : public ::testing::TestWithParam<RefusedCase> {};

// Both helpers give the value in the machine's own byte order: 65 becomes the bytes 0x41 0x00 on a
// little-endian machine.
std::string Bytes16(std::uint16_t value) { return std::string(reinterpret_cast<char*>(&value), 2); }
std::string Bytes64(std::uint64_t value) { return std::string(reinterpret_cast<char*>(&value), 8); }

TEST_P(ElfOpenRefuses, ReturnsNull) {
  const RefusedCase& c = GetParam();
  test_support::TempDir dir;
  std::string bytes = ReadFileText(MV_SETUP_PROGRAM);
  for (const Patch& patch : c.patches) bytes.replace(patch.offset, patch.bytes.size(), patch.bytes);
  if (c.keep != 0) bytes.resize(c.keep);
  WriteFileText(dir.File("elf"), bytes);
  EXPECT_EQ(ElfFile::Open(dir.File("elf").c_str()), nullptr);
}

// The section table offset is chosen to overflow: it is 2^64 - 9, and adding one 64-byte entry
// wraps round to 55, which a plain sum would take for a place inside the file. The program table
// offset, 2^40, is merely far too large. A header size of 65 is one more than the 64 bytes of
// Elf64_Ehdr, and the file of 40 bytes ends inside that header.
INSTANTIATE_TEST_SUITE_P(
    Cases, ElfOpenRefuses,
    ::testing::Values(
        RefusedCase{"ThirtyTwoBit", {{EI_CLASS, "\x01"}}, 0},
        RefusedCase{"BigEndian", {{EI_DATA, "\x02"}}, 0},
        RefusedCase{"LargerHeader", {{offsetof(Elf64_Ehdr, e_ehsize), Bytes16(65)}}, 0},
        RefusedCase{"NoSections", {{offsetof(Elf64_Ehdr, e_shnum), Bytes16(0)}}, 0},
        RefusedCase{"NamesOutsideTable", {{offsetof(Elf64_Ehdr, e_shstrndx), Bytes16(999)}}, 0},
        RefusedCase{"SectionTablePastTheEnd",
                    {{offsetof(Elf64_Ehdr, e_shoff), Bytes64(~std::uint64_t{0} - 8)}},
                    0},
        RefusedCase{"ProgramTablePastTheEnd",
                    {{offsetof(Elf64_Ehdr, e_phoff), Bytes64(std::uint64_t{1} << 40)}},
                    0},
        RefusedCase{"Truncated", {}, 4096}, RefusedCase{"HeaderOnly", {}, 40}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ElfOpen, RefusesTextAndMissingFiles) {
  test_support::TempDir dir;
  // 200 bytes are enough for a header, so the content and not the length must lead to the refusal.
  WriteFileText(dir.File("text"), std::string(200, 'x'));
  EXPECT_EQ(ElfFile::Open(dir.File("text").c_str()), nullptr);
  EXPECT_EQ(ElfFile::Open(dir.File("missing").c_str()), nullptr);
  EXPECT_EQ(ElfFile::Open(dir.path().c_str()), nullptr);
}

TEST(ElfCopy, AnUnwritableTargetFails) {
  std::unique_ptr<ElfFile> elf = ElfFile::Open(MV_SETUP_PROGRAM);
  ASSERT_NE(elf, nullptr);
  // The directory does not exist, which stops root as well, where a missing permission would not.
  EXPECT_FALSE(elf->WriteStripped("/nonexistent-directory/copy"));
}

}  // namespace
