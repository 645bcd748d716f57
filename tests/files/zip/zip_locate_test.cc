// Finding and accepting an archive: plain files with bytes in front and comments behind,
// ELF programs carrying it in a ".zip" section, and the archives that are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "files/zip/zip_file.h"
#include "files/zip/zip_impl.h"
#include "support/zip_builder.h"

namespace {

using namespace test_support;  // the zip builder

const std::vector<ZipMember> kMembers = {
    {"a.txt", "alpha\n", 0},
    {"de/resource.xml", "<resource><string name=\"x\">y</string></resource>\n", 8},
};

// The archive is usable: its second member reads back whole (so the base offset is right).
void ExpectUsable(std::unique_ptr<si_dir> dir) {
  ASSERT_TRUE(dir);
  std::unique_ptr<si_file> member(dir->OpenI(u"de/resource.xml", true));
  ASSERT_TRUE(member);
  EXPECT_EQ(ReadAll(*member), kMembers[1].data);
  EXPECT_FALSE(member->Failed()) << Narrow(member->LastError().GetText().c_str());
}

struct PlainCase {
  const char* label;
  std::size_t prefix;
  std::size_t comment;
  bool found;
};

class PlainArchive : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainArchive, FoundByTheTailScanWithinItsReach) {
  const PlainCase& c = GetParam();
  ZipImage zip =
      BuildZip(kMembers, Options(std::string(c.comment, 'c'), std::string(c.prefix, '\x7F')));
  if (c.found) {
    ExpectUsable(OpenZipDir(ByteFile::Make(zip.bytes)));
  } else {
    zip_file_impl dir(ByteFile::Make(zip.bytes));
    EXPECT_EQ(dir.LastError().Code(), 0x4000Du);
    EXPECT_FALSE(OpenZipDir(ByteFile::Make(zip.bytes)));
  }
}

// The end record is looked for among the file's last 65535 bytes: with its 22 bytes, a
// comment of up to 65513 bytes leaves it in reach.
INSTANTIATE_TEST_SUITE_P(Zip, PlainArchive,
                         ::testing::Values(PlainCase{"Bare", 0, 0, true},
                                           PlainCase{"BytesInFront", 70000, 0, true},
                                           PlainCase{"OneByteComment", 0, 1, true},
                                           PlainCase{"LongestCommentInReach", 10, 65513, true},
                                           PlainCase{"CommentOneTooLong", 10, 65514, false}),
                         [](const auto& info) { return std::string(info.param.label); });

struct RefusedCase {
  const char* label;
  std::string bytes;
  std::uint32_t code;
};

std::string Modified(void (*change)(ZipImage&)) {
  ZipImage zip = BuildZip(kMembers);
  change(zip);
  return zip.bytes;
}

std::string EmptyZip() { return std::string("PK\x05\x06", 4) + std::string(18, '\0'); }

class RefusedArchive : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedArchive, StoresTheReasonAndOpenZipDirGivesNull) {
  const RefusedCase& c = GetParam();
  zip_file_impl dir(ByteFile::Make(c.bytes));
  EXPECT_EQ(dir.LastError().Code(), c.code) << Narrow(dir.LastError().GetText().c_str());
  EXPECT_FALSE(OpenZipDir(ByteFile::Make(c.bytes)));
}

