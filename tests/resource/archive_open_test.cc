// Opening the resource archive: the ".dat" name, and when a ".dat" beside the program
// replaces the program's own archive.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "resource/resource_archive.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace {

using namespace test_support;  // the zip builder

// Checks which file the archive is opened from and how its members are read, using small zips
// written to a temporary directory. WriteZip stores a marker in "which.txt" and Which opens the
// archive and reads the marker back, so the answer shows which file was taken. The DatTrust table
// changes owners and modes around one arrangement that is accepted, which needs root. WholeMember
// instead forges the size a member claims and expects the complete data or nothing.
struct DatNameCase {
  const char16_t* program;
  const char16_t* dat;
};

class DatName : public ::testing::TestWithParam<DatNameCase> {};

// The last dot of the last component decides: "a.b.c" becomes "a.b.dat", and the dot in
// "/opt/x.d/setup" is ignored because it belongs to a directory. A leading dot starts a name, not
// an extension, so ".profile" gains ".dat" instead of being replaced by it.
TEST_P(DatName, ReplacesTheLastComponentsExtension) {
  EXPECT_EQ(ResourceArchive::DatFilePath(GetParam().program), GetParam().dat);
}

INSTANTIATE_TEST_SUITE_P(Archive, DatName,
                         ::testing::Values(DatNameCase{u"/opt/x/setup", u"/opt/x/setup.dat"},
                                           DatNameCase{u"/opt/x/setup.bin", u"/opt/x/setup.dat"},
                                           DatNameCase{u"/opt/x.d/setup", u"/opt/x.d/setup.dat"},
                                           DatNameCase{u"/opt/x/a.b.c", u"/opt/x/a.b.dat"},
                                           DatNameCase{u".profile", u".profile.dat"}));

constexpr uid_t kRoot = 0;
// Stands for an owner other than root.
constexpr uid_t kNobody = 65534;

// Which archive Open takes: the member "which.txt" says "program" or "dat".
std::string Which(const std::string& program) {
  // Each byte becomes one UTF-16 unit, which is exact for ASCII paths.
  const Common::String wide(program.begin(), program.end());
  ResourceArchive::Archive* archive = ResourceArchive::Open(wide.c_str());
  if (archive == nullptr) return "none";
  std::uint32_t size = 0;
  raw_data data = ResourceArchive::ReadWholeFile(archive, "which.txt", "en", size);
  // The data is used after the archive is closed, so what ReadWholeFile returns has to own its
  // bytes and not point into the archive.
  ResourceArchive::Close(archive);
  return data ? std::string(reinterpret_cast<const char*>(data.get()), size) : "no member";
}

// The 8 is the zip method for deflate; a stored member has 0.
void WriteZip(const std::string& path, const std::string& which) {
  test_support::WriteFileText(path, BuildZip({{"which.txt", which, 8}}).bytes);
}

// One arrangement of owners and modes, and the archive expected to win. If datIsDirectory is set,
// the ".dat" is made as a directory and datMode is not applied.
struct TrustCase {
  const char* label;
  mode_t datMode;
  uid_t datOwner;
  mode_t dirMode;
  uid_t dirOwner;
  uid_t programOwner;
  bool datIsDirectory;
  const char* expected;
};

class DatTrust : public ::testing::TestWithParam<TrustCase> {};

// Both names exist in each case, so "program" means that the ".dat" was passed over and not that
// it was missing. The modes are set with chmod after the file is written, because the umask would
// otherwise take bits such as group write away and the case would test nothing. The group is 0
// throughout; owners and mode bits are what vary.
TEST_P(DatTrust, DatWinsOnlyWhenNobodyElseCouldHaveWrittenIt) {
  const TrustCase& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files other owners";
  test_support::TempDir dir;
  const std::string program = dir.File("setup");
  const std::string dat = dir.File("setup.dat");
  WriteZip(program, "program");
  if (c.datIsDirectory) {
    ASSERT_EQ(mkdir(dat.c_str(), 0755), 0);
  } else {
    WriteZip(dat, "dat");
    ASSERT_EQ(chmod(dat.c_str(), c.datMode), 0);
  }
  ASSERT_EQ(chown(dat.c_str(), c.datOwner, 0), 0);
  ASSERT_EQ(chown(program.c_str(), c.programOwner, 0), 0);
  ASSERT_EQ(chown(dir.path().c_str(), c.dirOwner, 0), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), c.dirMode), 0);
  EXPECT_EQ(Which(program), c.expected);
}