INSTANTIATE_TEST_SUITE_P(
    Zip, RefusedArchive,
    ::testing::Values(
        RefusedCase{"EmptyFile", "", 0x4000D},
        RefusedCase{"EighteenBytes", std::string(18, 'x'), 0x4000D},
        // The scan never looks at the first byte, and no entries are refused anyway.
        RefusedCase{"EmptyZipOf22Bytes", EmptyZip(), 0x4000D},
        RefusedCase{"EmptyZipAfterOneByte", "x" + EmptyZip(), 0x4000D},
        RefusedCase{"TruncatedEnd",
                    Modified([](ZipImage& z) { z.bytes.resize(z.bytes.size() - 10); }), 0x4000D},
        RefusedCase{"TruncatedCentralDirectory",
                    Modified([](ZipImage& z) { z.bytes.erase(z.central + 4, 8); }), 0x4000D},
        RefusedCase{"EntriesOnDiskDiffer",
                    Modified([](ZipImage& z) { Put16(z.bytes, z.end + 8, 1); }), 0x4000D},
        RefusedCase{"SecondDisk", Modified([](ZipImage& z) { Put16(z.bytes, z.end + 4, 1); }),
                    0x4000D},
        RefusedCase{"Zip64Escape",
                    Modified([](ZipImage& z) { Put32(z.bytes, z.end + 16, 0xFFFFFFFF); }), 0x4000E},
        RefusedCase{"Zip64Locator", BuildZip(kMembers, Options("", "", true)).bytes, 0x4000E}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ZipLocate, AReadFailureIsReportedWithTheFilesErrorAsCause) {
  zip_file_impl dir(ByteFile::Make(BuildZip(kMembers).bytes, 0));
  EXPECT_EQ(dir.LastError().Code(), 0x40001u);
  EXPECT_EQ(dir.LastError().Reason().Code(), 0x40001u);
  EXPECT_STREQ(dir.LastError().File(), "core/file/zipfile");
}

// Damage done to the ELF wrapper (null: none).
using ElfDamage = void (*)(std::string& elf, bool is64);

void BadVersion(std::string& elf, bool) { Put32(elf, 0x14, 0); }
void StringIndexOutOfRange(std::string& elf, bool is64) { Put16(elf, is64 ? 0x3E : 0x32, 9); }
void TableBeyondFile(std::string& elf, bool is64) { Put32(elf, is64 ? 0x28 : 0x20, 0x7FFFFFF0); }
void ManyHugeHeaders(std::string& elf, bool is64) {
  Put16(elf, is64 ? 0x3A : 0x2E, 0xFFFF);
  Put16(elf, is64 ? 0x3C : 0x30, 0xFFFF);
}
// The string table (the last of the four headers) claims more bytes than the file has.
void StringTableBeyondFile(std::string& elf, bool is64) {
  const std::size_t header = elf.size() - (is64 ? 64 : 40);
  Put32(elf, header + (is64 ? 0x20 : 0x14), 0x7FFFFFF0);
}

struct ElfCase {
  const char* label;
  bool is64;
  std::size_t trailing;  // bytes of another section after ".zip"
  std::size_t comment;
  ElfDamage damage;
  bool found;
};

class ElfArchive : public ::testing::TestWithParam<ElfCase> {};

TEST_P(ElfArchive, FoundAtTheEndOfItsSectionOrByTheScan) {
  const ElfCase& c = GetParam();
  ZipImage zip = BuildZip(kMembers, Options(std::string(c.comment, 'c')));
  std::string elf = WrapInElf(c.is64, zip.bytes, c.trailing);
  if (c.damage) c.damage(elf, c.is64);
  if (c.found) {
    ExpectUsable(OpenZipDir(ByteFile::Make(elf)));
  } else {
    EXPECT_FALSE(OpenZipDir(ByteFile::Make(elf)));
  }
}

// 70000 bytes after the section put the archive out of the scan's reach: only a section
// that ends with the end record of a comment-less archive finds it then. A damaged ELF
// header or section table leaves the archive to the scan.
INSTANTIATE_TEST_SUITE_P(
    Zip, ElfArchive,
    ::testing::Values(ElfCase{"Elf64", true, 70000, 0, nullptr, true},
                      ElfCase{"Elf32", false, 70000, 0, nullptr, true},
                      ElfCase{"Elf64WithComment", true, 70000, 1, nullptr, false},
                      ElfCase{"Elf32WithCommentNearEnd", false, 100, 1, nullptr, true},
                      ElfCase{"BadVersionFarFromEnd", true, 70000, 0, BadVersion, false},
                      ElfCase{"BadVersionNearEnd", false, 100, 0, BadVersion, true},
                      ElfCase{"StringIndexOutOfRange", true, 100, 0, StringIndexOutOfRange, true},
                      ElfCase{"TableBeyondFile", false, 100, 0, TableBeyondFile, true},
                      ElfCase{"ManyHugeHeaders", true, 100, 0, ManyHugeHeaders, true},
                      ElfCase{"StringTableBeyondFile", true, 100, 0, StringTableBeyondFile, true},
                      ElfCase{"StringTableBeyondFile32", false, 100, 0, StringTableBeyondFile,
                              true}),
    [](const auto& info) { return std::string(info.param.label); });

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The build attaches tests/files/zip/section/ to this program as its ".zip" section; the
// debug information after it puts it out of the tail scan's reach.
TEST(ZipLocate, FindsTheArchiveInThisProgramsSection) {
  const std::string dir = MV_ZIP_SECTION_DIR "/";
  std::unique_ptr<si_dir> zip = OpenZipDir(ByteFile::Make(ReadFile("/proc/self/exe")));
  ASSERT_TRUE(zip);
  EXPECT_EQ(ListNames(*zip), (std::vector<std::string>{"hello.txt", "de/", "de/resource.xml"}));
  for (const char* name : {"hello.txt", "de/resource.xml"}) {
    std::u16string wide(name, name + std::strlen(name));
    std::unique_ptr<si_file> member(zip->OpenI(wide.c_str(), true));
    ASSERT_TRUE(member) << name;
    EXPECT_EQ(ReadAll(*member), ReadFile(dir + name)) << name;
    EXPECT_FALSE(member->Failed()) << name;
  }
}

}  // namespace