// Ownership is judged against the program's owner: a ".dat" of kNobody wins beside a program of
// kNobody in a directory of kNobody, but loses beside a program of root. Write permission for
// group (0664) or others (0646) rules the file out. The directory has to pass as well, since
// whoever can write there can replace the file; the sticky bit in 01777 does not make up for that.
INSTANTIATE_TEST_SUITE_P(
    Archive, DatTrust,
    ::testing::Values(
        TrustCase{"RootOwnedPrivate", 0644, kRoot, 0700, kRoot, kRoot, false, "dat"},
        TrustCase{"ReadOnly", 0400, kRoot, 0755, kRoot, kRoot, false, "dat"},
        TrustCase{"OwnedByTheProgramsOwner", 0644, kNobody, 0755, kNobody, kNobody, false, "dat"},
        TrustCase{"GroupWritable", 0664, kRoot, 0700, kRoot, kRoot, false, "program"},
        TrustCase{"OtherWritable", 0646, kRoot, 0700, kRoot, kRoot, false, "program"},
        TrustCase{"OwnedByAnotherUser", 0644, kNobody, 0700, kRoot, kRoot, false, "program"},
        TrustCase{"DirectoryGroupWritable", 0644, kRoot, 0770, kRoot, kRoot, false, "program"},
        TrustCase{"DirectoryOfEveryone", 0644, kRoot, 01777, kRoot, kRoot, false, "program"},
        TrustCase{"DirectoryOfAnotherUser", 0644, kRoot, 0755, kNobody, kRoot, false, "program"},
        TrustCase{"NotARegularFile", 0755, kRoot, 0700, kRoot, kRoot, true, "program"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Archive, WithoutDatTheProgramsOwnArchiveIsRead) {
  test_support::TempDir dir;
  WriteZip(dir.File("setup.bin"), "program");
  EXPECT_EQ(Which(dir.File("setup.bin")), "program");
}

// Once the ".dat" is chosen there is no way back: if it cannot be read as a zip, Open gives null,
// although the program beside it holds a good archive.
TEST(Archive, TrustedDatThatIsNoArchiveGivesNoArchiveAtAll) {
  test_support::TempDir dir;
  WriteZip(dir.File("setup"), "program");
  test_support::WriteFileText(dir.File("setup.dat"), "not a zip archive");
  // Under a loose umask the new file could be group writable. It would then be passed over, and
  // the result would be "program" instead of "none".
  ASSERT_EQ(chmod(dir.File("setup.dat").c_str(), 0644), 0);
  EXPECT_EQ(Which(dir.File("setup")), "none");
}

// The missing path goes through Which, which turns a null archive into "none"; the null path has
// to be given to Open directly.
TEST(Archive, MissingProgramOrNullPathGivesNull) {
  test_support::TempDir dir;
  EXPECT_EQ(Which(dir.File("nothing")), "none");
  EXPECT_EQ(ResourceArchive::Open(nullptr), nullptr);
}

struct WholeCase {
  const char* label;
  std::string data;
  std::uint16_t method;
  std::uint32_t claimed;  // 0: the member's true size
  bool read;              // whether the member comes back whole
};

class WholeMember : public ::testing::TestWithParam<WholeCase> {};

// Whole-member reads allocate by the member's claimed size only as far as bytes arrive:
// a claim its archive cannot hold is refused before anything is allocated.
TEST_P(WholeMember, ComesBackWholeOrNotAtAll) {
  const WholeCase& c = GetParam();
  ZipImage zip = BuildZip({{"m", c.data, c.method}});
  if (c.claimed != 0) {
    // Offset 22 in the local header and offset 24 in the central directory entry hold the
    // uncompressed size. Both are changed so that they agree with each other, while the compressed
    // size and the stream stay true. A single member makes the start of the central directory its
    // entry.
    Put32(zip.bytes, zip.localHeader[0] + 22, c.claimed);
    Put32(zip.bytes, zip.central + 24, c.claimed);
  }
  test_support::TempDir dir;
  test_support::WriteFileText(dir.File("setup"), zip.bytes);
  const std::string file = dir.File("setup");
  const Common::String path(file.begin(), file.end());
  ResourceArchive::Archive* archive = ResourceArchive::Open(path.c_str());
  // A false size does not stop the archive from opening; the refusal belongs to the read of the
  // member.
  ASSERT_NE(archive, nullptr);
  std::uint32_t size = 0;
  raw_data data = ResourceArchive::ReadWholeFile(archive, "m", "en", size);
  ResourceArchive::Close(archive);
  ASSERT_EQ(data != nullptr, c.read);
  if (c.read) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.get()), size), c.data);
  }
}

// 0xFFFFFFFE is the largest size a plain header can claim, since zip reserves 0xFFFFFFFF to point
// to a ZIP64 field. The last case claims 200000 bytes for a stream that yields 100000, so the
// shortfall shows at the end of inflating.
INSTANTIATE_TEST_SUITE_P(
    Archive, WholeMember,
    ::testing::Values(WholeCase{"LargerThanTheFirstBlock", TestBytes(300000, 7), 8, 0, true},
                      WholeCase{"StoredFourGiBInASmallArchive", "tiny", 0, 0xFFFFFFFEu, false},
                      WholeCase{"DeflatedFourGiBInASmallArchive", "tiny", 8, 0xFFFFFFFEu, false},
                      // Within what deflate could make of its bytes, but the stream ends
                      // short of the claim.
                      WholeCase{"DeflatedClaimLongerThanItsStream", std::string(100000, 'z'), 8,
                                200000, false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
